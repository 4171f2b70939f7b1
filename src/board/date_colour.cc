/*
 * Picks the colour code by comparing one character of the date with the even digits, then the odd
 * ones.
 */
#include "board/date_colour.h"

#include "textio/text_ops.h"

namespace talvenor {

const char* dateColourCode(const std::string& date) {
  // Positions count from 1: "12-27-26" gives "7", hence "@X39".
  const std::string fifth = text::charsAt(date, 5, 1);
  for (const char* even : {"2", "4", "6", "8", "0"}) {
    if (text::textEquals(fifth, even)) return "@X3B";
  }
  for (const char* odd : {"1", "3", "5", "7", "9"}) {
    if (text::textEquals(fifth, odd)) return "@X39";
  }
  return nullptr;
}

}  // namespace talvenor
