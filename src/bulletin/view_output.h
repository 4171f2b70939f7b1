#pragma once

// Where an output's bytes go as they are made. Held, they stay in memory
// until the output is whole (up to kHeldBytes; past that the output is
// made again, written as it goes): a small output is written only once
// nothing can fail any more, and a page that begins again drops what it
// held. Written, they go out in blocks of about kBlockBytes, so that no
// output is ever whole in memory.

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace talvenor::bulletin {

// A held output that has grown past what is held.
class OutputNotHeld : public std::runtime_error {
 public:
  OutputNotHeld() : std::runtime_error("the output is too large to hold") {}
};

class ViewOutput {
 public:
  static constexpr std::size_t kHeldBytes = std::size_t{16} * 1024 * 1024;
  static constexpr std::size_t kBlockBytes = 64 * 1024;
  using Writer = std::function<void(std::string_view)>;

  // Held.
  ViewOutput() = default;
  // Held whatever its size: the output as one text, for a caller that
  // wants it so.
  static ViewOutput whole() {
    ViewOutput out;
    out.limit_ = std::string::npos;
    return out;
  }
  // Written through `writer` as it goes.
  explicit ViewOutput(Writer writer) : writer_(std::move(writer)) {}

  bool held() const { return !writer_; }
  // Held whatever its size (whole()).
  bool holdsAll() const { return held() && limit_ == std::string::npos; }
  // The outputs append here and then call spill().
  std::string& bytes() { return bytes_; }
  void spill() {
    if (bytes_.size() >= kBlockBytes) nextBlock();
  }
  // Held only: what was made so far is dropped (a page that begins again).
  void dropHeld() {
    head_.clear();
    blocks_.clear();
    heldBytes_ = 0;
    bytes_.clear();
  }
  // Held only: `bytes` before everything made so far.
  void prepend(std::string_view bytes) { head_.insert(0, bytes); }
  // The rest written out; a held output is then whole.
  void finish() {
    if (held()) {
      if (heldBytes_ + head_.size() + bytes_.size() > limit_) throw OutputNotHeld();
      return;
    }
    writer_(bytes_);
    bytes_.clear();
  }
  // A held output's bytes, in order, to `write`.
  void writeHeld(const Writer& write) const {
    if (!head_.empty()) write(head_);
    for (const std::string& block : blocks_) write(block);
    if (!bytes_.empty()) write(bytes_);
  }
  // A held output as one text.
  std::string text() {
    if (head_.empty() && blocks_.empty()) return std::move(bytes_);
    std::string all;
    all.reserve(head_.size() + heldBytes_ + bytes_.size());
    writeHeld([&all](std::string_view bytes) { all += bytes; });
    return all;
  }

 private:
  void nextBlock() {
    if (!held()) {
      writer_(bytes_);
      bytes_.clear();
      return;
    }
    heldBytes_ += bytes_.size();
    if (heldBytes_ > limit_) throw OutputNotHeld();
    blocks_.push_back(std::move(bytes_));
    bytes_ = std::string();
    bytes_.reserve(kBlockBytes + kBlockBytes / 4);
  }

  Writer writer_;
  std::size_t limit_ = kHeldBytes;
  std::string head_;
  std::vector<std::string> blocks_;
  std::size_t heldBytes_ = 0;
  std::string bytes_;
};

}  // namespace talvenor::bulletin
