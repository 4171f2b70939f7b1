#pragma once

// A message line (a stop, a warning, a failure of the viewer) quotes bytes
// that came from files and command lines: a path, a field of a record. The
// sysop's terminal shows them; it must never obey them, and a report stays
// one line. Printable ASCII and well-formed UTF-8 text are kept as they
// are; every other byte is shown by an escape of printable ASCII:
//   - a C0 control as "^" and the letter above it ("^J" for LF, "^[" for
//     ESC, "^I" for TAB), DEL as "^?";
//   - any other byte as "\x" and two upper-case hexadecimal digits: a byte
//     that is no part of well-formed UTF-8 (a code page 437 letter, a cut
//     sequence, an overlong form, a surrogate), and each byte of a C1
//     control or of a Unicode line or paragraph separator, which a terminal
//     would obey or take for a line end ("\xC2\x9B" for U+009B, CSI).

#include <string>
#include <string_view>

namespace talvenor::text {

std::string messageLineText(std::string_view bytes);

}  // namespace talvenor::text
