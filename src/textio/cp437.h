#pragma once

// Code page 437, the PC character set that boards and their files are
// written in, as UTF-8: the one table for every place where board bytes
// meet a UTF-8 edge (a terminal, a web page, JSON). Every byte has a glyph:
// 1 to 31 and 127 are the PC's pictures (29 is the double arrow U+2194),
// not control characters, so no byte of a board file can act on a terminal
// through this table. Byte 0 shows as a space.

#include <string>
#include <string_view>

namespace talvenor {

// The UTF-8 bytes of the glyph of `byte` (one to three bytes).
std::string_view cp437ToUtf8(unsigned char byte);

// Appends the UTF-8 form of every byte of `bytes` to `out`.
void appendCp437AsUtf8(std::string& out, std::string_view bytes);

// The UTF-8 form of a whole text.
std::string cp437TextToUtf8(std::string_view bytes);

}  // namespace talvenor
