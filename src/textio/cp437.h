#pragma once

// Code page 437, the PC character set that boards and their files are
// written in, as UTF-8: the one table for every place where board bytes
// meet a UTF-8 edge (a terminal, a web page, JSON). Every byte has a glyph:
// 1 to 31 and 127 are the PC's pictures (29 is the double arrow U+2194),
// not control characters, so no byte of a board file can act on a terminal
// through this table. Byte 0 shows as a space.

#include <optional>
#include <string>
#include <string_view>

namespace talvenor {

// The UTF-8 bytes of the glyph of `byte` (one to three bytes).
std::string_view cp437ToUtf8(unsigned char byte);

// Appends the UTF-8 form of every byte of `bytes` to `out`.
void appendCp437AsUtf8(std::string& out, std::string_view bytes);

// The UTF-8 form of a whole text.
std::string cp437TextToUtf8(std::string_view bytes);

// The other way, for text the sysop writes in UTF-8 for the board to show:
// the byte whose glyph `c` is (an ASCII character is its own byte, the
// double arrow U+2194 is 29), or none where the PC has no such glyph.
std::optional<unsigned char> cp437ByteOfGlyph(char32_t c);

// Outputs that keep the board's own bytes (an .ans file, another board
// family's codes) go to terminals that read code page 437 bytes as they
// come. There most control bytes show their picture, as the separator's
// byte 29 does, and are kept. The ones a terminal or a board program acts
// on are not: NUL, ENQ (asks for an answerback), BEL, the cursor moves and
// line ends (BS, TAB, LF, VT, FF, CR), the character-set shifts SO and SI,
// the flow controls XON and XOFF, CAN and SUB (they cut a sequence short,
// and SUB ends a DOS file), ESC and DEL.
bool cp437ByteShowsAsGlyph(unsigned char byte);

// Appends `bytes` with every byte that would be acted on as "?", one for
// one, so the text keeps its columns. Bytes 128 to 255 are the code page's
// letters and lines and are kept, but for the second byte of a pair C2
// 80-9F (with out's last byte too), which a UTF-8 terminal showing the file
// would obey as a C1 control: it is "?".
void appendCp437Shown(std::string& out, std::string_view bytes);

}  // namespace talvenor
