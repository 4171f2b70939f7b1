#include "board/console.h"

#include <cstring>

#include "board/ansi_colour.h"
#include "textio/caller_bytes.h"
#include "textio/cp437.h"
#include "textio/text_ops.h"

namespace talvenor {
namespace {

bool namesUtf8(std::string_view value) {
  const std::string lower = text::lowerCase(value);
  return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
}

// Caller-log text as a terminal shows it: no byte of it acts as a control.
std::string shownOnTerminal(std::string_view text, bool utf8) {
  std::string shown;
  shown.reserve(text.size());
  if (utf8) {
    appendCp437AsUtf8(shown, text);
    return shown;
  }
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    shown += byte >= 32 && byte < 127 ? c : '?';
  }
  return shown;
}

}  // namespace

ConsoleStream ConsoleStream::forStandardOutput(
    bool terminal, const std::function<std::string(const char*)>& environment) {
  if (!terminal) return {};
  ConsoleStream stream = fullTerminal();
  if (!environment("NO_COLOR").empty()) stream.colour = false;
  if (environment("TERM") == "dumb") stream.colour = stream.cursor = false;
  stream.utf8 = false;
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const std::string locale = environment(name);
    if (locale.empty()) continue;
    stream.utf8 = namesUtf8(locale);
    break;
  }
  return stream;
}

Console::Console(bool terminal, Output output)
    : Console(terminal ? ConsoleStream::fullTerminal() : ConsoleStream{}, std::move(output)) {}

Console::Console(ConsoleStream stream, Output output)
    : stream_(stream), output_(std::move(output)) {}

Console::~Console() { finish(); }

void Console::emit(std::string_view bytes) {
  if (stream_.discarded) return;
  held_.append(bytes);
  if (held_.size() >= kHoldLimit) flush();
}

void Console::flush() {
  if (!held_.empty()) {
    if (blockOutput_) {
      blockOutput_(held_);
    } else {
      output_(held_);
    }
    held_.clear();
  }
  screenStart_ = 0;
}

void Console::finish() {
  if (colourChanged_) {
    emit("\x1b[39m");
    colourChanged_ = false;
  }
  flush();
}

void Console::writeText(std::string_view text) {
  if (stream_.terminal) {
    // Every byte is one glyph there, a line feed too.
    emit(shownOnTerminal(text, stream_.utf8));
    column_ += text.size();
    return;
  }
  // To a file or a pipe, which a later `cat` puts on a terminal, a caller's
  // bytes are shown as the bulletin shows them (an LF among them too).
  text::appendCallerBytes(held_, text);
  if (held_.size() >= kHoldLimit) flush();
  column_ += text.size();
}

void Console::writePlainLines(std::string_view title, std::string_view text) {
  // Appended piece by piece: the held output keeps its room between
  // flushes, so none of these allocates.
  held_.append(title);
  held_.append("\n\n", 2);
  text::appendCallerBytes(held_, text);
  held_ += '\n';
  column_ = 0;
  if (held_.size() >= kHoldLimit) flush();
}

void Console::showPhaseOnTerminal(std::string_view title, Colour colour) {
  if (stream_.terminal) screenStart_ = held_.size();
  if (stream_.cursor) emit("\x1b[2J\x1b[10;1H");
  setColour(colour);
  writeLine(title);
}

void Console::emitColour(Colour colour) {
  emit("\x1b[" + std::to_string(ansiForeground(static_cast<int>(colour))) + "m");
  colourChanged_ = true;
}

void Console::writeLineOnTerminal(std::string_view text) {
  writeText(text);
  emit("\n");
  column_ = 0;
}

void Console::presentOnTerminal() {
  // Screens not drawn before the newest one would be replaced unseen.
  held_.erase(0, screenStart_);
  screenStart_ = 0;
  const auto now = ticks_();
  if (drawnAt_ && now - *drawnAt_ < kScreenInterval) return;
  flush();
  drawnAt_ = now;
  offersSinceTick_ = 0;
}

void Console::writeThenNextZone(std::string_view text) {
  if (stream_.discarded) return;
  writeText(text);
  writeText(std::string(14 - column_ % 14, ' '));
}

}  // namespace talvenor
