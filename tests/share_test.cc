// Boards whose nodes reach one directory through file systems other than
// the local disk: two FUSE mounts of one directory (bindfs) stand for two
// machines, and a Samba server on the loopback address with FUSE SMB client
// mounts (smbnetfs) for a share. A mount that passes locks on must keep
// whole runs apart, the lock test must tell a mount that does from one that
// does not, and a reader of the bulletin on a share must not keep a run from
// publishing. The tests need root and /dev/fuse, and skip with the reason
// where they are missing.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "node_rounds.h"
#include "test_support.h"

namespace talvenor::testing {
namespace {

using namespace std::chrono_literals;

// The runs a test of many runs makes: TALVENOR_SHARE_RUNS when set (2000
// for the figures a manual states), else `usual`, which CI runs.
int runsOnRequest(int usual) {
  const char* setting = std::getenv("TALVENOR_SHARE_RUNS");
  return setting != nullptr ? std::max(1, std::atoi(setting)) : usual;
}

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

// Listed as mounted, also when the file system behind it has died (where
// a look at the directory fails).
bool isMountPoint(const std::string& path) {
  std::istringstream mounts(readFile("/proc/self/mounts"));
  for (std::string device, point, rest; mounts >> device >> point && std::getline(mounts, rest);) {
    if (point == path) return true;
  }
  return false;
}

void waitBriefly(ChildProcess child) {
  std::optional<int> status;
  for (int i = 0; i < 100 && !(status = exitStatusIfEnded(child)); ++i) {
    std::this_thread::sleep_for(50ms);
  }
  if (!status) {
    killProcess(child);
    waitFor(child);
  }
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
  // Detached first, so that a run still inside cannot hold it up, then
  // ended by its process id.
  ~FuseMount() {
    if (isMountPoint(mountPoint_)) {
      waitBriefly(spawnProgram(installed("fusermount3"), {"-u", "-z", mountPoint_}, "/", kNoOutput,
                               kNoOutput));
    }
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      waitBriefly(pid_);
    }
  }
  FuseMount(const FuseMount&) = delete;
  FuseMount& operator=(const FuseMount&) = delete;

  bool mounted() const { return pid_ > 0 && isMountPoint(mountPoint_); }
  // Ends the file system at once, as a machine that goes down ends its
  // client: whatever it held open on the board is closed by the system.
  void die() {
    if (pid_ <= 0) return;
    killProcess(pid_);
    waitFor(pid_);
    pid_ = -1;
  }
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
  RunResult checked = runBinary(second, {"--lock-test", config});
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

