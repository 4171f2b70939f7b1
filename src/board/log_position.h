#pragma once

// MORVELT.POS: where in the caller log the call of the history's newest
// line stands. Two calls can give the same record line (a caller who
// redials in the same minute, a sysop's test calls), so the history alone
// cannot tell which of them it recorded; the place can. The file is
// replaced with the history, under the run lock, and holds the hash of the
// history it goes with: a history replaced without it (a run killed between
// the two, a sysop's own history) makes it stale, and the run then finds
// the call by its record line as before.
//
// Four lines, each ended by CR LF: the caller log as the configuration
// names it; the call's first byte and the byte after it (where the next
// call would start), in decimal, with a space between; the hash of the
// history, 16 hexadecimal digits; the call's record line.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace talvenor {

struct LogPosition {
  std::string callerLog;
  std::uint64_t firstByte = 0;
  std::uint64_t endByte = 0;
  std::uint64_t historyHash = 0;
  std::string recordLine;

  static constexpr const char* kFile = "MORVELT.POS";

  std::string bytes() const;
  // Nothing for bytes of any other form.
  static std::optional<LogPosition> fromBytes(std::string_view bytes);
  // The hash of a history's bytes (64-bit FNV-1a): a history changed by
  // hand or replaced by another run gives another.
  static std::uint64_t hashOf(std::string_view historyBytes);
};

}  // namespace talvenor
