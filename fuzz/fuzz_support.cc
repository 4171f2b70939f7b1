/*
 * Gives the process one temporary directory, made and entered on the first call for it and deleted
 * at exit. Files are emptied from it and written to it by its full path. Splitting an input is
 * separate: it copies nothing, so the returned views last only as long as the caller's bytes.
 */
#include "fuzz_support.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace talvenor::fuzz {

const std::string& scratchDir() {
  // Never destroyed: the exit handler that removes it runs after static
  // destructors.
  static const std::string* const dir = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/talvenor-fuzz-XXXXXX";
    // mkdtemp replaces the X's in place, so pattern then holds the real path.
    if (mkdtemp(pattern.data()) == nullptr || chdir(pattern.c_str()) != 0) std::abort();
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(scratchDir(), ignored);
    });
    return new std::string(pattern);
  }();
  return *dir;
}

void emptyScratchDir() {
  for (const auto& entry : std::filesystem::directory_iterator(scratchDir())) {
    std::filesystem::remove_all(entry.path());
  }
}

void writeScratchFile(const std::string& name, std::string_view bytes) {
  std::ofstream out(scratchDir() + "/" + name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) std::abort();
}

std::vector<std::string_view> sections(std::string_view input) {
  constexpr std::string_view kMark = "~~~~";
  std::vector<std::string_view> parts;
  for (;;) {
    const auto at = input.find(kMark);
    if (at == std::string_view::npos) break;
    parts.push_back(input.substr(0, at));
    input.remove_prefix(at + kMark.size());
  }
  // The remainder counts even when empty, so the result has at least one section: "a~~~~" gives
  // "a" and "".
  parts.push_back(input);
  return parts;
}

}  // namespace talvenor::fuzz