  const int rounds = std::max(1, runsOnRequest(800) / 8);
  const RoundFigures figures =
      runRounds(Sharing::kOneStationIdAndBulletin, 8, rounds, board, {a.dir.path(), b.dir.path()});
  report("8 nodes over two lock-forwarding bindfs mounts", 8, figures);
  EXPECT_EQ(figures.runs, rounds * 8);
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

// Why: a node's run may die holding the run lock, or its whole machine
// with it; the other machine's next run must find the lock free, record its
// call and publish a bulletin with the right count, not wait out the lock
// and stop.
TEST(TwoMachines, ARunOrAMachineThatDiesHoldingTheLockHoldsOffNoRunOfTheOther) {
  if (const auto why = whyNoBindfs()) GTEST_SKIP() << *why;
  const std::string firstLog = callerLog("HELD CALLER", 1);
  const std::string nextLog =
      firstLog + crlf({"*************************************************", "  Caller Number 3",
                       "12-22-26  11:40  (1) NEXT CALLER (14400) (X) ELM CREEK, IL",
                       "  Minutes on line:   5", "  Call ended Normally"});
  for (const bool machineDies : {false, true}) {
    const char* what = machineDies ? "the machine died" : "the run died";
    TempDir board;
    writeFile(board / "talvenor.cfg", configBytes({}));
    writeFile(board / "CALLERS.LOG", firstLog);
    writeFile(board / "count.dat", "0\r\n0\r\n");
    Machine a(board.path(), true);
    Machine b(board.path(), true);
    ASSERT_TRUE(a.mount.mounted() && b.mount.mounted()) << a.mount.said() << b.mount.said();

    // Held just before it publishes, the history and the count stored: the
    // run holds the lock.
    TempDir holdDir;
    RunHold hold(holdDir);
    const OutputCapture held;
    const ChildProcess run =
        spawnTalvenor(a.dir.path(), "talvenor.cfg", held.errPath, held.outPath, hold.path());
    int status = 0;
    ASSERT_TRUE(hold.waitUntilHeld(run, status)) << what << ": " << readIfThere(held.errPath);
    if (machineDies) {
      a.mount.die();
      hold.release();
      // What a run says whose machine's way to the board is gone.
      std::cout << "[ note     ] the run on the dead mount said: " << held.collect(run).err;
    } else {
      killProcess(run);
      EXPECT_EQ(waitFor(run), kKilledStatus) << what;
    }

    writeFile(board / "CALLERS.LOG", nextLog);
    const auto started = std::chrono::steady_clock::now();
    const RunResult next = runBinary(b.dir.path(), {"talvenor.cfg"});
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - started);
    std::cout << "[ figures  ] " << what << " holding the lock: the other machine's run took "
              << took.count() << " ms\n";
    EXPECT_EQ(next.exitStatus, 0) << what;
    EXPECT_EQ(next.err, "") << what;
    EXPECT_EQ(historyNames(readFile(board / "MORVELT.TMP")),
              (std::vector<std::string>{"HELD CALLER", "NEXT CALLER"}))
        << what;
    EXPECT_EQ(countOf(readFile(board / "count.dat")), 2) << what;
    const std::string bulletin = readFile(board / "LASTCALL.BBS");
    EXPECT_EQ(bulletinNames(bulletin), (std::vector<std::string>{"NEXT CALLER", "HELD CALLER"}))
        << what;
    EXPECT_EQ(bulletinCount(bulletin), 2) << what;
  }
}

std::optional<std::string> whyNoSamba() {
  if (auto why = whyNoMounts()) return why;
  if (installed("smbd").empty()) return "smbd is not installed (samba)";
  if (installed("smbnetfs").empty()) return "smbnetfs is not installed";
  return std::nullopt;
}

bool answersOn(int port) {
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return false;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool connected = ::connect(s, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0;
  ::close(s);
  return connected;
}

// A Samba server that shares `share` as "board" to guests, on the loopback
// address only, in the foreground for the life of the object.
class SambaServer {
 public:
  explicit SambaServer(const std::string& share) {
    // A port of this test's own; taken by something else, the next.
    for (int attempt = 0; attempt < 5 && port_ == 0; ++attempt) {
      const int port = 20000 + static_cast<int>((::getpid() * 7 + attempt * 131) % 30000);
      if (answersOn(port)) continue;
      writeFile(state_ / "smb.conf", config(share, port));
      pid_ = spawnProgram(installed("smbd"), {"--foreground", "-s", state_ / "smb.conf"}, "/",
                          state_ / "smbd.out", state_ / "smbd.err");
      for (int i = 0; i < 100 && !answersOn(port); ++i) {
        if (exitStatusIfEnded(pid_)) break;
        std::this_thread::sleep_for(50ms);
      }
      if (answersOn(port)) {
        port_ = port;
      } else {
        stop();
      }
    }
  }
  ~SambaServer() { stop(); }
  SambaServer(const SambaServer&) = delete;
  SambaServer& operator=(const SambaServer&) = delete;

  int port() const { return port_; }
  std::string said() const { return readIfThere(state_ / "smbd.err"); }

 private:
  std::string config(const std::string& share, int port) const {
    const std::string run = state_.path();
    return "[global]\n"
           "  interfaces = 127.0.0.1\n"
           "  bind interfaces only = yes\n"
           "  smb ports = " +
           std::to_string(port) +
           "\n"
           "  disable netbios = yes\n"
           "  server role = standalone server\n"
           "  map to guest = Bad User\n"
           "  guest account = root\n"
           "  load printers = no\n"
           "  printcap name = /dev/null\n"
           "  disable spoolss = yes\n"
           "  pid directory = " +
           run + "\n  lock directory = " + run + "\n  state directory = " + run +
           "\n  cache directory = " + run + "\n  private dir = " + run +
           "\n  ncalrpc dir = " + run + "/ncalrpc\n  log file = " + run +
           "/log.%m\n"
           "[board]\n"
           "  path = " +
           share +
           "\n"
           "  guest ok = yes\n"
           "  guest only = yes\n"
           "  read only = no\n"
           "  force user = root\n";
  }

  void stop() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      waitBriefly(pid_);
    }
    pid_ = -1;
  }

  TempDir state_;
  ChildProcess pid_ = -1;
  int port_ = 0;
};

// A machine that reaches the board through the FUSE SMB client, as a guest.
struct SmbClient {
  TempDir home;
  TempDir dir;
  std::optional<FuseMount> mount;
  std::string board;

