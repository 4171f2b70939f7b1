// The standard streams on Windows: a console written in UTF-16 with its
// escape sequences switched on, and files and pipes written as bytes.

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/console_streams.h"
#include "platform/console_writer.h"
#include "platform/platform_internal.h"
#include "platform/windows_internal.h"

namespace talvenor::platform {

namespace {

// The length of the n bytes at `data` without a UTF-8 character cut off
// at their end; all n when that would leave none.
std::size_t wholeCharacters(const char* data, std::size_t n) {
  for (std::size_t back = 1; back <= 3 && back < n; ++back) {
    const auto c = static_cast<unsigned char>(data[n - back]);
    if ((c & 0xC0) == 0x80) continue;
    const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return length > back ? n - back : n;
  }
  return n;
}

DWORD stdHandleOf(StandardStream stream) {
  return stream == StandardStream::kOut ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE;
}

// A console window, as opposed to a file or a pipe.
bool isConsole(HANDLE h) {
  DWORD mode = 0;
  return h != nullptr && h != INVALID_HANDLE_VALUE && ::GetConsoleMode(h, &mode) != 0;
}

// The colours and the cleared screen are escape sequences: a console that
// can be put into virtual-terminal processing shows them as a terminal
// does; an older one gets the plain text.
bool consoleTakesEscapes() {
  static const bool takes = [] {
    const HANDLE h = ::GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (h == nullptr || h == INVALID_HANDLE_VALUE || !::GetConsoleMode(h, &mode)) return false;
    if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0) return true;
    return ::SetConsoleMode(h, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
  }();
  return takes;
}

// The error of a write that took nothing but reported no error.
DWORD errorOfFailedWrite() {
  const DWORD error = ::GetLastError();
  return error != ERROR_SUCCESS ? error : ERROR_WRITE_FAULT;
}

// Writes all of `bytes`; ERROR_SUCCESS, or the error of the write that
// failed. A process without the stream has nowhere to write and no failure.
DWORD writeStream(DWORD which, std::string_view bytes) {
  const HANDLE h = ::GetStdHandle(which);
  if (h == nullptr || h == INVALID_HANDLE_VALUE || bytes.empty()) return ERROR_SUCCESS;
  if (isConsole(h)) {
    // A console is written in UTF-16, whatever code page it was left in:
    // the console's own text comes as UTF-8, and a stop line's file name
    // reads as it names the file (see widePath).
    const std::wstring wide = widePath(std::string(bytes));
    const wchar_t* data = wide.data();
    DWORD left = static_cast<DWORD>(wide.size());
    while (left > 0) {
      DWORD put = 0;
      if (!::WriteConsoleW(h, data, left, &put, nullptr) || put == 0) return errorOfFailedWrite();
      data += put;
      left -= put;
    }
    return ERROR_SUCCESS;
  }
  const char* data = bytes.data();
  std::size_t n = bytes.size();
  while (n > 0) {
    DWORD put = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(n, 1u << 30));
    if (!::WriteFile(h, data, want, &put, nullptr) || put == 0) return errorOfFailedWrite();
    data += put;
    n -= put;
  }
  return ERROR_SUCCESS;
}

}  // namespace

bool stdoutIsTerminal() { return consoleTakesEscapes(); }

// NUL is one character device among others (a serial port, a printer)
// that nothing here tells apart: its screens are written as to any.
bool stdoutIsNullDevice() { return false; }

bool terminalTakesUtf8() { return true; }

bool consoleIsRegularFile(StandardStream stream) {
  const HANDLE h = ::GetStdHandle(stdHandleOf(stream));
  return h != nullptr && h != INVALID_HANDLE_VALUE && ::GetFileType(h) == FILE_TYPE_DISK;
}

void writeConsoleDirect(StandardStream stream, std::string_view bytes) {
  (void)writeStream(stdHandleOf(stream), bytes);
}

// Two handles of one pipe or console cannot be told from two of two
// places here: the streams keep one writer, and their order, as before.
bool consoleStreamsShareAPlace() { return true; }

// A console or a pipe tells no room here: the writer's pieces keep their
// size.
std::size_t consoleRoom(StandardStream) { return 0; }

std::size_t writeConsoleSome(StandardStream stream, const char* data, std::size_t n) {
  const HANDLE h = ::GetStdHandle(stdHandleOf(stream));
  // A process without the stream has nowhere to write: all of it is taken.
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return n;
  if (isConsole(h)) {
    // A console is written in UTF-16: no character is cut in two.
    n = wholeCharacters(data, n);
    return writeStream(stdHandleOf(stream), std::string_view(data, n)) == ERROR_SUCCESS ? n : 0;
  }
  DWORD put = 0;
  const DWORD want = static_cast<DWORD>(std::min<std::size_t>(n, 1u << 30));
  return ::WriteFile(h, data, want, &put, nullptr) ? put : 0;
}

void writeStdoutOrFail(std::string_view bytes) {
  if (const DWORD error = writeStream(STD_OUTPUT_HANDLE, bytes)) {
    failWithError("write", "standard output", error);
  }
}

std::string readStdinUpTo(std::size_t limit) {
  std::string bytes;
  const HANDLE h = ::GetStdHandle(STD_INPUT_HANDLE);
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return bytes;
  char buffer[64 * 1024];
  while (bytes.size() <= limit) {
    const DWORD want = static_cast<DWORD>(std::min(sizeof buffer, limit + 1 - bytes.size()));
    DWORD got = 0;
    if (!::ReadFile(h, buffer, want, &got, nullptr)) {
      const DWORD error = ::GetLastError();
      // The writer of a pipe has closed its end: the input is complete.
      if (error == ERROR_BROKEN_PIPE) break;
      failWithError("read", "standard input", error);
    }
    if (got == 0) break;
    bytes.append(buffer, got);
  }
  return bytes;
}

}  // namespace talvenor::platform
