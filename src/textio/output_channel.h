#pragma once

// An output channel: a text file written from its start through print-form
// items and quoted-list records. It keeps the 8-bit column count that tabs
// and print zones measure by: bytes of code 32 and above count, a CR starts
// again at 0, other control bytes count nothing. Writers never break a line
// on their own.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace talvenor {

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual void write(std::string_view bytes) = 0;
  // Ends the file in order; throws on failure.
  virtual void finish() = 0;
  // A stop: keep what a plain file would keep; never throws.
  virtual void abandon(std::string_view pending) noexcept = 0;
};

// Where text added to a file holding `bytes` begins: the first byte 26
// among the last 128 bytes, else the end. A byte 26 there is written over,
// and the bytes after it, which were never data, are dropped.
std::size_t appendPointOf(std::string_view bytes);

class OutputChannel {
 public:
  static constexpr std::size_t kDefaultBuffer = 512;

  // Creates a new file of the run's own: a leftover of that name, whatever
  // it is, is removed first and nothing is written through a symbolic link
  // (see platform::File::Mode::kCreateFresh).
  static OutputChannel openForWriting(const std::string& path,
                                      std::size_t bufferSize = kDefaultBuffer);
  // Writes a new file that replaces `path` in one step at closing (see
  // platform::ReplacementFile); a stop before closing leaves the old file.
  static OutputChannel openForReplacing(const std::string& path);
  // Collects the bytes in memory (for texts made by the same rules).
  static OutputChannel toMemory(std::string* bytes);

  OutputChannel(OutputChannel&&) noexcept = default;
  OutputChannel& operator=(OutputChannel&&) noexcept;
  ~OutputChannel();

  void writeText(std::string_view text);
  // Print form: a space or "-", the number text, a space.
  void writeNumber(float v);
  void tabTo(int n);
  void nextZone();
  void writeThreeDigit(float v);
  void endLine();

  using RecordValue = std::variant<std::string_view, float>;
  // One quoted-list record line: texts in double quotes, numbers bare,
  // commas between, CR LF after.
  void writeRecord(std::span<const RecordValue> values);

  int column() {
    countColumns();
    return column_;
  }
  bool isOpen() const { return sink_ != nullptr; }
  const std::string& name() const { return name_; }
  void close();

 private:
  OutputChannel(std::unique_ptr<ByteSink> sink, std::string name, std::size_t bufferSize);
  void put(std::string_view bytes);
  void requireOpen() const;
  // Brings the column count up to the bytes put so far. It is counted only
  // when asked for (tabs, zones), from the last CR on, so a file of whole
  // lines is never counted byte by byte.
  void countColumns();

  std::unique_ptr<ByteSink> sink_;
  std::string name_;
  std::string pending_;
  std::size_t bufferSize_;
  std::uint8_t column_ = 0;
  std::size_t counted_ = 0;  // the bytes of pending_ in column_
};

}  // namespace talvenor
