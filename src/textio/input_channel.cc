#include "textio/input_channel.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "platform/file.h"
#include "platform/run_failure.h"
#include "textio/number_text.h"
#include "textio/text_ops.h"

namespace talvenor {
namespace {

class FileSource : public ByteSource {
 public:
  explicit FileSource(platform::File file) : file_(std::move(file)) {}
  std::size_t fetch(char* buffer, std::size_t n) override { return file_.read(buffer, n); }
  void close() override { file_.close(); }

 private:
  platform::File file_;
};

class MemorySource : public ByteSource {
 public:
  explicit MemorySource(std::string bytes) : bytes_(std::move(bytes)) {}
  std::size_t fetch(char* buffer, std::size_t n) override {
    const std::size_t count = std::min(n, bytes_.size() - pos_);
    std::copy_n(bytes_.data() + pos_, count, buffer);
    pos_ += count;
    return count;
  }

 private:
  std::string bytes_;
  std::size_t pos_ = 0;
};

// The bytes of `inner` without a UTF-8 byte-order mark at their start; a
// UTF-16 mark stops the reading. The mark may arrive in pieces, so the
// first three bytes are gathered first.
class MarkSkippingSource : public ByteSource {
 public:
  MarkSkippingSource(std::unique_ptr<ByteSource> inner, const std::string& name)
      : inner_(std::move(inner)), name_(name) {}
  std::size_t fetch(char* buffer, std::size_t n) override {
    if (!started_) {
      started_ = true;
      char head[3];
      std::size_t got = 0;
      while (got < sizeof head) {
        const std::size_t piece = inner_->fetch(head + got, sizeof head - got);
        if (piece == 0) break;
        got += piece;
      }
      const std::string_view start(head, got);
      if (start.starts_with("\xFF\xFE") || start.starts_with("\xFE\xFF")) {
        throw RunFailure(linePlace(shownName(name_), 1),
                         "saved as Unicode (UTF-16); save it as ANSI or UTF-8");
      }
      if (start != "\xEF\xBB\xBF") held_.assign(head, got);
    }
    if (heldPos_ < held_.size()) {
      const std::size_t count = std::min(n, held_.size() - heldPos_);
      std::copy_n(held_.data() + heldPos_, count, buffer);
      heldPos_ += count;
      return count;
    }
    return inner_->fetch(buffer, n);
  }
  void close() override { inner_->close(); }

 private:
  std::unique_ptr<ByteSource> inner_;
  std::string name_;
  bool started_ = false;
  std::string held_;
  std::size_t heldPos_ = 0;
};

constexpr int kNul = 0;
constexpr int kLf = 10;
constexpr int kCr = 13;
constexpr int kSpace = 32;
constexpr int kQuote = 34;
constexpr int kComma = 44;

// Large files are fetched in large pieces; a smaller record length never
// changes what is read.
constexpr std::size_t kMinimumFetch = 64 * 1024;

// The bytes of `inner`, keeping the last `count` of them in `kept`.
class TailKeepingSource : public ByteSource {
 public:
  TailKeepingSource(std::unique_ptr<ByteSource> inner, std::size_t count,
                    std::shared_ptr<std::string> kept)
      : inner_(std::move(inner)), count_(count), kept_(std::move(kept)) {}
  std::size_t fetch(char* buffer, std::size_t n) override {
    const std::size_t got = inner_->fetch(buffer, n);
    if (got >= count_) {
      kept_->assign(buffer + (got - count_), count_);
    } else {
      kept_->append(buffer, got);
      if (kept_->size() > count_) kept_->erase(0, kept_->size() - count_);
    }
    return got;
  }
  void close() override { inner_->close(); }

