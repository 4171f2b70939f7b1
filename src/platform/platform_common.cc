// The parts of the platform layer that are the same on every system.

#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <map>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "platform/replacement_sweep.h"
#include "platform/run_failure.h"

namespace talvenor::platform {

bool copyFileReplacingOrWarn(const std::string& from, const std::string& to,
                             const WarningSink& warn, std::string_view consequence) {
  try {
    copyFileReplacing(from, to);
    return true;
  } catch (const ReplacementNotFlushed&) {
    throw;
  } catch (const RunFailure& failure) {
    warn(std::string(consequence) + ": " + failure.what());
    return false;
  }
}

namespace {

// A run is one thread, so the seam needs no locking.
struct FaultState {
  FaultPlan plan;
  std::array<long, kFileOperationKinds> counts{};
};

FaultState& faultState() {
  static FaultState state;
  return state;
}

std::size_t indexOf(FileOperation operation) { return static_cast<std::size_t>(operation); }

}  // namespace

void setFaultPlan(const FaultPlan& plan) {
  FaultState& state = faultState();
  state.plan = plan;
  state.counts.fill(0);
}

long fileOperationCount(FileOperation operation) { return faultState().counts[indexOf(operation)]; }

int plannedFault(FileOperation operation) {
  FaultState& state = faultState();
  const long count = ++state.counts[indexOf(operation)];
  const FaultPlan& plan = state.plan;
  return plan.operation == operation && plan.occurrence == count ? plan.error : 0;
}

bool fileExists(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) return false;
  std::error_code error;
  const auto status = std::filesystem::status(nativePath(path), error);
  // "No such file" (also a directory on the way that is a file) is a
  // status of its own; an error is a failure to look.
  if (error && status.type() != std::filesystem::file_type::not_found) {
    throw RunFailure("cannot examine " + pathAsLookedUp(path) + ": " + error.message());
  }
  return std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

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

std::string environmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

std::string pathAsLookedUp(const std::string& path) {
  std::error_code error;
  // Only a path below the current directory is looked up there: on Windows
  // \BBS\COUNT.DAT and C:COUNT.DAT are not, though neither is absolute.
  const std::filesystem::path native = nativePath(path);
  if (path.empty() || native.has_root_directory() || native.has_root_name()) return shownName(path);
  const std::filesystem::path directory = std::filesystem::current_path(error);
  if (error) return shownName(path);
  // As bytes: the name itself elsewhere, UTF-8 on Windows.
  const std::u8string name = directory.u8string();
  return shownName(path) + " in " + shownName(std::string(name.begin(), name.end()));
}

ProcessLock ProcessLock::acquire(const std::string& path, double timeoutSeconds) {
  File file = File::open(path, File::Mode::kReadWriteCreate);
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
  while (!file.tryLockForRun()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      const long tenths = std::lround(timeoutSeconds * 10);
      std::string waited = std::to_string(tenths / 10);
      if (tenths % 10 != 0) waited += "." + std::to_string(tenths % 10);
      throw RunFailure("cannot lock " + shownName(path) + ": held by another run for " + waited +
                       " seconds");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return ProcessLock(std::move(file));
}

std::optional<ProcessLock> ProcessLock::tryAcquire(const std::string& path) {
  File file = File::open(path, File::Mode::kReadWriteCreate);
  if (!file.tryLockForRun()) return std::nullopt;
  return ProcessLock(std::move(file));
}

File File::openForExclusiveUse(const std::string& path, Mode mode) {
  File file = open(path, mode);
  if (!file.tryLockExclusive()) {
    throw RunFailure("cannot open " + shownName(path) + ": it is in use by another process");
  }
  return file;
}

std::string File::readToEnd(std::size_t piece) {
  std::string bytes;
  std::vector<char> buffer(piece);
  for (std::size_t n; (n = read(buffer.data(), buffer.size())) > 0;) bytes.append(buffer.data(), n);
  return bytes;
}

void copyFileReplacing(const std::string& from, const std::string& to) {
  File source = File::open(from, File::Mode::kReadOwn);
  ReplacementFile replacement(to);
  char buffer[64 * 1024];
  for (std::size_t n; (n = source.read(buffer, sizeof buffer)) > 0;) {
    replacement.file().writeAll(buffer, n);
  }
  // Closed before the replacement: Windows replaces no file that is still
  // open, the source included.
  source.close();
  replacement.commit();
}

}  // namespace talvenor::platform
