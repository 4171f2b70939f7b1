#include "board/console.h"

#include <array>

namespace talvenor {
namespace {

// Each PC palette colour, in palette order, as its ANSI foreground code.
constexpr std::array<int, 16> kAnsiForeground = {30, 34, 32, 36, 31, 35, 33, 37,
                                                 90, 94, 92, 96, 91, 95, 93, 97};

// Written to a file or a pipe, the many PROCESSING screens of a long log go
// out in pieces of this size rather than a write per line.
constexpr std::size_t kHoldLimit = 64 * 1024;

}  // namespace

Console::Console(bool terminal, Output output) : terminal_(terminal), output_(std::move(output)) {}

Console::~Console() { finish(); }

void Console::emit(std::string_view bytes) {
  held_.append(bytes);
  if (held_.size() >= kHoldLimit) flush();
}

void Console::flush() {
  if (!held_.empty()) {
    output_(held_);
    held_.clear();
  }
}

void Console::finish() {
  if (colourChanged_) {
    emit("\x1b[39m");
    colourChanged_ = false;
  }
  flush();
}

void Console::writeText(std::string_view text) {
  emit(text);
  // A caller-log line may hold an LF, which starts a new line on its own.
  const auto lineEnd = text.rfind('\n');
  column_ = lineEnd == std::string_view::npos ? column_ + text.size() : text.size() - lineEnd - 1;
}

void Console::showPhase(std::string_view title, Colour colour) {
  if (terminal_) emit("\x1b[2J\x1b[10;1H");
  setColour(colour);
  writeLine(title);
}

void Console::setColour(Colour colour) {
  if (!terminal_) return;
  emit("\x1b[" + std::to_string(kAnsiForeground[static_cast<std::size_t>(colour)]) + "m");
  colourChanged_ = true;
}

void Console::writeLine(std::string_view text) {
  writeText(text);
  emit("\n");
  column_ = 0;
}

void Console::present() {
  if (terminal_) flush();
}

void Console::writeThenNextZone(std::string_view text) {
  writeText(text);
  writeText(std::string(14 - column_ % 14, ' '));
}

}  // namespace talvenor
