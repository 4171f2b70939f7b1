#pragma once

// The board's codes, as the board reads them in a bulletin: a colour code
// ("@X" and two hexadecimal digits, the background first), the clear screen
// "@CLS@", and the board's other words between two "@" (PAUSE, BEEP). Every
// reader and every guard against codes in caller text asks here, so that
// what one of them calls a code the others do too.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace talvenor::board_codes {

inline constexpr std::string_view kClearScreen = "@CLS@";

// The value of a hexadecimal digit of either case, or -1.
int hexDigitValue(char c);

// Which letters open a colour code: the viewer renders "@X" as the board
// writes it; caller text is kept from "@x" too, which some boards also obey.
enum class ColourLetter { kUpperCase, kEitherCase };

// The attribute byte of the colour code that starts at `at`, if one does.
std::optional<unsigned char> colourCodeAt(std::string_view text, std::size_t at,
                                          ColourLetter letters);

bool isClearScreenAt(std::string_view text, std::size_t at);

// Whether any board code starts at `at`, which holds an "@": a colour code
// of either case, or "@", a word of ASCII letters or digits (either case)
// and a closing "@".
bool startsBoardCode(std::string_view text, std::size_t at);

// Whether `text`, read from its start as the board reads it (a whole code
// at a time), ends inside what the bytes after it could still make a code:
// an "@" that opens none yet, and only letters or digits after it.
bool endsInOpenCode(std::string_view text);

// The bytes [first, second) of a text that a caller typed.
using CallerSpan = std::pair<std::size_t, std::size_t>;

// Where the code that starts at `at` ends, if one starts there, read as a
// board reads it: a colour code of either case before a word code. A board
// may read more than its own family of codes (a bulletin or a layout's
// output shown by one that reads pipe or Ctrl-A codes as well), so these
// count too: a pipe code ("|00" to "|23", "|CL") and a Ctrl-A code
// (Ctrl-A and the byte after it, but "?", none of its codes).
std::optional<std::size_t> codeEndAt(std::string_view text, std::size_t at);

// `written` with its caller text shown, never obeyed. Within `callerSpans`
// every control byte (0 to 31, and 127) becomes "?", and so does the
// caller's byte of a pair C2 80-9F (text::showCallerBytes). Then every "@"
// of the spans that starts a board code (@X.., @word@) in `written` as a
// whole becomes "?", so a code that caller text and the text after it form
// together is caught too; codes are found after the control bytes are
// replaced (a control byte is no word byte either way), and all these "@"
// are replaced together, so one that closes a code and opens the next is
// caught as an opening. Last, `written` is read as a whole, a code of any
// family (codeEndAt) at every byte: one that still holds a caller's byte
// (one that the text before the span opens, "@X1" and a caller's "F", an
// "@" that closes one code and opens the next, "|" and a caller's "14")
// has its first caller's byte made "?", until no code holds one. One byte
// for one: the columns stay.
void showCallerText(std::string& written, const std::vector<CallerSpan>& callerSpans);

}  // namespace talvenor::board_codes
