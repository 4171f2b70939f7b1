#pragma once

// An input channel: one byte source read from its start towards its end,
// by whole lines (readLine, readLineView) or by list-input fields
// (readTextField, readNumberField). The data ends at the physical end or at
// the first byte 26, whichever comes first; nothing after it is ever
// delivered. A channel can be told to keep the data after a byte 26 instead
// (EndMark::kOnlyTrailing).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "textio/byte_search.h"
#include "textio/number_text.h"
#include "textio/text_ops.h"

namespace talvenor {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Up to n bytes into buffer; 0 at the physical end.
  virtual std::size_t fetch(char* buffer, std::size_t n) = 0;
  virtual void close() {}
};

class InputChannel {
 public:
  static constexpr std::size_t kDefaultBuffer = 512;

  // Opens an existing regular file (see platform::File::Mode::kRead): a
  // FIFO or a device fails at once rather than waiting for data that may
  // never come or never end.
  static InputChannel openForReading(const std::string& path,
                                     std::size_t bufferSize = kDefaultBuffer);
  // Opens a small file a sysop writes by hand (the configuration,
  // count.dat), under the same rules: an editor's byte-order mark is
  // skipped, and an LF ends a line as a CR does.
  static InputChannel openHandWritten(const std::string& path);
  // Opens a file another program wrote for this one to read, under the
  // same rules (see platform::File::Mode::kReadInput).
  static InputChannel openInputForReading(const std::string& path,
                                          std::size_t bufferSize = kDefaultBuffer);
  // Reads bytes held in memory under the same rules; `name` is used in
  // failure messages. A `bufferSize` of 0 hands over all bytes at once;
  // any other size fetches them in pieces of that size, as a file would.
  static InputChannel fromBytes(std::string bytes, std::string name, std::size_t bufferSize = 0);
  // Reads what `source` gives under the same rules, `bufferSize` bytes at
  // a fetch.
  static InputChannel fromSource(std::unique_ptr<ByteSource> source, std::string name,
                                 std::size_t bufferSize);

  InputChannel(InputChannel&&) noexcept = default;
  InputChannel& operator=(InputChannel&&) noexcept = default;
  ~InputChannel() = default;

  // Files a sysop writes by hand (the configuration, count.dat) and the
  // caller log, which boards on any system write, are read as meant: an LF
  // without a CR before it also ends a line or a field, as a CR does. Other
  // files keep CR as their only line end.
  void setLfEndsLine() { lfEndsLine_ = true; }
  // A byte a reader of lines wants to know about: readLineView tells, at
  // no extra pass over the line, when a line certainly does not hold it.
  void setWatchedByte(char byte) { watchedByte_ = byte; }
  // Drops a UTF-8 byte-order mark (EF BB BF) at the very start of the data,
  // as an editor may save one, and refuses a file that starts with a UTF-16
  // mark (Notepad's "Unicode"), whose every other byte is a NUL: read as
  // bytes it would give empty or wrong values. Only before the first read.
  void skipByteOrderMark();
  // Keeps the last `count` bytes fetched from the source, whatever the reads
  // take of them, so that a reader can look at how the data it read ended
  // without opening the file again (which may have grown since). Only before
  // the first read.
  void keepLastBytes(std::size_t count);
  // The bytes kept so far: the last ones fetched, at most `count`.
  std::string lastBytes() const;

  // What a byte 26 means. kEndsData: the data ends there. kOnlyTrailing:
  // the data ends there only when nothing but bytes 26 follows it; a byte
  // 26 with more data after it is read as a NUL is, that is dropped (a
  // DOS editor's end mark left in a file that has grown since).
  enum class EndMark { kEndsData, kOnlyTrailing };
  void setEndMark(EndMark rule) { endMark_ = rule; }

