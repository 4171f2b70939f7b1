#include "bulletin/caller_text.h"

#include "board/board_codes.h"

namespace talvenor {

std::string shownCallerText(std::string_view text, bool atSignFollows) {
  // The row as written from here on: the text, then the next item's "@"
  // where there is one.
  std::string written(text);
  if (atSignFollows) written += '@';
  board_codes::showCallerText(written, {{0, text.size()}});
  written.resize(text.size());
  return written;
}

}  // namespace talvenor
