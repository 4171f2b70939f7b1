// Boards whose nodes reach one directory through file systems other than
// the local disk: two FUSE mounts of one directory stand for two machines.
// A mount that passes locks on must keep whole runs apart, and the lock test
// must tell a mount that does from one that does not. The tests need root
// and /dev/fuse, and skip with the reason where they are missing.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "node_rounds.h"
#include "test_support.h"

namespace talvenor::testing {
namespace {

using namespace std::chrono_literals;

// Why the machine cannot mount, or nothing.
std::optional<std::string> whyNoMounts() {
  if (::geteuid() != 0) return "mounting takes root";
  if (::access("/dev/fuse", R_OK | W_OK) != 0) return "this machine has no /dev/fuse";
  return std::nullopt;
}

// The full path of an installed program, or empty.
std::string installed(const std::string& name) {
  for (const char* dir : {"/usr/bin", "/usr/sbin", "/bin", "/sbin", "/usr/local/bin"}) {
    const std::string path = std::string(dir) + "/" + name;
    if (::access(path.c_str(), X_OK) == 0) return path;
  }
  return {};
}

bool isMountPoint(const std::string& path) {
  struct stat here {};
  struct stat parent {};
  return ::stat(path.c_str(), &here) == 0 && ::stat((path + "/..").c_str(), &parent) == 0 &&
         here.st_dev != parent.st_dev;
}

// A FUSE file system run in the foreground for the life of the object, so
// that it is ended by its process id.
class FuseMount {
 public:
  FuseMount(const std::string& program, std::vector<std::string> args, const TempDir& mountPoint)
      : mountPoint_(mountPoint.path()) {
    args.push_back(mountPoint_);
    pid_ = spawnProgram(program, args, "/", kNoOutput, logs_.errPath);
    for (int i = 0; i < 100 && !isMountPoint(mountPoint_); ++i) {
      if (exitStatusIfEnded(pid_)) {
        pid_ = -1;
        break;
      }
      std::this_thread::sleep_for(50ms);
    }
  }
  ~FuseMount() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      std::optional<int> status;
      for (int i = 0; i < 100 && !(status = exitStatusIfEnded(pid_)); ++i) {
        std::this_thread::sleep_for(50ms);
      }
      if (!status) {
        killProcess(pid_);
        waitFor(pid_);
      }
    }
    // A file system that died leaves its mount point behind.
    if (isMountPoint(mountPoint_)) {
      waitFor(spawnProgram(installed("fusermount3"), {"-u", "-z", mountPoint_}, "/", kNoOutput,
                           kNoOutput));
    }
  }
  FuseMount(const FuseMount&) = delete;
  FuseMount& operator=(const FuseMount&) = delete;

  bool mounted() const { return pid_ > 0 && isMountPoint(mountPoint_); }
  // What the file system said, for a failure message.
  std::string said() const { return readFile(logs_.errPath); }

 private:
  std::string mountPoint_;
  OutputCapture logs_;
  ChildProcess pid_ = -1;
};

// One machine's view of the board: a bindfs mount of it.
struct Machine {
  TempDir dir;
  FuseMount mount;
  Machine(const std::string& board, bool forwardLocks)
      : mount(installed("bindfs"), bindfsArgs(board, forwardLocks), dir) {}

  static std::vector<std::string> bindfsArgs(const std::string& board, bool forwardLocks) {
    std::vector<std::string> args{"-f", "--multithreaded"};
    if (forwardLocks) args.push_back("--enable-lock-forwarding");
    args.push_back(board);
    return args;
  }
};

constexpr const char* kKeptApart = "the lock is held by another run: this share keeps runs apart";
constexpr const char* kNotKeptApart =
    "got the lock while another run held it: this share does not keep runs apart; run every "
    "node on one machine";

// The lock test held on `first` for three seconds and made meanwhile on
// `second`; what the second said. The first must say it held and let go.
RunResult lockTestAcross(const std::string& first, const std::string& second,
                         const std::string& config) {
  const OutputCapture holder;
  const ChildProcess held =
      spawnTalvenor(first, "--lock-test=3 " + config, holder.errPath, holder.outPath);
  const auto saidItHolds = [&holder] {
    return exists(holder.outPath) && !readFile(holder.outPath).empty();
  };
  for (int i = 0; i < 100 && !saidItHolds(); ++i) {
    if (exitStatusIfEnded(held)) break;
    std::this_thread::sleep_for(20ms);
  }
  RunResult checked = runTalvenor(second, {"--lock-test", config});
  const RunResult holding = holder.collect(held);
  EXPECT_EQ(holding.err, "");
  EXPECT_EQ(holding.out,
            "talvenor: holding the run lock on MORVELT.LCK in " + first +
                " (fuse) for 3 seconds: run talvenor --lock-test in this directory on another "
                "machine now\n"
                "talvenor: released the run lock on MORVELT.LCK in " +
                first + "\n");
  return checked;
}

std::optional<std::string> whyNoBindfs() {
  if (auto why = whyNoMounts()) return why;
  if (installed("bindfs").empty()) return "bindfs is not installed";
  return std::nullopt;
}

// Why: nodes on two machines once kept their runs apart only where the lock
// stayed on one machine; a share that passes locks on to the file server
// must keep every call, every count and the newest bulletin.
TEST(TwoMachines, OnMountsThatPassLocksOnEightNodesKeepEveryCallAndTheLockTestSaysSo) {
  if (const auto why = whyNoBindfs()) GTEST_SKIP() << *why;
  TempDir board;
  Machine a(board.path(), true);
  Machine b(board.path(), true);
  ASSERT_TRUE(a.mount.mounted() && b.mount.mounted()) << a.mount.said() << b.mount.said();

  const RoundFigures figures =
      runRounds(Sharing::kOneStationIdAndBulletin, 8, 100, board, {a.dir.path(), b.dir.path()});
  report("8 nodes over two lock-forwarding bindfs mounts", 8, figures);
  EXPECT_EQ(figures.runs, 800);
  EXPECT_EQ(figures.lostCalls + figures.lostCounts + figures.staleBulletins + figures.stopLines, 0);

  const auto before = snapshot(board.path());
  const RunResult checked = lockTestAcross(a.dir.path(), b.dir.path(), "CFG1.CFG");
  EXPECT_EQ(checked.out,
            "talvenor: MORVELT.LCK in " + b.dir.path() + " (fuse): " + kKeptApart + "\n");
  EXPECT_EQ(checked.err, "");
  EXPECT_EQ(snapshot(board.path()), before);
}

// Why: a share that keeps locks on each machine lets two nodes run at once;
// the lock test must say so rather than pass it.
TEST(TwoMachines, OnMountsThatKeepLocksToThemselvesTheLockTestSaysRunsAreNotKeptApart) {
  if (const auto why = whyNoBindfs()) GTEST_SKIP() << *why;
  TempDir board;
  writeFile(board / "talvenor.cfg", configBytes({}));
  Machine a(board.path(), false);
  Machine b(board.path(), false);
  ASSERT_TRUE(a.mount.mounted() && b.mount.mounted()) << a.mount.said() << b.mount.said();

  const auto before = snapshot(board.path());
  const RunResult checked = lockTestAcross(a.dir.path(), b.dir.path(), "talvenor.cfg");
  EXPECT_EQ(checked.out,
            "talvenor: MORVELT.LCK in " + b.dir.path() + " (fuse): " + kNotKeptApart + "\n");
  EXPECT_EQ(checked.err, "");
  auto after = before;
  after["MORVELT.LCK"] = "";
  EXPECT_EQ(snapshot(board.path()), after);
}

}  // namespace
}  // namespace talvenor::testing
