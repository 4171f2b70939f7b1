#include "scan/minutes_capture.h"

#include "platform/platform.h"
#include "textio/input_channel.h"
#include "textio/output_channel.h"
#include "textio/text_ops.h"

namespace talvenor {

void MinutesCapture::capture(const std::string& line, CallerRecord& call) {
  // 1. The minutes text: columns 21 to 23 of the line as read.
  const std::string minutesText = text::trimTrailing(text::charsAt(line, 21, 3));

  // 2 to 4. The first capture of a run makes the whole round trip through
  // the ti file: it replaces a leftover ti file, removes it, and proves the
  // directory writable. The value depends on the minutes text alone, so
  // every later capture reads the very bytes the file would hold (the text,
  // then CR LF) through the same writer and the same number reader, from
  // memory: a log of many calls would otherwise spend most of its run
  // creating and deleting the ti file.
  const float minutes =
      fileRoundTripDone_ ? readBackFromMemory(minutesText, tiFile_) : readBackFromFile(minutesText);

  // 5. The minutes of the call.
  call.minutes = minutes;
}

float MinutesCapture::readBackFromFile(const std::string& minutesText) {
  OutputChannel out = OutputChannel::openForWriting(tiFile_);
  out.writeText(minutesText);
  out.endLine();
  out.close();

  InputChannel in = InputChannel::openForReading(tiFile_);
  const float minutes = in.readNumberField();
  in.close();

  platform::removeFile(tiFile_);
  fileRoundTripDone_ = true;
  return minutes;
}

float MinutesCapture::readBackFromMemory(const std::string& minutesText, const std::string& name) {
  std::string bytes;
  OutputChannel out = OutputChannel::toMemory(&bytes);
  out.writeText(minutesText);
  out.endLine();
  out.close();

  InputChannel in = InputChannel::fromBytes(std::move(bytes), name);
  return in.readNumberField();
}

}  // namespace talvenor
