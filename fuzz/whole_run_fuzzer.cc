// A whole run, then a second one, in a scratch directory whose files the
// input gives, cut at "~~~~": the caller log, MORVELT.TMP, count.dat, and
// the configuration from the caller count on (the first three values are
// fixed, so that no input names a file outside the scratch directory). A
// missing section means a missing file (the configuration tail defaults to
// a caller count of 10). The first byte of a fifth section chooses the
// console: a terminal, colour, cursor moves and UTF-8 by its four low bits.
// Three bytes of a sixth make one file operation of the first run fail:
// its kind, its occurrence (0 for none) and the error. A run may stop; it
// must not crash, hang or leave the process in a state the next run trips
// over. Whatever the caller log holds, a terminal gets no control but the
// console's own sequences, and the bulletin no control byte but its line
// ends and its separators.

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "board/console.h"
#include "fault_plan.h"
#include "fuzz_support.h"
#include "platform/clock.h"
#include "run/run_driver.h"

namespace {

// The driver turns any exception into a stop line, so a fault of ours
// (an index out of range in the library, memory run out) would read as an
// ordinary stop. Those begin in the library's words; ours begin with the
// place or the operation, and may quote caller text only after it.
void abortOnFault(const std::string& line) {
  for (const std::string_view libraryWords :
       {"basic_string", "vector", "array", "deque", "map::", "unordered_map", "string_view",
        "std::", "bad", "sto", "out of memory"}) {
    if (line.rfind(libraryWords, 0) == 0) std::abort();
  }
}

// The console's own sequences: clear, cursor to row 10, a colour.
std::size_t ownSequenceAt(std::string_view screen, std::size_t at) {
  for (std::string_view own : {"\x1b[2J", "\x1b[10;1H", "\x1b[39m"}) {
    if (screen.substr(at, own.size()) == own) return own.size();
  }
  const std::string_view rest = screen.substr(at);
  if (rest.size() >= 5 && rest.substr(0, 2) == "\x1b[" && rest[4] == 'm' &&
      (rest[2] == '3' || rest[2] == '9') && rest[3] >= '0' && rest[3] <= '7') {
    return 5;
  }
  return 0;
}

// What a terminal received: line feeds and the console's sequences are the
// only controls; in UTF-8, whole characters and no C1 control; elsewhere
// ASCII only.
void checkScreen(std::string_view screen, bool utf8) {
  for (std::size_t at = 0; at < screen.size();) {
    const auto byte = static_cast<unsigned char>(screen[at]);
    if (byte == '\n' || (byte >= 32 && byte < 127)) {
      ++at;
    } else if (byte == 0x1b) {
      const std::size_t length = ownSequenceAt(screen, at);
      if (length == 0) std::abort();
      at += length;
    } else if (!utf8 || byte < 0xC2) {
      std::abort();
    } else {
      const std::size_t length = byte < 0xE0 ? 2 : 3;
      if (at + length > screen.size()) std::abort();
      for (std::size_t i = 1; i < length; ++i) {
        if ((static_cast<unsigned char>(screen[at + i]) & 0xC0) != 0x80) std::abort();
      }
      if (byte == 0xC2 && static_cast<unsigned char>(screen[at + 1]) < 0xA0) std::abort();
      at += length;
    }
  }
}

// The published bulletin: separator lines hold byte 29; every other line
// holds no control byte at all.
void checkBulletin() {
  std::ifstream in("LASTCALL.BBS", std::ios::binary);
  if (!in) return;
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string separator = "@X0F" + std::string(77, '\x1d');
  std::size_t start = 0;
  while (start < bytes.size()) {
    const std::size_t end = bytes.find("\r\n", start);
    if (end == std::string::npos) std::abort();  // every line ends with CR LF
    const std::string_view line(bytes.data() + start, end - start);
    if (line != separator) {
      for (const char c : line) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 32 || byte == 127) std::abort();
      }
    }
    start = end + 2;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace talvenor;
  fuzz::scratchDir();
  fuzz::emptyScratchDir();
  const std::vector<std::string_view> parts =
      fuzz::sections(std::string_view(reinterpret_cast<const char*>(data), size));

  fuzz::writeScratchFile("CALLERS.LOG", parts[0]);
  if (parts.size() > 1) fuzz::writeScratchFile("MORVELT.TMP", parts[1]);
  if (parts.size() > 2) fuzz::writeScratchFile("count.dat", parts[2]);
  std::string config = "1\r\nCALLERS.LOG\r\nLASTCALL.BBS\r\n";
  config += parts.size() > 3 ? std::string(parts[3]) : std::string("10\r\n");
  fuzz::writeScratchFile("TALVENOR.CFG", config);
  ConsoleStream stream;
  if (parts.size() > 4 && !parts[4].empty()) {
    const auto bits = static_cast<unsigned char>(parts[4][0]);
    stream = {(bits & 1U) != 0, (bits & 2U) != 0, (bits & 4U) != 0, (bits & 8U) != 0};
  }

  platform::FaultPlan fault;
  if (parts.size() > 5 && parts[5].size() >= 3) {
    constexpr int kErrors[] = {ENOSPC, EIO, EACCES, EINTR};
    fault.operation = static_cast<platform::FileOperation>(static_cast<unsigned char>(parts[5][0]) %
                                                           platform::kFileOperationKinds);
    fault.occurrence = static_cast<unsigned char>(parts[5][1]);
    fault.error = kErrors[static_cast<unsigned char>(parts[5][2]) % 4];
  }

  platform::FixedClock clock({2026, 12, 22, 13, 5, 9, 50});
  for (int run = 0; run < 2; ++run) {
    platform::setFaultPlan(run == 0 ? fault : platform::FaultPlan{});
    std::string screen;
    {
      Console console(stream, [&screen](std::string_view bytes) { screen.append(bytes); });
      RunEnvironment environment{console, clock, [](const std::string&) {}, abortOnFault};
      runTalvenor("talvenor.cfg", environment);
    }
    if (stream.terminal) checkScreen(screen, stream.utf8);
    checkBulletin();
  }
  return 0;
}