 private:
  std::unique_ptr<ByteSource> inner_;
  std::size_t count_;
  std::shared_ptr<std::string> kept_;
};

}  // namespace

InputChannel::InputChannel(std::unique_ptr<ByteSource> source, std::string name,
                           std::size_t bufferSize)
    : source_(std::move(source)),
      name_(std::move(name)),
      buffer_(std::max<std::size_t>(bufferSize, 1)) {}

InputChannel InputChannel::openForReading(const std::string& path, std::size_t bufferSize) {
  platform::File file = platform::File::open(path, platform::File::Mode::kRead);
  return InputChannel(std::make_unique<FileSource>(std::move(file)), path,
                      std::max(bufferSize, kMinimumFetch));
}

InputChannel InputChannel::openHandWritten(const std::string& path) {
  InputChannel in = openForReading(path);
  in.skipByteOrderMark();
  in.setLfEndsLine();
  return in;
}

InputChannel InputChannel::openInputForReading(const std::string& path, std::size_t bufferSize) {
  platform::File file = platform::File::open(path, platform::File::Mode::kReadInput);
  return InputChannel(std::make_unique<FileSource>(std::move(file)), path,
                      std::max(bufferSize, kMinimumFetch));
}

InputChannel InputChannel::fromBytes(std::string bytes, std::string name, std::size_t bufferSize) {
  const std::size_t size = bufferSize == 0 ? bytes.size() : bufferSize;
  return InputChannel(std::make_unique<MemorySource>(std::move(bytes)), std::move(name), size);
}

InputChannel InputChannel::fromSource(std::unique_ptr<ByteSource> source, std::string name,
                                      std::size_t bufferSize) {
  return InputChannel(std::move(source), std::move(name), bufferSize);
}

void InputChannel::skipByteOrderMark() {
  requireOpen("read");
  // Once bytes have been fetched the start is gone; only a fresh channel
  // can drop its mark.
  if (length_ != 0 || ended_) return;
  source_ = std::make_unique<MarkSkippingSource>(std::move(source_), name_);
}

void InputChannel::keepLastBytes(std::size_t count) {
  requireOpen("read");
  if (length_ != 0 || ended_) return;
  lastBytes_ = std::make_shared<std::string>();
  source_ = std::make_unique<TailKeepingSource>(std::move(source_), count, lastBytes_);
}

std::string InputChannel::lastBytes() const { return lastBytes_ ? *lastBytes_ : std::string(); }

bool InputChannel::refill() {
  if (ended_) return false;
  if (aheadPos_ < ahead_.size()) {
    // What a look past bytes 26 fetched comes first; it fits, having been
    // fetched in a buffer's size.
    length_ = ahead_.size() - aheadPos_;
    std::copy_n(ahead_.data() + aheadPos_, length_, buffer_.data());
    ahead_.clear();
    aheadPos_ = 0;
  } else {
    length_ = source_->fetch(buffer_.data(), buffer_.size());
    fetched_ += length_;
  }
  pos_ = 0;
  endMarkRunKnown_ = false;
  if (length_ == 0) {
    ended_ = true;
    return false;
  }
  return true;
}

bool InputChannel::endMarkEndsData() {
  if (!ended_ && endMark_ == EndMark::kOnlyTrailing) {
    std::size_t run = pos_;
    while (run < length_ && buffer_[run] == kEndMarkByte) ++run;
    if (run < length_ || dataFollowsAhead()) {
      std::fill(buffer_.begin() + static_cast<std::ptrdiff_t>(pos_),
                buffer_.begin() + static_cast<std::ptrdiff_t>(run), '\0');
      // The run at the buffer's end may have been this one.
      endMarkRunKnown_ = false;
      return false;
    }
  }
  ended_ = true;
  return true;
}

bool InputChannel::dataFollowsAhead() {
  for (;;) {
    while (aheadPos_ < ahead_.size() && ahead_[aheadPos_] == kEndMarkByte) ++aheadPos_;
    if (aheadPos_ < ahead_.size()) return true;
    // A chunk of nothing but bytes 26 is dropped whole: the NULs already
    // standing for the run in the buffer read the same as more of them.
    ahead_.resize(buffer_.size());
    ahead_.resize(source_->fetch(ahead_.data(), ahead_.size()));
    fetched_ += ahead_.size();
    aheadPos_ = 0;
    if (ahead_.empty()) return false;
  }
}

void InputChannel::requireOpen(const char* operation) const {
  if (source_ == nullptr) {
    throw RunFailure(std::string("cannot ") + operation + " " + shownName(name_) +
                     ": it is not open");
  }
}

void InputChannel::fail(int line, const std::string& what) const {
  throw RunFailure(linePlace(shownName(name_), line), what);
}

void InputChannel::failPastEnd(const char* what) const {
  fail(lineNumber(), "cannot read " + std::string(what) + ": no data left (read past the end)");
}

void InputChannel::appendChecked(std::string& text, char byte) const {
  if (text.size() >= static_cast<std::size_t>(text::kMaxTextLength)) {
    fail(lineNumber(), "a line or field is longer than 32767 bytes");
  }
  text += byte;
}

void InputChannel::close() {
  if (source_ == nullptr) return;
  auto source = std::move(source_);
  source->close();
}

bool InputChannel::atEndOfData() {
  requireOpen("test the end of");
  if (takeByte() == kEnd) return true;
  pushBack();
  return false;
}

void InputChannel::carry(std::size_t from, std::size_t to) {
  const std::size_t room = static_cast<std::size_t>(text::kMaxTextLength) + 1 - carry_.size();
  carry_.append(buffer_.data() + from, std::min(to - from, room));
}

InputChannel::LineView InputChannel::readLineByRules() {
  if (source_ == nullptr) requireOpen("read a line from");
  if (atEnd()) failPastEnd("a line");
  // The line is a view of the buffer from `start` while it lies in one
  // piece there, else gathered in carry_.
  carry_.clear();
  bool carried = false;
  std::size_t start = pos_;
  bool lastWasLf = false;  // a CR right after an LF of this line is data
  const auto finished = [&](std::size_t end) {
    if (carried) carry(start, end);
    const std::string_view text =
        carried ? std::string_view(carry_) : std::string_view(buffer_.data() + start, end - start);
    const auto limit = static_cast<std::size_t>(text::kMaxTextLength);
    return LineView{text.substr(0, limit), text.size() > limit};
  };
  for (;;) {
    const std::size_t next = text::findControlByte(buffer_.data(), pos_, length_);
    if (next > pos_) lastWasLf = false;
    pos_ = next;
    if (pos_ == length_) {
      carry(start, pos_);
      carried = true;
      start = pos_;
      // The end of data also ends the line.
      if (!refill()) return finished(start);
      start = 0;
      continue;
    }
    switch (static_cast<unsigned char>(buffer_[pos_])) {
      case kCr:
        if (!lastWasLf) {
          ++linesEnded_;
          if (pos_ + 1 == length_ && !carried) {
            // Looking for the LF may refill the buffer under the view.
            carry(start, pos_);
            carried = true;
            start = pos_;
          }
          LineView line = finished(pos_);
          ++pos_;
          // The LF after a line-ending CR belongs to this line end.
          if ((pos_ < length_ || refill()) && buffer_[pos_] == kLf) ++pos_;
          return line;
        }
        lastWasLf = false;
        ++pos_;
        break;
      case kLf:
        if (lfEndsLine_) {
          ++linesEnded_;
          LineView line = finished(pos_);
          ++pos_;
          return line;
        }
        lastWasLf = true;
        ++pos_;
        break;
      case kNul: pos_ = closeUpDroppedBytes(start, pos_, lastWasLf); break;
      case kEndMarkByte:
        // Bytes 26 with more data after them in the buffer are dropped
        // with the NULs, in the same pass, without rewriting them first.
        if (endMark_ == EndMark::kOnlyTrailing && pos_ < endMarkRunAtBufferEnd()) {
          pos_ = closeUpDroppedBytes(start, pos_, lastWasLf);
          break;
        }
        if (endMarkEndsData()) return finished(pos_);
        // The run of bytes 26 is NULs now, read as such next.
        break;
      default:  // a TAB or another control byte with no role here
        lastWasLf = false;
        ++pos_;
        break;
    }
  }
}

namespace {

#if defined(__x86_64__)
// For each set of the eight bytes of a half that are kept (a bit each),
// where they come from in the half, kept bytes first, and how many.
struct KeptBytes {
  unsigned char from[256][8];
  unsigned char count[256];
};

constexpr KeptBytes makeKeptBytes() {
  KeptBytes table{};
  for (unsigned kept = 0; kept < 256; ++kept) {
    unsigned char n = 0;
    for (unsigned char bit = 0; bit < 8; ++bit) {
      if ((kept >> bit & 1U) != 0) table.from[kept][n++] = bit;
    }
    for (unsigned char rest = n; rest < 8; ++rest) table.from[kept][rest] = 0x80;
    table.count[kept] = n;
  }
  return table;
}

constexpr KeptBytes kKeptBytes = makeKeptBytes();

// The kept bytes of a block (a bit each in `kept`) moved to the front of
// `to`, which takes eight bytes past them; how many they are.
__attribute__((target("ssse3"))) std::size_t keepSixteen(__m128i bytes, unsigned kept, char* to) {
  const unsigned low = kept & 0xffU;
  const unsigned high = (kept >> 8) & 0xffU;
  const __m128i lowFrom = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kKeptBytes.from[low]));
  const __m128i highFrom = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kKeptBytes.from[high]));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(to), _mm_shuffle_epi8(bytes, lowFrom));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(to + kKeptBytes.count[low]),
                   _mm_shuffle_epi8(_mm_srli_si128(bytes, 8), highFrom));
  return std::size_t{kKeptBytes.count[low]} + kKeptBytes.count[high];
}

