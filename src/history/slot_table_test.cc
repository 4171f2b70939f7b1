/*
 * Exercises one table through growth, reuse and a refused negative slot.
 */
#include "history/slot_table.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace talvenor {
namespace {

TEST(SlotTable, GrowsToTheSlotUsedAndStopsBelowSlotZero) {
  SlotTable table;
  // This read alone grows the table to 3001 slots, so slots 7 and 6 already exist below.
  EXPECT_EQ(table[3000], "");
  table[7] = "line";
  EXPECT_EQ(table[7], "line");
  EXPECT_EQ(table[6], "");
  EXPECT_EQ(testing::failureOf([&table] { table[-1] = "line"; }),
            "the history update reached slot -1 of its table, below slot 0");
}

}  // namespace
}  // namespace talvenor
