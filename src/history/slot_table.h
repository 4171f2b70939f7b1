#pragma once

// The history update's tables of text slots: all empty at the start, grown
// as far as a slot is used, so any caller count and any history length fit.

#include <cstddef>
#include <string>
#include <vector>

#include "platform/run_failure.h"

namespace talvenor {

class SlotTable {
 public:
  // A slot below 0 is a fault of the update's own counting; it stops the
  // run rather than reach outside the table.
  std::string& operator[](int slot) {
    if (slot < 0) {
      throw RunFailure("the history update reached slot " + std::to_string(slot) +
                       " of its table, below slot 0");
    }
    const auto index = static_cast<std::size_t>(slot);
    if (index >= slots_.size()) slots_.resize(index + 1);
    return slots_[index];
  }

 private:
  std::vector<std::string> slots_;
};

}  // namespace talvenor