// Sixteen bytes at a time: the NULs and bytes 26 of data[read, stop) are
// dropped and the rest moved down to `write`. Each store ends before the
// next bytes still to be read. The last bytes are taken from one more
// block that ends at `stop`, read before any store could reach it; when
// the buffer holds no sixteen bytes before `stop` they are left to the
// caller.
__attribute__((target("ssse3"))) void dropSixteenAtATime(char* data, std::size_t& readAt,
                                                         std::size_t stop, std::size_t& writeAt) {
  const __m128i nul = _mm_setzero_si128();
  const __m128i mark = _mm_set1_epi8(26);
  const auto keptIn = [&](__m128i bytes) {
    return ~static_cast<unsigned>(_mm_movemask_epi8(
               _mm_or_si128(_mm_cmpeq_epi8(bytes, nul), _mm_cmpeq_epi8(bytes, mark)))) &
           0xffffU;
  };
  // Held in registers: the stores through `data` could otherwise be the
  // positions' own bytes, reloaded at every step.
  std::size_t read = readAt;
  std::size_t write = writeAt;
  const bool lastBlock = stop >= 16 && read < stop;
  const __m128i last =
      lastBlock ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + stop - 16)) : nul;
  for (; read + 16 <= stop; read += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + read));
    write += keepSixteen(bytes, keptIn(bytes), data + write);
  }
  if (lastBlock && read < stop) {
    // Its bytes before `read` are moved already. The kept ones are moved
    // one by one (a block's stores could reach the line end), found by
    // their bits: each lands at or before its own place, never on a byte
    // still to be read.
    const std::size_t base = stop - 16;
    for (unsigned kept = keptIn(last) & (0xffffU << (read - base)); kept != 0; kept &= kept - 1) {
      data[write++] = data[base + static_cast<std::size_t>(std::countr_zero(kept))];
    }
    read = stop;
  }
  readAt = read;
  writeAt = write;
}