  explicit SmbClient(int port) {
    std::filesystem::create_directories(home / ".smb");
    writeFile(home / ".smb/smb.conf", "[global]\n  client min protocol = SMB2\n");
    writeFile(home / ".smb/smbnetfs.conf", "auth \"guest\" \"\"\nsmb_query_browsers false\n");
    // It reads no file with a password that others may read.
    std::filesystem::permissions(
        home / ".smb/smbnetfs.conf",
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    mount.emplace("/usr/bin/env",
                  std::vector<std::string>{"HOME=" + home.path(), installed("smbnetfs"), "-f"},
                  dir);
    board = dir.path() + "/127.0.0.1:" + std::to_string(port) + "/board";
    for (int i = 0; i < 100 && mount->mounted() && !exists(board + "/talvenor.cfg"); ++i) {
      std::this_thread::sleep_for(50ms);
    }
  }

  bool ready() const { return mount->mounted() && exists(board + "/talvenor.cfg"); }
};

// Whether a record lock taken through one client keeps out a taker
// through the other: what the lock test must report.
bool recordLockReachesTheOther(const std::string& one, const std::string& other) {
  const int held = ::open((one + "/PROBE.LCK").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (held < 0) return false;
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  const bool taken = ::fcntl(held, F_OFD_SETLK, &whole) == 0;
  bool keptOut = false;
  const int second = ::open((other + "/PROBE.LCK").c_str(), O_RDWR | O_CLOEXEC);
  if (taken && second >= 0) {
    struct flock again {};
    again.l_type = F_WRLCK;
    again.l_whence = SEEK_SET;
    keptOut = ::fcntl(second, F_OFD_SETLK, &again) != 0;
  }
  if (second >= 0) ::close(second);
  ::close(held);
  ::unlink((one + "/PROBE.LCK").c_str());
  return keptOut;
}

// smbnetfs shows every directory as mode 0777, whatever the server's is:
// the sysop says so once.
constexpr const char* kTrustShare = "--trust-share";

void writeSmbBoard(const TempDir& board) {
  writeFile(board / "talvenor.cfg", configBytes({}));
  writeFile(board / "CALLERS.LOG", callerLog("SHARE CALLER", 1));
  writeFile(board / "count.dat", "0\r\n0\r\n");
}

// Why: on an SMB share a bulletin that a node has open for its caller
// refuses the rename over it for as long as it is open; a run once gave up
// at once, and most bulletins were not published while a node read.
TEST(SmbShare, AReaderOpeningTheBulletinOverAndOverNeverKeepsARunFromPublishing) {
  if (const auto why = whyNoSamba()) GTEST_SKIP() << *why;
  TempDir board;
  writeSmbBoard(board);
  const SambaServer server(board.path());
  ASSERT_NE(server.port(), 0) << server.said();
  const SmbClient client(server.port());
  ASSERT_TRUE(client.ready()) << client.mount->said();
  const std::string bulletin = client.board + "/LASTCALL.BBS";
  // smbnetfs shows every directory as mode 0777: a run stops on it unless
  // the sysop says the board is on such a share.
  const std::string stopped = runBinary(client.board, {"talvenor.cfg"}).err;
  EXPECT_EQ(stopped.rfind("talvenor: cannot use ", 0), 0u) << stopped;
  EXPECT_NE(stopped.find(" can be written by other accounts (mode 0777)\n"), std::string::npos)
      << stopped;
  EXPECT_EQ(splitLines(stopped).size(), 1u) << stopped;
  // The first run may warn (smbnetfs may refuse once to delete a work file
  // just closed), but it stops nowhere.
  for (const std::string& line :
       splitLines(runBinary(client.board, {"--trust-share", "talvenor.cfg"}).err)) {
    ASSERT_EQ(line.rfind("talvenor: warning: ", 0), 0u) << line;
  }

  std::atomic<bool> done{false};
  std::atomic<int> opens{0};
  std::thread reader([&] {
    for (int i = 0; i < 2000 && !done; ++i) {
      const int fd = ::open(bulletin.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd >= 0) {
        ++opens;
        char buffer[4096];
        while (::read(fd, buffer, sizeof buffer) > 0) {
        }
        std::this_thread::sleep_for(30ms);
        ::close(fd);
      }
      std::this_thread::sleep_for(20ms);
    }
  });
  // Each run must publish its bulletin: the one on the server then gives
  // the count that count.dat holds. A stop elsewhere in a run (a share may
  // also refuse to delete a work file it has just closed) publishes nothing
  // and counts nothing; it is no refused bulletin.
  constexpr int kRuns = 20;
  int refused = 0;
  int stale = 0;
  int otherStops = 0;
  for (int run = 1; run <= kRuns; ++run) {
    const RunResult result = runBinary(client.board, {"--trust-share", "talvenor.cfg"});
    for (const std::string& line : splitLines(result.err)) {
      if (line.find("the bulletin was not published") != std::string::npos) {
        ++refused;
        ADD_FAILURE() << "run " << run << ": " << line;
      } else {
        ++otherStops;
        std::cout << "[ note     ] run " << run << ": " << line << "\n";
      }
    }
    // Read on the server's side, past the client's cache.
    if (bulletinCount(readFile(board / "LASTCALL.BBS")) != countOf(readFile(board / "count.dat"))) {
      ++stale;
    }
  }
  done = true;
  reader.join();
  std::cout << "[ figures  ] " << kRuns << " runs through smbnetfs while a reader opened the "
            << "bulletin " << opens << " times: " << refused << " bulletins refused, " << stale
            << " stale, " << otherStops << " other warning or stop lines\n";
  EXPECT_EQ(refused, 0);
  EXPECT_EQ(stale, 0);
  EXPECT_GT(opens, kRuns);
}

// Why: through smbnetfs a file just closed may not be deleted yet (the
// client finishes the close after it returns, and the server refuses the
// delete for a moment); a run once stopped on its own work file there,
// before the history and the count were written, and with several nodes
// calls and counts were lost for good.
TEST(SmbShare, RunsOnOneMountStopNowhereAndLoseNoCall) {
  if (const auto why = whyNoSamba()) GTEST_SKIP() << *why;
  TempDir board;
  writeSmbBoard(board);
  const SambaServer server(board.path());
  ASSERT_NE(server.port(), 0) << server.said();
  const SmbClient client(server.port());
  ASSERT_TRUE(client.ready()) << client.mount->said();
  std::filesystem::remove(board / "talvenor.cfg");
  std::filesystem::remove(board / "CALLERS.LOG");
  std::filesystem::remove(board / "count.dat");

  // One node, a call and its run after another; then eight nodes at once.
  const int rounds = runsOnRequest(300);
  const RoundFigures one =
      runRounds(Sharing::kOwnStationIds, 1, rounds, board, {client.board}, kTrustShare);
  report("1 node on one smbnetfs mount", 1, one);
  EXPECT_EQ(one.runs, rounds);
  EXPECT_EQ(one.lostCalls + one.lostCounts + one.staleBulletins + one.stopLines, 0);

  TempDir eight;
  const SambaServer eightServer(eight.path());
  ASSERT_NE(eightServer.port(), 0) << eightServer.said();
  writeFile(eight / "talvenor.cfg", configBytes({}));
  const SmbClient eightClient(eightServer.port());
  ASSERT_TRUE(eightClient.ready()) << eightClient.mount->said();
  const RoundFigures many = runRounds(Sharing::kOwnStationIds, 8, std::max(1, rounds / 8), eight,
                                      {eightClient.board}, kTrustShare);
  report("8 nodes on one smbnetfs mount", 8, many);
  EXPECT_EQ(many.lostCalls + many.lostCounts + many.staleBulletins + many.stopLines, 0);
}

// Why: an SMB client may keep locks on its own machine; the lock test must
// say what the share does, whichever it is.
TEST(SmbShare, TheLockTestAcrossTwoClientMountsGivesTheHonestAnswer) {
  if (const auto why = whyNoSamba()) GTEST_SKIP() << *why;
  TempDir board;
  writeSmbBoard(board);
  const SambaServer server(board.path());
  ASSERT_NE(server.port(), 0) << server.said();
  const SmbClient first(server.port());
  const SmbClient second(server.port());
  ASSERT_TRUE(first.ready() && second.ready()) << first.mount->said() << second.mount->said();

  const bool keptApart = recordLockReachesTheOther(first.board, second.board);
  const auto before = snapshot(board.path());
  const RunResult checked = lockTestAcross(first.board, second.board, "talvenor.cfg");
  EXPECT_EQ(checked.out, "talvenor: MORVELT.LCK in " + second.board +
                             " (fuse): " + (keptApart ? kKeptApart : kNotKeptApart) + "\n");
  EXPECT_EQ(checked.err, "");
  auto after = before;
  after["MORVELT.LCK"] = "";
  EXPECT_EQ(snapshot(board.path()), after);
  std::cout << "[ figures  ] smbnetfs " << (keptApart ? "passes" : "does not pass")
            << " record locks between two client mounts\n";
}

}  // namespace
}  // namespace talvenor::testing
