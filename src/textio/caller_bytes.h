#pragma once

// Bytes that came from a caller (a name, a city, a line of the caller log)
// are shown, never obeyed, in every byte stream talvenor writes: a file a
// later `cat` puts on a terminal, a board's display file, a log. A terminal
// obeys the control bytes 0 to 31 and 127, and a UTF-8 terminal also the C1
// controls written in UTF-8, the byte pairs C2 80 to C2 9F (C2 9B is CSI,
// C2 9D OSC, C2 90 DCS: a title, a cleared screen, an answer typed into
// the terminal's input). Each such byte of a caller's becomes "?", one byte
// for one, so the columns stay.

#include <cstddef>
#include <string>
#include <string_view>

namespace talvenor::text {

// Within written[first, second), the caller's bytes: every control byte
// becomes "?", and of a pair C2 80-9F the caller's byte does: the second one
// where it is the caller's, else the caller's C2 (a pair the bytes beside
// the span complete).
void showCallerBytes(std::string& written, std::size_t first, std::size_t second);

// Appends `bytes`, a caller's, to `out` as showCallerBytes shows them
// (a pair that out's last byte begins included); without a byte to change,
// as they are, at the cost of a search.
void appendCallerBytes(std::string& out, std::string_view bytes);

// The pair rule alone, for outputs that keep the code page's pictures of
// the control bytes: the second byte of every pair C2 80-9F in out[from, end)
// (the pair that out[from - 1] begins included) becomes "?".
void showUtf8C1PairsAsText(std::string& out, std::size_t from);

}  // namespace talvenor::text