const bool kHasSsse3 = __builtin_cpu_supports("ssse3");
#endif

}  // namespace

std::size_t InputChannel::closeUpDroppedBytes(std::size_t& start, std::size_t from,
                                              bool& lastWasLf) {
  // A log may hold a NUL or an end mark after every byte: the line's bytes
  // are moved together in the buffer in one pass, rather than gathered in
  // pieces of one byte each. Held apart, since the bytes written could
  // otherwise be the members'.
  char* const data = buffer_.data();
  // Up to the line end. Bytes 26 with more data after them in the buffer
  // are dropped like NULs; a run to the buffer's end is for
  // endMarkEndsData to judge, and under the other rule any byte 26 is.
  const std::size_t stop =
      endMark_ == EndMark::kOnlyTrailing
          ? std::min(text::findLineEnd(data, from, length_, false), endMarkRunAtBufferEnd())
          : text::findLineEnd(data, from, length_, true);
  std::size_t write = from;
  std::size_t read = from;
#if defined(__x86_64__)
  if (kHasSsse3) dropSixteenAtATime(data, read, stop, write);
#endif
  for (; read < stop; ++read) {
    const char byte = data[read];
    data[write] = byte;
    write += byte != '\0' && byte != kEndMarkByte ? 1 : 0;
  }
  // A byte kept between an LF and a CR makes that CR a line end again.
  if (write > from) lastWasLf = false;
  // The line so far ends where reading goes on, in one piece again.
  const std::size_t gap = stop - write;
  std::memmove(data + start + gap, data + start, write - start);
  start += gap;
  return stop;
}

