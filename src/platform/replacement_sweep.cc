// The sweep of the leftovers of replacements that a killed run left, the
// same on every system.

#include "platform/replacement_sweep.h"

#include <chrono>
#include <filesystem>
#include <iterator>
#include <map>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/paths.h"

namespace talvenor::platform {
namespace {

// A replacement in progress lives for a moment; one this old was left by a
// run that was killed or lost power before its rename.
constexpr auto kStaleReplacementAge = std::chrono::seconds(600);

namespace fs = std::filesystem;

// The names in a directory shaped like any target's leftover: "." + a name
// + the mark + six characters.
bool looksLikeALeftover(const fs::path::string_type& name) {
  static const fs::path::string_type mark = fs::path(kReplacementMark).native();
  return name.size() > 1 + mark.size() + 6 && name[0] == fs::path(".").native()[0] &&
         name.compare(name.size() - 6 - mark.size(), mark.size(), mark) == 0;
}

// The listings a run has taken, by directory, each with the leftovers it
// found and that are still there as far as this run knows.
struct Listings {
  int holders = 0;
  std::map<fs::path::string_type, std::vector<fs::path::string_type>> byDirectory;
};

Listings& listings() {
  static auto* kept = new Listings;
  return *kept;
}

std::vector<fs::path::string_type> listLeftovers(const fs::path& directory) {
  std::vector<fs::path::string_type> found;
  std::error_code error;
  for (fs::directory_iterator entry(directory, error), end; !error && entry != end;
       entry.increment(error)) {
    fs::path::string_type name = entry->path().filename().native();
    if (looksLikeALeftover(name)) found.push_back(std::move(name));
  }
  return found;
}

}  // namespace

void holdSweepListings() { ++listings().holders; }

void releaseSweepListings() {
  if (--listings().holders == 0) listings().byDirectory.clear();
}

void removeStaleReplacements(const std::string& target, const std::string& ours) {
  const fs::path targetPath = nativePath(target);
  const fs::path directory =
      targetPath.has_parent_path() ? targetPath.parent_path() : fs::path(".");
  const fs::path::string_type prefix =
      fs::path(".").native() + targetPath.filename().native() + fs::path(kReplacementMark).native();
  const fs::path::string_type own = nativePath(ours).filename().native();
  Listings& kept = listings();
  std::vector<fs::path::string_type> unlisted;
  std::vector<fs::path::string_type>* names = &unlisted;
  if (kept.holders == 0) {
    unlisted = listLeftovers(directory);
  } else {
    auto listed = kept.byDirectory.find(directory.native());
    if (listed == kept.byDirectory.end()) {
      listed = kept.byDirectory.emplace(directory.native(), listLeftovers(directory)).first;
    }
    names = &listed->second;
  }
  const auto now = fs::file_time_type::clock::now();
  for (auto name = names->begin(); name != names->end();) {
    if (name->size() != prefix.size() + 6 || name->compare(0, prefix.size(), prefix) != 0 ||
        *name == own) {
      ++name;
      continue;
    }
    const fs::path path = directory / *name;
    std::error_code ignored;
    bool gone = false;
    if (fs::is_regular_file(fs::symlink_status(path, ignored))) {
      const auto written = fs::last_write_time(path, ignored);
      if (!ignored && now - written >= kStaleReplacementAge) gone = fs::remove(path, ignored);
    }
    name = gone ? names->erase(name) : std::next(name);
  }
}

}  // namespace talvenor::platform