  // A line as a view into the channel's own bytes, valid until the next
  // read or end test. A line over the text limit is still read to its end
  // and comes back cut at the limit with `overLimit` set, so that a reader
  // may go on with the next line.
  struct LineView {
    std::string_view text;
    bool overLimit = false;
    // False only when the line certainly holds no watched byte.
    bool mayHoldWatched = true;
  };
  LineView readLineView() {
    // Nearly every line of a log lies whole in the buffer, holds no byte
    // with a role, and ends with CR LF or a lone CR there.
    if (source_ != nullptr && pos_ < length_) {
      const char* const data = buffer_.data();
      bool mayHoldWatched = true;
      const std::size_t end =
          text::findControlByte(data, pos_, length_, watchedByte_, mayHoldWatched);
      if (end - pos_ <= static_cast<std::size_t>(text::kMaxTextLength)) {
        const std::size_t start = pos_;
        if (end + 1 < length_ && data[end] == '\r') {
          pos_ = data[end + 1] == '\n' ? end + 2 : end + 1;
          ++linesEnded_;
          return LineView{std::string_view(data + start, end - start), false, mayHoldWatched};
        }
        if (end < length_ && data[end] == '\n' && lfEndsLine_) {
          pos_ = end + 1;
          ++linesEnded_;
          return LineView{std::string_view(data + start, end - start), false, mayHoldWatched};
        }
      }
    }
    return readLineByRules();
  }
  // The same line as a text; a line over the text limit fails.
  std::string readLine();
  // Why readLine fails on a line over the text limit.
  static constexpr const char* kLineOverLimit = "a line is longer than 32767 bytes";
  // Most tests find a byte other than the end mark waiting in the buffer.
  bool atEnd() {
    if (source_ != nullptr && pos_ < length_ && buffer_[pos_] != kEndMarkByte) return false;
    return atEndOfData();
  }
  std::string readTextField();
  float readNumberField();
  // The same, with the field's raw bytes and what they gave, for a reader
  // that tells the sysop what it made of a value typed by hand.
  struct NumberField {
    std::string raw;
    numbers::ParsedNumber parsed;
  };
  NumberField readNumberFieldAsTyped();
  void close();
  bool isOpen() const { return source_ != nullptr; }
  const std::string& name() const { return name_; }
  // The line the next read starts on, counting from 1: one more than the
  // CRs taken so far as line or field ends (or inside quoted fields), so
  // that a stop can point a sysop at the line in an editor.
  int lineNumber() const { return linesEnded_ + 1; }
  // How many bytes of the source lie before the next read: where the next
  // line starts in the file. Dropped bytes count as read.
  std::uint64_t bytePosition() const {
    return fetched_ - (length_ - pos_) - (ahead_.size() - aheadPos_);
  }

 private:
  InputChannel(std::unique_ptr<ByteSource> source, std::string name, std::size_t bufferSize);

  static constexpr int kEnd = -1;
  static constexpr char kEndMarkByte = 26;
  // The end test wherever the buffer does not answer it at once.
  bool atEndOfData();
  // readLineView for any line, byte by byte where it must.
  LineView readLineByRules();
  // The next byte, or kEnd once the data has ended.
  int takeByte() {
    if (pos_ == length_ && !refill()) return kEnd;
    auto byte = static_cast<unsigned char>(buffer_[pos_]);
    if (byte == kEndMarkByte) {
      if (endMarkEndsData()) return kEnd;
      byte = 0;
    }
    ++pos_;
    return byte;
  }
  // Leaves the byte just taken for the next read.
  void pushBack() { --pos_; }
  // The next bytes into the buffer; false at the physical end.
  bool refill();
  // At a byte 26 at the read position: true when the data ends there (and
  // from then on); otherwise the run of bytes 26 has become NULs.
  bool endMarkEndsData();
  // Fetches past the end of the buffer, without touching it, until a byte
  // other than 26 comes (true; the bytes from it on wait for the next
  // refill) or the physical end (false).
  bool dataFollowsAhead();
  // At a NUL at `from` inside a line that begins (in this buffer) at
  // `start`: drops it and the NULs and bytes 26 after it up to the next
  // line end, moving the line's bytes so that they lie in one piece before
  // the returned position, where reading goes on; `start` moves with them.
  std::size_t closeUpDroppedBytes(std::size_t& start, std::size_t from, bool& lastWasLf);
  // Where the run of bytes 26 that ends the buffer begins (its length when
  // it ends in another byte); found once per fetch.
  std::size_t endMarkRunAtBufferEnd();
  // Adds buffer bytes [from, to) to the line gathered in carry_, up to one
  // byte over the text limit.
  void carry(std::size_t from, std::size_t to);
  void requireOpen(const char* operation) const;
  // A failure of this channel on line `line`: "NAME line N: what".
  [[noreturn]] void fail(int line, const std::string& what) const;
  [[noreturn]] void failPastEnd(const char* what) const;
  // Adds one byte to a line or field, within the text limit.
  void appendChecked(std::string& text, char byte) const;
  enum class FieldKind { kText, kNumber };
  // The first byte of the next field after its leading spaces; the end of
  // the data there fails.
  int firstFieldByte(const char* what);
  // The raw bytes of an unquoted field that begins with `byte`.
  std::string takeUnquotedField(int byte, FieldKind kind);
  // After a field's raw bytes: skip spaces, then consume a comma, or a CR
  // and an LF after it; anything else begins the next field.
  void finishField();

  std::unique_ptr<ByteSource> source_;
  // Filled by the source keepLastBytes puts in front of the file's.
  std::shared_ptr<std::string> lastBytes_;
  std::string name_;
  std::vector<char> buffer_;
  std::size_t pos_ = 0;
  std::size_t length_ = 0;
  bool ended_ = false;
  bool lfEndsLine_ = false;
  char watchedByte_ = '\0';
  int linesEnded_ = 0;
  EndMark endMark_ = EndMark::kEndsData;
  // A line that does not lie in one piece of the buffer (it spans two
  // fetches) is gathered here.
  std::string carry_;
  std::size_t endMarkRun_ = 0;
  bool endMarkRunKnown_ = false;
  // Bytes fetched ahead while looking past bytes 26.
  std::vector<char> ahead_;
  std::size_t aheadPos_ = 0;
  // Bytes fetched from the source so far.
  std::uint64_t fetched_ = 0;
};

}  // namespace talvenor
