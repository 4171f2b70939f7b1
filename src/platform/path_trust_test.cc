#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <optional>
#include <string>

#include "platform/file.h"
#include "platform/path_trust.h"
#include "test_support.h"

namespace talvenor::testing {
namespace {

#ifndef _WIN32
// What the walk says of `path`: "" when it is trusted, else its line.
// The check that throws and the one that tells must agree.
std::string verdict(const std::string& path, platform::TrustedPart part) {
  std::string thrown;
  try {
    platform::requireTrustedPath(path, part);
  } catch (const platform::UntrustedPath& untrusted) {
    thrown = std::string("untrusted: ") + untrusted.what();
  } catch (const RunFailure& failure) {
    return std::string("failure: ") + failure.what();
  }
  const std::optional<std::string> told = platform::untrustedReason(path, part);
  EXPECT_EQ(told ? "untrusted: " + *told : std::string(), thrown) << path;
  return thrown;
}

// A tree of root's in a directory of its own: ok/ (0755) holds a file and
// a link to bad/ (0777), which holds a file; sticky/ (01777) holds a
// directory of root's and one of another account's.
class TrustedPathWalk : public InTempDirTest {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file another owner";
    ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);
    for (const auto& [name, mode] : {std::pair<const char*, mode_t>{"ok", 0755},
                                     {"bad", 0777},
                                     {"sticky", 01777},
                                     {"sticky/own", 0755},
                                     {"sticky/theirs", 0755}}) {
      ASSERT_EQ(::mkdir(path(name).c_str(), 0700), 0) << name;
      ASSERT_EQ(::chmod(path(name).c_str(), mode), 0) << name;
    }
    ASSERT_EQ(::chown(path("sticky/theirs").c_str(), 4321, 4321), 0);
    writeFile(path("ok/count.dat"), "0\r\n0\r\n");
    writeFile(path("ok/open.dat"), "0\r\n0\r\n");
    ASSERT_EQ(::chmod(path("ok/open.dat").c_str(), 0666), 0);
    writeFile(path("bad/count.dat"), "0\r\n0\r\n");
    ASSERT_EQ(::symlink("../bad", path("ok/tobad").c_str()), 0);
    ASSERT_EQ(::symlink(path("ok").c_str(), path("bad-free").c_str()), 0);
    ASSERT_EQ(::symlink("loop", path("ok/loop").c_str()), 0);
  }
};

TEST_F(TrustedPathWalk, EachNameOnTheWayIsCheckedAsOpened) {
  using platform::TrustedPart;
  const std::string here = dir_.path();
  const struct {
    std::string path;
    TrustedPart part;
    std::string verdict;
  } cases[] = {
      {"ok/count.dat", TrustedPart::kFileAndDirectories, ""},
      {here + "/ok/count.dat", TrustedPart::kFileAndDirectories, ""},
      {"ok/missing.dat", TrustedPart::kFileAndDirectories, ""},
      {"ok/./count.dat", TrustedPart::kFileAndDirectories, ""},
      {"ok/", TrustedPart::kDirectories, ""},
      {"missing/count.dat", TrustedPart::kDirectories, ""},
      // Through the link of root's to a directory of root's.
      {"bad-free/count.dat", TrustedPart::kFileAndDirectories, ""},
      {"ok/open.dat", TrustedPart::kDirectories, ""},
      {"ok/open.dat", TrustedPart::kFileAndDirectories,
       "untrusted: cannot use ok/open.dat in " + here +
           ": ok/open.dat can be written by other accounts (mode 0666)"},
      {"bad/count.dat", TrustedPart::kDirectories,
       "untrusted: cannot use bad/count.dat in " + here +
           ": bad can be written by other accounts (mode 0777)"},
      {"ok/../bad/count.dat", TrustedPart::kDirectories,
       "untrusted: cannot use ok/../bad/count.dat in " + here +
           ": ok/../bad can be written by other accounts (mode 0777)"},
      // A relative link's target is walked from the link's directory.
      {"ok/tobad/count.dat", TrustedPart::kDirectories,
       "untrusted: cannot use ok/tobad/count.dat in " + here +
           ": ok/../bad can be written by other accounts (mode 0777)"},
      {here + "/ok/tobad/count.dat", TrustedPart::kDirectories,
       "untrusted: cannot use " + here + "/ok/tobad/count.dat: " + here +
           "/ok/../bad can be written by other accounts (mode 0777)"},
      // A sticky directory keeps others from a name of root's, not from
      // their own.
      {"sticky/own/count.dat", TrustedPart::kDirectories, ""},
      {"sticky/theirs/count.dat", TrustedPart::kDirectories,
       "untrusted: cannot use sticky/theirs/count.dat in " + here +
           ": sticky/theirs is owned by uid 4321, neither the run's account nor root"},
      {"ok/loop/count.dat", TrustedPart::kDirectories,
       "failure: cannot examine ok/loop/count.dat in " + here +
           ": Too many levels of symbolic links"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(verdict(c.path, c.part), c.verdict) << c.path;
  }
}

// Why: a name the walk found missing in a sticky directory may be planted
// by another account before the opening; the opening refuses another
// account's file there, and reads one in a directory only root may write.
TEST_F(TrustedPathWalk, AFileOfAnotherAccountIsReadOnlyWhereOnlyTheTrustedMayWrite) {
  writeFile(path("sticky/planted.cfg"), "x\r\n");
  ASSERT_EQ(::chown(path("sticky/planted.cfg").c_str(), 4321, 4321), 0);
  writeFile(path("ok/theirs.cfg"), "x\r\n");
  ASSERT_EQ(::chown(path("ok/theirs.cfg").c_str(), 4321, 4321), 0);
  try {
    (void)platform::File::open("sticky/planted.cfg", platform::File::Mode::kRead);
    ADD_FAILURE() << "opened another account's file in a sticky directory";
  } catch (const RunFailure& failure) {
    EXPECT_STREQ(failure.what(),
                 "cannot open sticky/planted.cfg: it is owned by uid 4321, neither the run's "
                 "account nor root, in a directory others may write");
  }
  platform::File theirs = platform::File::open("ok/theirs.cfg", platform::File::Mode::kRead);
  EXPECT_EQ(theirs.readToEnd(64), "x\r\n");
}
#else
TEST(TrustedPathWalk, WindowsKeepsItsOwnRules) {
  // Access lists guard a Windows board: the walk trusts every path.
  EXPECT_NO_THROW(platform::requireTrustedPath("C:\\bbs\\count.dat",
                                               platform::TrustedPart::kFileAndDirectories));
}
#endif

}  // namespace
}  // namespace talvenor::testing
