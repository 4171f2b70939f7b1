// The parts of the platform layer that are the same on every system.

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/console_writer.h"
#include "platform/platform.h"
#include "platform/platform_internal.h"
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

void failOperation(const char* operation, const std::string& shown, const std::string& reason) {
  throw RunFailure(std::string("cannot ") + operation + " " + shown + ": " + reason);
}

void failWithErrno(const char* operation, const std::string& shown, int error) {
  failOperation(operation, shown, std::strerror(error));
}

void failMissing(const std::string& path, const std::string& reason) {
  throw MissingFile("cannot open " + pathAsLookedUp(path) + ": " + reason);
}

void failNotRegular(const char* operation, const std::string& path, const char* kind) {
  failOperation(operation, shownName(path), std::string("it is ") + kind + ", not a regular file");
}

void failLinkNotFollowed(const std::string& path) {
  throw RunFailure("cannot open " + shownName(path) +
                   ": it is a symbolic link, which is not followed here");
}

void checkOpenableName(const std::string& path) {
  if (path.empty()) throw RunFailure("cannot open a file with an empty name");
  if (path.find('\0') != std::string::npos) {
    throw RunFailure("cannot open " + shownName(path) + ": the name holds a NUL byte");
  }
}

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

ProcessLock ProcessLock::acquire(const std::string& path, double timeoutSeconds,
                                 const WarningSink& warn) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
  bool warned = false;
  for (;;) {
    if (std::optional<ProcessLock> lock = tryTake(path, warn, warned)) return std::move(*lock);
    if (std::chrono::steady_clock::now() >= deadline) {
      const long tenths = std::lround(timeoutSeconds * 10);
      std::string waited = std::to_string(tenths / 10);
      if (tenths % 10 != 0) waited += "." + std::to_string(tenths % 10);
      throw RunFailure("cannot lock " + shownName(path) + ": held by another run for " + waited +
                       " seconds");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

std::optional<ProcessLock> ProcessLock::tryAcquire(const std::string& path,
                                                   const WarningSink& warn) {
  bool warned = false;
  return tryTake(path, warn, warned);
}

bool ProcessLock::heldElsewhere(const std::string& path) {
  File file;
  try {
    file = File::open(path, File::Mode::kRead);
  } catch (const MissingFile&) {
    return false;
  }
  return file.runLockHeldElsewhere();
}

File::File(File&& other) noexcept : handle_(other.handle_), path_(std::move(other.path_)) {
  other.handle_ = -1;
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (isOpen()) closeHandleQuietly(handle_);
    handle_ = other.handle_;
    path_ = std::move(other.path_);
    other.handle_ = -1;
  }
  return *this;
}

File::~File() {
  if (isOpen()) closeHandleQuietly(handle_);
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

namespace {

// Whether a console stream is a regular file, looked at once: a run's
// console streams stay what they were when it began.
bool streamIsRegularFile(ConsoleStream stream) {
  static const bool regular[] = {false, consoleIsRegularFile(ConsoleStream::kOut),
                                 consoleIsRegularFile(ConsoleStream::kErr)};
  return regular[static_cast<int>(stream)];
}

// The console never holds a run hostage. A terminal stopped by Ctrl-S or a
// pipe nobody reads takes no bytes, and a run writing to it would wait
// with the run lock held, so that every other node's run waits too. The
// console's bytes go out through a thread of their own instead (the
// stream stays blocking: it is shared with the sysop's shell). A run
// waits for a slow console, so that files and pipes get every byte; once the
// console has taken nothing for the console wait, the run goes on without it,
// keeping what it writes up to a bound and leaving out the oldest screens
// beyond it, and at its end waits as long again for the console to take what
// was kept.
class ConsoleWriter {
 public:
  // The writer of a stream's place. Standard output and standard error
  // have a writer each when they lead to different places, so that a stop
  // or a warning never waits behind screens that a stalled standard output
  // does not take; one writer keeps their order where they share a place.
  // Never destroyed: a thread may still be in a write when the process
  // ends.
  static ConsoleWriter& of(ConsoleStream stream) {
    static auto* out = new ConsoleWriter;
    static auto* err = consoleStreamsShareAPlace() ? out : new ConsoleWriter;
    return stream == ConsoleStream::kErr ? *err : *out;
  }

  // At the process's end: what was kept goes out if the console takes bytes
  // again within the console wait, one wait for both writers.
  static void drainAll() {
    const auto start = Clock::now();
    ConsoleWriter& out = of(ConsoleStream::kOut);
    ConsoleWriter& err = of(ConsoleStream::kErr);
    if (const std::size_t leftOut = out.takeLeftOut(); leftOut > 0) {
      const std::string note = "talvenor: warning: the console took no bytes for " +
                               out.secondsText() + ", so the run went on without it and left out " +
                               std::to_string(leftOut) + " bytes of its screens\n";
      if (streamIsRegularFile(ConsoleStream::kErr)) {
        writeConsoleDirect(ConsoleStream::kErr, note);
      } else {
        err.write(ConsoleStream::kErr, std::string_view(note));
      }
    }
    out.drainFrom(start);
    if (&err != &out) err.drainFrom(start);
  }

  void write(ConsoleStream stream, std::string_view bytes) {
    if (bytes.empty()) return;
    std::string copy(bytes);
    write(stream, copy);
  }

  // Takes the bytes of `block` over and leaves it empty, with the room of
  // a block written earlier where there is one.
  void write(ConsoleStream stream, std::string& block) {
    if (block.empty()) return;
    const std::size_t size = block.size();
    std::unique_lock<std::mutex> lock(mutex_);
    if (!started_) start();
    if (pieces_.empty()) lastProgress_ = Clock::now();
    while (!stalled_ && queued_ >= kQueueBytes) {
      const auto deadline = lastProgress_ + wait();
      if (Clock::now() >= deadline) {
        stalled_ = true;
        break;
      }
      changed_.wait_until(lock, deadline);
    }
    pieces_.push_back({stream, std::move(block), 0});
    queued_ += size;
    block.clear();
    if (!spare_.empty()) {
      block.swap(spare_.back());
      spare_.pop_back();
    }
    // The oldest screens not yet begun go first; the piece being written
    // stays, and so do the error stream's lines (stops and warnings).
    for (auto oldest = std::next(pieces_.begin());
         stalled_ && queued_ > kKeptBytes && oldest != pieces_.end();) {
      if (oldest->stream == ConsoleStream::kErr) {
        ++oldest;
        continue;
      }
      queued_ -= oldest->bytes.size();
      leftOut_ += oldest->bytes.size();
      oldest = pieces_.erase(oldest);
    }
    // The writer waits only for an empty queue: while it writes, a piece
    // added needs no wake-up.
    if (writerIdle_) changed_.notify_all();
  }

  std::size_t takeLeftOut() {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::exchange(leftOut_, 0);
  }

  // The console gets the console wait once more, from `start` on.
  void drainFrom(std::chrono::steady_clock::time_point start) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!pieces_.empty()) {
      const auto deadline = std::max(lastProgress_, start) + wait();
      if (Clock::now() >= deadline) return;
      changed_.wait_until(lock, deadline);
    }
  }

  void setWait(double seconds) {
    std::lock_guard<std::mutex> lock(mutex_);
    waitSeconds_ = seconds;
  }

 private:
  using Clock = std::chrono::steady_clock;
  struct Piece {
    ConsoleStream stream;
    std::string bytes;
    std::size_t done;
  };
  // What a run hands the console before it waits for it (a slow reader
  // still gets every byte), and what it keeps once the console has stalled.
  static constexpr std::size_t kQueueBytes = 64 * 1024;
  static constexpr std::size_t kKeptBytes = 1024 * 1024;
  // One write's size, so that a console taking bytes slowly is seen to,
  // unless the stream tells that it takes more at once (a pipe with room).
  static constexpr std::size_t kWritePiece = 4096;
  // Blocks written kept for their room, so that a writer of blocks does
  // not allocate each anew.
  static constexpr std::size_t kSpareBlocks = 2;

  Clock::duration wait() const {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(waitSeconds_));
  }
  std::string secondsText() const {
    const long tenths = std::lround(waitSeconds_ * 10);
    std::string text = std::to_string(tenths / 10);
    if (tenths % 10 != 0) text += "." + std::to_string(tenths % 10);
    return text + " seconds";
  }

  void start() {
    started_ = true;
    std::thread([this] { run(); }).detach();
    static std::once_flag drainAtExit;
    std::call_once(drainAtExit, [] { std::atexit([] { drainAll(); }); });
  }

  void run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      writerIdle_ = true;
      changed_.wait(lock, [this] { return !pieces_.empty(); });
      writerIdle_ = false;
      Piece& piece = pieces_.front();
      const std::size_t left = piece.bytes.size() - piece.done;
      const char* data = piece.bytes.data() + piece.done;
      lock.unlock();
      const std::size_t n = std::min(left, std::max(kWritePiece, consoleRoom(piece.stream)));
      const std::size_t put = writeConsoleSome(piece.stream, data, n);
      lock.lock();
      // A stream that takes nothing (a closed pipe, a full disk) is not the
      // run's failure: the piece goes unwritten, as it would unbuffered.
      const std::size_t taken = put > 0 ? put : piece.bytes.size() - piece.done;
      piece.done += taken;
      queued_ -= taken;
      if (put > 0) {
        lastProgress_ = Clock::now();
        stalled_ = false;
      }
      if (piece.done == piece.bytes.size()) {
        if (spare_.size() < kSpareBlocks && piece.bytes.capacity() >= kWritePiece) {
          piece.bytes.clear();
          spare_.push_back(std::move(piece.bytes));
        }
        pieces_.pop_front();
      }
      changed_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::list<Piece> pieces_;
  std::vector<std::string> spare_;
  bool writerIdle_ = false;
  std::size_t queued_ = 0;
  std::size_t leftOut_ = 0;
  bool started_ = false;
  bool stalled_ = false;
  Clock::time_point lastProgress_ = Clock::now();
  double waitSeconds_ = kConsoleWaitSeconds;
};

void writeConsole(ConsoleStream stream, std::string_view bytes) {
  if (streamIsRegularFile(stream)) {
    writeConsoleDirect(stream, bytes);
  } else {
    ConsoleWriter::of(stream).write(stream, bytes);
  }
}

void writeConsoleBlock(ConsoleStream stream, std::string& block) {
  if (streamIsRegularFile(stream)) {
    writeConsoleDirect(stream, block);
    block.clear();
  } else {
    ConsoleWriter::of(stream).write(stream, block);
  }
}

}  // namespace

void setConsoleWait(double seconds) {
  ConsoleWriter::of(ConsoleStream::kOut).setWait(seconds);
  ConsoleWriter::of(ConsoleStream::kErr).setWait(seconds);
}

void writeStdout(std::string_view bytes) { writeConsole(ConsoleStream::kOut, bytes); }
void writeStderr(std::string_view bytes) { writeConsole(ConsoleStream::kErr, bytes); }
void writeStdoutBlock(std::string& block) { writeConsoleBlock(ConsoleStream::kOut, block); }

}  // namespace talvenor::platform
