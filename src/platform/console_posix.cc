// The standard streams on POSIX systems: what they lead to, and the
// writes and reads the console writer and the viewer make on them.

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/console_streams.h"
#include "platform/console_writer.h"
#include "platform/platform_internal.h"

namespace talvenor::platform {

bool stdoutIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

bool stdoutIsNullDevice() {
  struct stat out {};
  struct stat null {};
  return ::fstat(STDOUT_FILENO, &out) == 0 && S_ISCHR(out.st_mode) &&
         ::stat("/dev/null", &null) == 0 && S_ISCHR(null.st_mode) && out.st_rdev == null.st_rdev;
}

bool terminalTakesUtf8() { return false; }

namespace {
// Writes all of `bytes`; 0, or the errno of the write that failed.
int writeStream(int fd, std::string_view bytes) {
  const char* data = bytes.data();
  std::size_t n = bytes.size();
  while (n > 0) {
    const ssize_t put = ::write(fd, data, n);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return errno;
    if (put == 0) return EIO;
    data += put;
    n -= static_cast<std::size_t>(put);
  }
  return 0;
}
}  // namespace

// A regular file always takes bytes (or fails): written directly, as
// before.
bool consoleIsRegularFile(StandardStream stream) {
  struct stat st {};
  return ::fstat(static_cast<int>(stream), &st) == 0 && S_ISREG(st.st_mode);
}

void writeConsoleDirect(StandardStream stream, std::string_view bytes) {
  (void)writeStream(static_cast<int>(stream), bytes);
}

bool consoleStreamsShareAPlace() {
  struct stat out {};
  struct stat err {};
  if (::fstat(STDOUT_FILENO, &out) != 0 || ::fstat(STDERR_FILENO, &err) != 0) return true;
  return out.st_dev == err.st_dev && out.st_ino == err.st_ino && out.st_rdev == err.st_rdev;
}

std::size_t consoleRoom(StandardStream stream) {
#if defined(F_GETPIPE_SZ) && defined(FIONREAD)
  const int fd = static_cast<int>(stream);
  const int capacity = ::fcntl(fd, F_GETPIPE_SZ);
  int queued = 0;
  if (capacity <= 0 || ::ioctl(fd, FIONREAD, &queued) != 0 || queued < 0) return 0;
  // The pipe keeps its bytes in pages, one of them maybe only begun:
  // counted whole, and one page more, the room is never overstated.
  constexpr int kPage = 4096;
  const int used = (queued + kPage - 1) / kPage * kPage + kPage;
  return capacity > used ? static_cast<std::size_t>(capacity - used) : 0;
#else
  (void)stream;
  return 0;
#endif
}

std::size_t writeConsoleSome(StandardStream stream, const char* data, std::size_t n) {
  for (;;) {
    const ssize_t put = ::write(static_cast<int>(stream), data, n);
    if (put < 0 && errno == EINTR) continue;
    return put > 0 ? static_cast<std::size_t>(put) : 0;
  }
}

void writeStdoutOrFail(std::string_view bytes) {
  if (const int error = writeStream(STDOUT_FILENO, bytes)) {
    failWithErrno("write", "standard output", error);
  }
}

std::string readStdinUpTo(std::size_t limit) {
  std::string bytes;
  char buffer[64 * 1024];
  while (bytes.size() <= limit) {
    const std::size_t left = limit + 1 - bytes.size();
    const std::size_t want = left < sizeof buffer ? left : sizeof buffer;
    const ssize_t got = ::read(STDIN_FILENO, buffer, want);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) failWithErrno("read", "standard input", errno);
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  return bytes;
}
}  // namespace talvenor::platform
