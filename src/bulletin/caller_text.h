#pragma once

// Caller text in the bulletin is shown, never obeyed. A caller types the
// name and city that every later caller's terminal displays, so nothing of
// it may reach that terminal as a control byte or reach the board as one of
// its codes. The history keeps the bytes as logged; only what is shown
// changes, one byte for one, so the row keeps its byte columns. The rule
// is the board's (board_codes::showCallerText), for an item of a row.

#include <string>
#include <string_view>

namespace talvenor {

// `text` as the bulletin shows it: every control byte (0 to 31, and 127)
// becomes "?", and so does every "@" that starts a board code in the row as
// written:
//   - "@X" (or "@x") followed by two hexadecimal digits (either case), a
//     colour code;
//   - "@", a word and a closing "@", as "@CLS@" is; a word is one or more
//     ASCII letters or digits, as the board's own codes (CLS, PAUSE, BEEP)
//     are, in either case.
// With `atSignFollows`, the row goes on right after the text with an "@"
// (the next item's colour code, no space between), which closes a word at
// the text's end: a name ending in "@CLS" just before "@X31" makes "@CLS@".
std::string shownCallerText(std::string_view text, bool atSignFollows);

}  // namespace talvenor
