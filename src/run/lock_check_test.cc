#include "run/lock_check.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "platform/process_lock.h"
#include "test_support.h"

namespace talvenor {
namespace {

using testing::InTempDirTest;

// The check on the example board in the current directory, its lines kept
// and its waits handed to the test.
class LockCheckTest : public InTempDirTest {
 protected:
  LockCheckTest() {
    testing::copyExampleBoard(dir_);
    board_ = testing::snapshot(dir_.path());
    where_ = "MORVELT.LCK in " + std::filesystem::current_path().string() + " (" +
             platform::fileSystemType(".") + ")";
  }

  std::vector<std::string> check(int holdSeconds, std::function<void()> atEachPause) {
    std::vector<std::string> lines;
    LockCheckEnvironment env{[&lines](const std::string& line) { lines.push_back(line); },
                             [this, atEachPause](std::chrono::milliseconds wait) {
                               EXPECT_EQ(wait, kLockCheckBeat);
                               ++pauses_;
                               if (atEachPause) atEachPause();
                             }};
    checkRunLock("talvenor.cfg", holdSeconds, env);
    return lines;
  }

  // The board as it was, with the lock file that every run leaves.
  std::map<std::string, std::string> boardAfter() const {
    auto after = board_;
    after["MORVELT.LCK"] = "";
    return after;
  }

  // What the node that holds the lock for one second says.
  std::vector<std::string> heldForOneSecond() const {
    return {"holding the run lock on " + where_ +
                " for 1 second: run talvenor --lock-test in this directory on another machine now",
            "released the run lock on MORVELT.LCK in " + std::filesystem::current_path().string()};
  }

  std::map<std::string, std::string> board_;
  std::string where_;
  int pauses_ = 0;
};

// A second node checking while the first holds the lock is kept out; the
// first then gives the lock back and leaves no file of its own.
TEST_F(LockCheckTest, ASecondNodeIsKeptOutWhileTheFirstHoldsTheLock) {
  std::vector<std::string> second;
  const auto first = check(1, [&] {
    if (second.empty()) {
      LockCheckEnvironment env{[&second](const std::string& line) { second.push_back(line); },
                               [](std::chrono::milliseconds) { FAIL() << "the second waited"; }};
      checkRunLock("talvenor.cfg", 1, env);
    }
  });
  EXPECT_EQ(first, heldForOneSecond());
  EXPECT_EQ(second, std::vector<std::string>{
                        where_ + ": the lock is held by another run: this share keeps runs apart"});
  EXPECT_EQ(pauses_, 4);
  EXPECT_EQ(testing::snapshot(dir_.path()), boardAfter());
  // Given back: a run takes it at once.
  EXPECT_TRUE(platform::ProcessLock::tryAcquire("MORVELT.LCK").has_value());
}

// What a node sees through a share that keeps locks on each client: the
// lock is free, yet the first node's marker goes on changing.
TEST_F(LockCheckTest, ALockGotWhileAFirstNodeBeatsIsALockThatKeepsNoRunOut) {
  int beat = 0;
  testing::writeFile(kLockCheckMarker, "beat 0");
  const auto lines =
      check(20, [&] { testing::writeFile(kLockCheckMarker, "beat " + std::to_string(++beat)); });
  EXPECT_EQ(lines,
            std::vector<std::string>{
                where_ + ": got the lock while another run held it: this share does not keep runs "
                         "apart; run every node on one machine"});
  EXPECT_EQ(pauses_, 1);
  auto expected = boardAfter();
  expected[kLockCheckMarker] = "beat 1";
  EXPECT_EQ(testing::snapshot(dir_.path()), expected);
}

// A marker left by a check that was killed never changes: after watching
// it for a while the node holds the lock itself, and clears the leftover.
TEST_F(LockCheckTest, AMarkerThatStaysAsItWasIsALeftoverAndTheNodeHoldsTheLock) {
  testing::writeFile(kLockCheckMarker, "talvenor --lock-test holds the run lock; beat 3");
  const auto lines = check(1, {});
  EXPECT_EQ(lines, heldForOneSecond());
  EXPECT_EQ(pauses_, kLockCheckWatchedBeats + 4);
  EXPECT_EQ(testing::snapshot(dir_.path()), boardAfter());
}

TEST_F(LockCheckTest, AMissingConfigurationStopsBeforeAnyLock) {
  LockCheckEnvironment env{[](const std::string& line) { FAIL() << line; },
                           [](std::chrono::milliseconds) { FAIL() << "waited"; }};
  EXPECT_EQ(testing::failureOf([&env] { checkRunLock("NOSUCH.CFG", 1, env); }),
            "cannot open NOSUCH.CFG in " + std::filesystem::current_path().string() +
                ": No such file or directory");
  EXPECT_EQ(testing::snapshot(dir_.path()), board_);
}

}  // namespace
}  // namespace talvenor
