#include "scan/minutes_capture.h"

#include <algorithm>

#include "platform/run_failure.h"
#include "textio/input_channel.h"
#include "textio/number_text.h"
#include "textio/output_channel.h"
#include "textio/text_ops.h"

namespace talvenor {
namespace {

// The value of a text of spaces and then one to three digits, as the
// number reader gives it; nothing for any other text.
std::optional<float> plainWholeNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  if (i == text.size()) return std::nullopt;
  int value = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return static_cast<float>(value);
}

}  // namespace

std::optional<std::string> MinutesCapture::capture(std::string_view line, CallerRecord& call) {
  // The minutes text: columns 21 to 23 of the line as read, fewer where
  // the line ends before.
  const std::string_view minutesText =
      text::in_place::trimTrailing(line.size() < 21 ? std::string_view() : line.substr(20, 3));

  // The first capture of a run reads the text back by the channel's own
  // rules, and clears the ti file's name as a run that wrote the file
  // would. The value depends on the minutes text alone, so every later
  // capture takes the plain whole number straight away.
  if (firstReadBackDone_) {
    // Nearly every minutes text is a few digits after spaces, which the
    // number reader gives as their whole number.
    if (const std::optional<float> whole = plainWholeNumber(minutesText)) {
      call.minutes = *whole;
      return std::nullopt;
    }
  }
  const ReadBack back =
      firstReadBackDone_ ? readBackFromMemory(minutesText) : readBackFirst(minutesText);
  // The read-back's own words name the work file and the number reader's
  // rules; the sysop needs the line's columns.
  if (back.noNumber) {
    return "the minutes \"" + std::string(minutesText) + "\" in columns 21 to 23 are not a number";
  }

  call.minutes = back.value;
  return std::nullopt;
}

MinutesCapture::ReadBack MinutesCapture::readBackFirst(std::string_view minutesText) {
  std::string line;
  OutputChannel out = OutputChannel::toMemory(&line);
  out.writeText(minutesText);
  out.endLine();
  out.close();
  if (record_ != nullptr) record_->hold(StopRecord::File::kTi, line);
  InputChannel in = InputChannel::fromBytes(std::move(line), "the minutes");
  ReadBack back;
  try {
    back.value = in.readNumberField();
  } catch (const RunFailure&) {
    tiFileLeft_ = true;
    back.noNumber = true;
    return back;
  }
  if (record_ != nullptr) record_->drop(StopRecord::File::kTi);
  firstReadBackDone_ = true;
  return back;
}

MinutesCapture::ReadBack MinutesCapture::readBackFromMemory(std::string_view minutesText) const {
  ReadBack back;
  const bool plain = std::none_of(minutesText.begin(), minutesText.end(),
                                  [](char c) { return static_cast<unsigned char>(c) < 32; });
  if (plain) {
    // Without control bytes the field is simply the bytes after the
    // leading spaces up to a space, a comma or the CR of the line end.
    const std::string_view lead = text::in_place::trimLeading(minutesText);
    const std::string_view raw = lead.substr(0, lead.find_first_of(" ,"));
    const numbers::ParsedNumber parsed = numbers::parseNumberField(raw);
    back.value = parsed.value;
    back.noNumber = parsed.error != numbers::ParseError::kNone;
    return back;
  }
  // A control byte in the text (a TAB, an LF, a CR): the channel's own
  // rules, over the bytes in memory.
  std::string bytes;
  OutputChannel out = OutputChannel::toMemory(&bytes);
  out.writeText(minutesText);
  out.endLine();
  out.close();
  InputChannel in = InputChannel::fromBytes(std::move(bytes), "the minutes");
  try {
    back.value = in.readNumberField();
  } catch (const RunFailure&) {
    back.noNumber = true;
  }
  return back;
}

void MinutesCapture::removeLeftTiFile() {
  if (!tiFileLeft_) return;
  if (record_ != nullptr) record_->drop(StopRecord::File::kTi);
  tiFileLeft_ = false;
}

}  // namespace talvenor
