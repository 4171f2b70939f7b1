// The console writer every system shares: the console's bytes go out
// through a thread of their own, so that a console that takes none never
// holds a run.

#include "platform/console_writer.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <iterator>
#include <list>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/console_streams.h"
#include "platform/platform_internal.h"
#include "platform/test_seams.h"

namespace talvenor::platform {

namespace {

// Whether a console stream is a regular file, looked at once: a run's
// console streams stay what they were when it began.
bool streamIsRegularFile(StandardStream stream) {
  static const bool regular[] = {false, consoleIsRegularFile(StandardStream::kOut),
                                 consoleIsRegularFile(StandardStream::kErr)};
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
  static ConsoleWriter& of(StandardStream stream) {
    static auto* out = new ConsoleWriter;
    static auto* err = consoleStreamsShareAPlace() ? out : new ConsoleWriter;
    return stream == StandardStream::kErr ? *err : *out;
  }

  // At the process's end: what was kept goes out if the console takes bytes
  // again within the console wait, one wait for both writers.
  static void drainAll() {
    const auto start = Clock::now();
    ConsoleWriter& out = of(StandardStream::kOut);
    ConsoleWriter& err = of(StandardStream::kErr);
    if (const std::size_t leftOut = out.takeLeftOut(); leftOut > 0) {
      const std::string note = "talvenor: warning: the console took no bytes for " +
                               secondsText(consoleWaitSeconds()) +
                               ", so the run went on without it and left out " +
                               std::to_string(leftOut) + " bytes of its screens\n";
      if (streamIsRegularFile(StandardStream::kErr)) {
        writeConsoleDirect(StandardStream::kErr, note);
      } else {
        err.write(StandardStream::kErr, std::string_view(note));
      }
    }
    out.drainFrom(start);
    if (&err != &out) err.drainFrom(start);
  }

  void write(StandardStream stream, std::string_view bytes) {
    if (bytes.empty()) return;
    std::string copy(bytes);
    write(stream, copy);
  }

  // Takes the bytes of `block` over and leaves it empty, with the room of
  // a block written earlier where there is one.
  void write(StandardStream stream, std::string& block) {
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
      if (oldest->stream == StandardStream::kErr) {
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

 private:
  using Clock = std::chrono::steady_clock;
  struct Piece {
    StandardStream stream;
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

  // The wait, read once: a run's console wait stays what it was when it
  // began.
  static Clock::duration wait() {
    static const auto seconds = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(consoleWaitSeconds()));
    return seconds;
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
};

void writeConsole(StandardStream stream, std::string_view bytes) {
  if (streamIsRegularFile(stream)) {
    writeConsoleDirect(stream, bytes);
  } else {
    ConsoleWriter::of(stream).write(stream, bytes);
  }
}

void writeConsoleBlock(StandardStream stream, std::string& block) {
  if (streamIsRegularFile(stream)) {
    writeConsoleDirect(stream, block);
    block.clear();
  } else {
    ConsoleWriter::of(stream).write(stream, block);
  }
}

}  // namespace

void writeStdout(std::string_view bytes) { writeConsole(StandardStream::kOut, bytes); }
void writeStderr(std::string_view bytes) { writeConsole(StandardStream::kErr, bytes); }
void writeStdoutBlock(std::string& block) { writeConsoleBlock(StandardStream::kOut, block); }

}  // namespace talvenor::platform