std::size_t InputChannel::endMarkRunAtBufferEnd() {
  if (!endMarkRunKnown_) {
    endMarkRun_ = length_;
    while (endMarkRun_ > pos_ && buffer_[endMarkRun_ - 1] == kEndMarkByte) --endMarkRun_;
    endMarkRunKnown_ = true;
  }
  return endMarkRun_;
}

std::string InputChannel::readLine() {
  const int line = lineNumber();
  const LineView view = readLineView();
  if (view.overLimit) fail(line, kLineOverLimit);
  return std::string(view.text);
}

void InputChannel::finishField() {
  int byte = takeByte();
  while (byte == kSpace) byte = takeByte();
  if (byte == kEnd || byte == kComma) return;
  if (byte == kLf && lfEndsLine_) {
    ++linesEnded_;
    return;
  }
  if (byte == kCr) {
    ++linesEnded_;
    const int next = takeByte();
    if (next != kLf && next != kEnd) pushBack();
    return;
  }
  pushBack();
}

int InputChannel::firstFieldByte(const char* what) {
  requireOpen("read a field from");
  int byte = takeByte();
  while (byte == kSpace) byte = takeByte();
  if (byte == kEnd) failPastEnd(what);
  return byte;
}

std::string InputChannel::takeUnquotedField(int byte, FieldKind kind) {
  // A comma or a CR ends the field, and for a number a space too. An LF
  // ends it only in a hand-written file; elsewhere a text drops it, a number
  // keeps it among bytes that its reading ignores, and a CR right after such
  // an LF is dropped.
  std::string raw;
  bool lastWasLf = false;
  for (;; byte = takeByte()) {
    if (byte == kEnd || (kind == FieldKind::kNumber && byte == kSpace)) {
      finishField();
      return raw;
    }
    if (byte == kComma) return raw;
    if (byte == kCr) {
      if (lastWasLf) {
        lastWasLf = false;
        continue;
      }
      ++linesEnded_;
      const int next = takeByte();
      if (next != kLf && next != kEnd) pushBack();
      return raw;
    }
    if (byte == kNul) continue;
    if (byte == kLf && lfEndsLine_) {
      ++linesEnded_;
      return raw;
    }
    lastWasLf = byte == kLf;
    if (byte == kLf && kind == FieldKind::kText) continue;
    appendChecked(raw, static_cast<char>(byte));
  }
}

std::string InputChannel::readTextField() {
  int byte = firstFieldByte("a text field");
  if (byte == kQuote) {
    std::string raw;
    for (byte = takeByte(); byte != kEnd && byte != kQuote; byte = takeByte()) {
      if (byte != kNul) appendChecked(raw, static_cast<char>(byte));
    }
    finishField();
    return raw;
  }
  const std::string raw = takeUnquotedField(byte, FieldKind::kText);

  // The value: leading spaces and TABs go; a double quote then starts a
  // quoted value cut at the next quote; else trailing spaces go.
  const auto start = raw.find_first_not_of(" \t");
  if (start == std::string::npos) return {};
  if (raw[start] == '"') {
    const auto close = raw.find('"', start + 1);
    return raw.substr(start + 1,
                      close == std::string::npos ? std::string::npos : close - start - 1);
  }
  return text::trimTrailing(std::string_view(raw).substr(start));
}

float InputChannel::readNumberField() { return readNumberFieldAsTyped().parsed.value; }

InputChannel::NumberField InputChannel::readNumberFieldAsTyped() {
  const int line = lineNumber();
  // A double quote has no meaning here: a quoted number reads as 0.
  NumberField field;
  field.raw = takeUnquotedField(firstFieldByte("a number field"), FieldKind::kNumber);
  field.parsed = numbers::parseNumberField(field.raw);
  if (field.parsed.error != numbers::ParseError::kNone) {
    fail(line, numbers::numberFailure(field.parsed.error, field.raw));
  }
  return field;
}

}  // namespace talvenor
