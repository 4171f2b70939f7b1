// talvenor-view on the largest inputs it takes: every output of a 64 MB
// history or bulletin within the viewer's memory bound, a layout whose
// output would pass its bound refused before a byte is written, and a
// picture taller than a PNG may be refused without touching -o. The peak
// memory is the child's own largest resident set, as the system counts it
// (a resource bound, not a timing).

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#endif

#include <string>
#include <vector>

#include "view_support.h"

namespace talvenor::testing {
namespace {

#ifndef _WIN32

constexpr std::size_t kInputBytes = std::size_t{64} * 1024 * 1024;
// What the viewer states it stays within, whatever the input.
constexpr long kBoundKb = 64 * 1024;

// `line` again and again up to the viewer's most, 64 MB.
std::string repeatedUpTo64Mb(const std::string& line) {
  std::string bytes;
  bytes.reserve(kInputBytes);
  while (bytes.size() + line.size() <= kInputBytes) bytes += line;
  return bytes;
}

struct Measured {
  int exitStatus = -1;
  long peakKb = 0;
  std::string err;
};

// The real viewer in `dir`, its output to `out`, its peak resident set
// from its own resource usage once it has ended.
Measured runMeasured(const TempDir& dir, const std::vector<std::string>& args,
                     const std::string& out = kNoOutput) {
  const std::string errPath = dir / "stderr";
  const ChildProcess child = spawnProgram(TALVENOR_VIEW_BINARY, args, dir.path(), out, errPath);
  int status = 0;
  rusage usage{};
  Measured measured;
  if (::wait4(child, &status, 0, &usage) != child) return measured;
  measured.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  measured.peakKb = usage.ru_maxrss;
  measured.err = readFile(errPath);
  return measured;
}

// Two inputs of 64 MB made once for the suite: a history of calls whose
// city is 980 bytes long (about 60,000 of them), and a bulletin of coloured
// lines.
class ViewAt64Mb : public ::testing::Test {
 protected:
  void SetUp() override {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "under AddressSanitizer the viewer's memory is the sanitizer's as well";
#endif
  }
  static void SetUpTestSuite() {
#if defined(__SANITIZE_ADDRESS__)
    return;
#endif
    dir_ = new TempDir;
    std::string city;
    for (int i = 0; i < 70; ++i) city += "ELM CREEK, IL ";
    writeFile(*dir_ / "MORVELT.TMP",
              repeatedUpTo64Mb("\"J\x9aRGEN M\x9aLLER\",\"33600\",\" 2\",\"12-21-26\",17,\"N\",1,"
                               "4,0,\"" +
                               city + "\",\"21:07\"\r\n"));
    writeFile(*dir_ / "count.dat", "12-22-2026\r\n 42 \r\n");
    writeFile(*dir_ / "LASTCALL.BBS",
              repeatedUpTo64Mb("@X1FCaller @X1E\xdb\xdb @X0EJANE Q ROE |01 & <b> @X07"
                               "ELM CREEK, IL @X4F  2400 @X07\r\n"));
    // Wide fields in every row, and a caller's whole city in it.
    writeFile(*dir_ / "wide.layout",
              "[width 1000]\n[before]\n@X1FWide rows\n[row]\n@X1E{row:>6} {name:<990.990}\n"
              "@X2F{city}\n@X07{minutes:^999}\n[after]\n@X07end\n");
    // Six lines of the whole city a row: about 6 kB a row, 360 MB in all.
    writeFile(*dir_ / "huge.layout",
              "[width 1000]\n[before]\nhuge\n[row]\n{city}\n{city}\n{city}\n{city}\n{city}\n"
              "{city}\n[after]\nend\n");
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static const TempDir& dir() { return *dir_; }

 private:
  static inline TempDir* dir_ = nullptr;
};

TEST_F(ViewAt64Mb, EveryOutputStaysWithinTheBound) {
  // Each of these outputs is larger than what the viewer holds (16 MB), so
  // each is written as it is made; the other outputs take the same path.
  const std::vector<std::vector<std::string>> cases = {
      {"--json", "MORVELT.TMP"},
      {"--layout", "wide.layout", "--rows", "10000", "--html", "MORVELT.TMP"},
      {"--html", "LASTCALL.BBS"},
      {"--ans", "LASTCALL.BBS"},
      {"--text", "LASTCALL.BBS"},
  };
  for (const std::vector<std::string>& args : cases) {
    const Measured run = runMeasured(dir(), args);
    const std::string shown = args.front() + " " + args.back();
    EXPECT_EQ(run.exitStatus, 0) << shown << ": " << run.err;
    EXPECT_EQ(run.err, "") << shown;
    EXPECT_LT(run.peakKb, kBoundKb) << shown;
  }
}

TEST_F(ViewAt64Mb, ALayoutPastItsBoundIsRefusedBeforeAnythingIsWritten) {
  writeFile(dir() / "old.html", "the page before\n");
  const Measured run =
      runMeasured(dir(), {"--layout", "huge.layout", "--html", "-o", "old.html", "MORVELT.TMP"},
                  dir() / "stdout");
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.err,
            "talvenor-view: cannot render huge.layout over MORVELT.TMP: it would make more than "
            "268435456 bytes (256 MB), the most a layout may make\n");
  EXPECT_EQ(readFile(dir() / "stdout"), "");
  EXPECT_EQ(readFile(dir() / "old.html"), "the page before\n");
  EXPECT_LT(run.peakKb, kBoundKb);
}

// An entry of a publication list, the board's own codes of a layout and a
// page that refreshes itself are made as a run publishes them, and over a
// 64 MB input stay within the bound as every other output does (they took
// 3.3 GB and 1.9 GB when they were made whole). Each output is whole-file
// equal to what the viewer's other outputs make of the same input.
TEST_F(ViewAt64Mb, TheOutputsARunPublishesStayWithinTheBound) {
  writeFile(dir() / "top.pub", "wide.layout html page.html rows=10000\r\n- json calls.json\r\n");
  // Every run before any output is read: a child starts as a copy of this
  // process, whose memory its peak would count.
  const std::vector<std::pair<std::vector<std::string>, std::string>> runs = {
      {{"--layout", "wide.layout", "--rows", "10000", "--html", "MORVELT.TMP"}, "layout.html"},
      {{"--entry", "top.pub:1", "MORVELT.TMP"}, "entry.html"},
      {{"--json", "MORVELT.TMP"}, "history.json"},
      {{"--entry", "top.pub:2", "-o", "entry.json", "MORVELT.TMP"}, "stdout"},
      {{"--layout", "wide.layout", "--rows", "10000", "--board", "-o", "wide.bbs", "MORVELT.TMP"},
       "stdout"},
      {{"--html", "wide.bbs"}, "board.html"},
      {{"--board", "LASTCALL.BBS"}, "board.bbs"},
      {{"--html", "LASTCALL.BBS"}, "plain.html"},
      {{"--html", "--refresh", "60", "LASTCALL.BBS"}, "refresh.html"},
  };
  for (const auto& [args, out] : runs) {
    const Measured run = runMeasured(dir(), args, dir() / out);
    const std::string shown = args.front() + " " + args.back();
    EXPECT_EQ(run.exitStatus, 0) << shown << ": " << run.err;
    EXPECT_EQ(run.err, "") << shown;
    EXPECT_LT(run.peakKb, kBoundKb) << shown;
  }
  const std::string page = readFile(dir() / "layout.html");
  EXPECT_EQ(firstDifference(readFile(dir() / "entry.html"), page), "");
  EXPECT_EQ(firstDifference(readFile(dir() / "board.html"), page), "");
  EXPECT_EQ(firstDifference(readFile(dir() / "entry.json"), readFile(dir() / "history.json")), "");
  EXPECT_EQ(firstDifference(readFile(dir() / "board.bbs"), readFile(dir() / "LASTCALL.BBS")), "");
  std::string refreshing = readFile(dir() / "plain.html");
  const std::string viewport = "initial-scale=1\">\n";
  ASSERT_NE(refreshing.find(viewport), std::string::npos);
  refreshing.insert(refreshing.find(viewport) + viewport.size(),
                    "<meta http-equiv=\"refresh\" content=\"60\">\n");
  EXPECT_EQ(firstDifference(readFile(dir() / "refresh.html"), refreshing), "");
}

// A bulletin of one line is its page's title and one line of many runs:
// neither is held, and each run is written as it ends.
TEST(ViewOfOneLine, ABulletinOfOneLineStaysWithinTheBound) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "under AddressSanitizer the viewer's memory is the sanitizer's as well";
#endif
  TempDir dir;
  {
    // Let go before the viewer starts as a copy of this process.
    std::string line = "@X1F";
    for (int run = 0; line.size() + 40 < kInputBytes; ++run) {
      line += "@X" + std::string(run % 2 == 0 ? "1E" : "4F") + "JANE Q ROE <b> & \xdb\xb1 CITY  ";
    }
    writeFile(dir / "LASTCALL.BBS", line + "\r\n");
  }
  for (const char* output : {"--html", "--html-fragment"}) {
    const Measured run = runMeasured(dir, {output, "LASTCALL.BBS"});
    EXPECT_EQ(run.exitStatus, 0) << output << ": " << run.err;
    EXPECT_LT(run.peakKb, kBoundKb) << output;
  }
}

TEST(ViewPicture, TallerThanAPngMayBeIsRefusedAndTheOldFileKept) {
  TempDir dir;
  if (runView(dir.path(), {"--help"}).out.find("not in this build") != std::string::npos) {
    GTEST_SKIP() << "this build has no --png (no libansilove)";
  }
  std::string bulletin;
  for (int line = 1; line <= 63000; ++line) bulletin += "@X1Fline " + std::to_string(line) + "\r\n";
  writeFile(dir / "LASTCALL.BBS", bulletin);
  writeFile(dir / "old.png", "the picture before");
  const RunResult run = runView(dir.path(), {"--png", "-o", "old.png", "LASTCALL.BBS"});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.err,
            "talvenor-view: cannot draw the PNG picture: it would be 63000 lines of the font, more "
            "than the 62500 (1000000 pixel rows) a PNG picture may have\n");
  EXPECT_EQ(readFile(dir / "old.png"), "the picture before");
}

#endif  // _WIN32

}  // namespace
}  // namespace talvenor::testing
