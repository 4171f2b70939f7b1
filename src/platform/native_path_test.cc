#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/paths.h"
#include "test_support.h"

namespace talvenor::testing {
namespace {

#ifdef _WIN32
// Valid UTF-8 is read as UTF-8, anything else as code page 437, every byte
// a character.
TEST(NativePath, WindowsReadsValidUtf8AsUtf8AndAnyOtherBytesAsCodePage437) {
  static const struct {
    std::string bytes;
    std::wstring name;
  } kCases[] = {
      {"CALLERS.LOG", L"CALLERS.LOG"},
      {"CAF\x90.LOG", L"CAF\u00C9.LOG"},
      {"CAF\xC3\x89.LOG", L"CAF\u00C9.LOG"},
      {"\xB0\xB1\xB2.BBS", L"\u2591\u2592\u2593.BBS"},
      {"\xE2\x96\x91.BBS", L"\u2591.BBS"},
      // One byte that breaks UTF-8 makes the whole name code page 437.
      {"\xC3\x89\x90", L"\u251C\u00EB\u00C9"},
      {"C:\\BBS/LASTCALL.BBS", L"C:\\BBS/LASTCALL.BBS"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(platform::nativePath(c.bytes).native(), c.name) << visible(c.bytes);
  }
}
#else
TEST(NativePath, TheBytesAreTheName) {
  for (const std::string bytes : {"CALLERS.LOG", "CAF\x90.LOG", "CAF\xC3\x89.LOG", "/bbs/\xff"}) {
    EXPECT_EQ(platform::nativePath(bytes).native(), bytes) << visible(bytes);
  }
}
#endif

}  // namespace
}  // namespace talvenor::testing
