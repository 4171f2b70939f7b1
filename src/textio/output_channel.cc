/*
 * Gathers print-form items and quoted-list records in one pending buffer and hands the bytes on to
 * a sink, which decides whether they land in a plain file, a replacement file or a caller's
 * string. The writers all go through put, which refuses a closed channel and passes the buffer on
 * once it reaches its limit. Columns are counted late: tabTo and nextZone bring the count up to
 * date first, and put does so before it drops the bytes. close finishes the sink, while destroying
 * or assigning over an open channel abandons it.
 */
#include "textio/output_channel.h"

#include <algorithm>
#include <utility>

#include "platform/file.h"
#include "platform/replacement.h"
#include "platform/run_failure.h"
#include "textio/number_text.h"

namespace talvenor {
namespace {

class PlainFileSink : public ByteSink {
 public:
  explicit PlainFileSink(platform::File file) : file_(std::move(file)) {}
  void write(std::string_view bytes) override { file_.writeAll(bytes.data(), bytes.size()); }
  void finish() override { file_.close(); }
  // Runs from a destructor and a noexcept assignment, so a RunFailure let out here would end the
  // program.
  void abandon(std::string_view pending) noexcept override {
    try {
      file_.writeAll(pending.data(), pending.size());
    } catch (const RunFailure&) {
      // The stop is already under way; what could be kept is kept.
    }
  }

 private:
  platform::File file_;
};

class ReplacementSink : public ByteSink {
 public:
  explicit ReplacementSink(const std::string& path) : replacement_(path) {}
  void write(std::string_view bytes) override {
    replacement_.file().writeAll(bytes.data(), bytes.size());
  }
  void finish() override { replacement_.commit(); }
  // Without commit the new bytes never take the old file's place, so the pending ones can be
  // dropped.
  void abandon(std::string_view) noexcept override {}

 private:
  platform::ReplacementFile replacement_;
};

class MemorySink : public ByteSink {
 public:
  explicit MemorySink(std::string* bytes) : bytes_(bytes) {}
  void write(std::string_view bytes) override { bytes_->append(bytes); }
  void finish() override {}
  void abandon(std::string_view pending) noexcept override { bytes_->append(pending); }

