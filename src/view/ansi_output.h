#pragma once

// A bulletin as ANSI escape sequences: for a terminal (UTF-8 glyphs, bright
// backgrounds) or as a .ans file for boards and terminals that show raw
// ANSI (the code page 437 bytes kept, bright foregrounds as bold and
// backgrounds of 8 or more as blink, the way ANSI.SYS shows them).

#include <string>
#include <vector>

#include "board/console.h"
#include "view/bulletin_codes.h"

namespace talvenor::view {

// Colours, then the default colour again before every line end, so that a
// terminal never fills a new line with a row's background.
std::string terminalText(const std::vector<BulletinPiece>& pieces);

// Lines end with CR LF as in the bulletin. An ESC or a byte 26 in the text
// would start a sequence or end the file for an ANSI reader, so each is
// written as "?".
std::string ansFile(const std::vector<BulletinPiece>& pieces);

// Whether the terminal output shows colours: forced either way by an
// option, otherwise where standard output takes them as talvenor's console
// does (only on a terminal, and never with NO_COLOR set to a non-empty
// value or with TERM=dumb).
enum class ColourChoice { kAuto, kAlways, kNever };
bool terminalShowsColour(ColourChoice choice, const ConsoleStream& standardOutput);

}  // namespace talvenor::view