 private:
  // Not owned: the string must outlive the open channel, whose destructor still appends to it.
  std::string* bytes_;
};

// Files are written in large pieces (a history of thousands of callers, a
// bulletin of as many rows); a smaller record length never changes what is
// written, only how often.
constexpr std::size_t kMinimumWrite = 64 * 1024;

}  // namespace

std::size_t appendPointOf(std::string_view bytes) {
  // With 129 bytes the search starts at index 1, so a mark in the very first byte is not seen.
  const std::size_t start = bytes.size() > 128 ? bytes.size() - 128 : 0;
  const std::size_t mark = bytes.find('\x1a', start);
  return mark == std::string_view::npos ? bytes.size() : mark;
}

OutputChannel::OutputChannel(std::unique_ptr<ByteSink> sink, std::string name,
                             std::size_t bufferSize)
    : sink_(std::move(sink)),
      name_(std::move(name)),
      bufferSize_(std::max<std::size_t>(bufferSize, 1)) {}

OutputChannel OutputChannel::openForWriting(const std::string& path, std::size_t bufferSize) {
  auto file = platform::File::open(path, platform::File::Mode::kCreateFresh);
  return OutputChannel(std::make_unique<PlainFileSink>(std::move(file)), path,
                       std::max(bufferSize, kMinimumWrite));
}

OutputChannel OutputChannel::openForReplacing(const std::string& path) {
  return OutputChannel(std::make_unique<ReplacementSink>(path), path, kMinimumWrite);
}

OutputChannel OutputChannel::toMemory(std::string* bytes) {
  return OutputChannel(std::make_unique<MemorySink>(bytes), "memory", kDefaultBuffer);
}

OutputChannel& OutputChannel::operator=(OutputChannel&& other) noexcept {
  if (this != &other) {
    if (sink_ != nullptr) sink_->abandon(pending_);
    sink_ = std::move(other.sink_);
    name_ = std::move(other.name_);
    pending_ = std::move(other.pending_);
    bufferSize_ = other.bufferSize_;
    column_ = other.column_;
    // The source's buffer was just moved out, and countColumns must not start past its end, where
    // substr throws.
    counted_ = std::exchange(other.counted_, 0);
  }
  return *this;
}

OutputChannel::~OutputChannel() {
  if (sink_ != nullptr) sink_->abandon(pending_);
}

void OutputChannel::requireOpen() const {
  if (sink_ == nullptr) throw RunFailure("cannot write " + shownName(name_) + ": it is not open");
}

void OutputChannel::put(std::string_view bytes) {
  requireOpen();
  pending_.append(bytes);
  if (pending_.size() >= bufferSize_) {
    // Must come before the clear: afterwards the bytes that make up the column are gone.
    countColumns();
    sink_->write(pending_);
    pending_.clear();
    counted_ = 0;
  }
}

// Takes only the bytes from counted_ on, so none counts twice: "ab\rcd" gives 2, and a later "e"
// makes it 3.
void OutputChannel::countColumns() {
  std::string_view fresh = std::string_view(pending_).substr(counted_);
  counted_ = pending_.size();
  const auto lastCr = fresh.rfind('\r');
  if (lastCr != std::string_view::npos) {
    column_ = 0;
    fresh.remove_prefix(lastCr + 1);
  }
  // Bytes of code 32 and above count; eight bits: after 255 it goes on at
  // 0.
  const auto counting = std::count_if(fresh.begin(), fresh.end(),
                                      [](char c) { return static_cast<unsigned char>(c) >= 32; });
  column_ = static_cast<std::uint8_t>(column_ + static_cast<std::size_t>(counting));
}

void OutputChannel::close() {
  if (sink_ == nullptr) return;
  // Taking the sink out first leaves the channel closed even if the write fails, so the destructor
  // does not write the same bytes again.
  auto sink = std::move(sink_);
  std::string pending = std::move(pending_);
  pending_.clear();
  counted_ = 0;
  try {
    if (!pending.empty()) sink->write(pending);
  } catch (...) {
    sink->abandon({});
    throw;
  }
  sink->finish();
}

void OutputChannel::writeText(std::string_view text) { put(text); }

void OutputChannel::writeNumber(float v) {
  put(v < 0.0f ? "-" : " ");
  put(numbers::numberText(v));
  put(" ");
}

// n counts from 1, t from 0. At column 6, n = 50 adds 49 - 6 = 43 spaces; at column 8, n = 8 gives
// t = 7, already passed, so a new line and 7 spaces follow.
void OutputChannel::tabTo(int n) {
  countColumns();
  int t = n >= 1 ? n - 1 : 0;
  t %= 255;
  const int c = column_;
  if (t >= c) {
    put(std::string(static_cast<std::size_t>(t - c), ' '));
  } else {
    put("\r\n");
    put(std::string(static_cast<std::size_t>(t), ' '));
  }
}

// On a zone's first column a whole zone is skipped: column 14 adds 14 spaces, column 15 adds 13.
void OutputChannel::nextZone() {
  countColumns();
  put(std::string(static_cast<std::size_t>(14 - column_ % 14), ' '));
}

void OutputChannel::writeThreeDigit(float v) { put(numbers::threeDigitField(v)); }

void OutputChannel::endLine() { put("\r\n"); }

// The line is built whole and put once. Quotes inside a text are not escaped, and a number gets no
// space for its sign.
void OutputChannel::writeRecord(std::span<const RecordValue> values) {
  std::string line;
  bool first = true;
  for (const RecordValue& value : values) {
    if (!first) line += ',';
    first = false;
    if (const auto* text = std::get_if<std::string_view>(&value)) {
      line.append("\"").append(*text).append("\"");
    } else {
      const float number = std::get<float>(value);
      if (number < 0.0f) line += '-';
      line += numbers::numberText(number);
    }
  }
  line += "\r\n";
  put(line);
}

}  // namespace talvenor
