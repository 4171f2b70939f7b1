#pragma once

// Where an output's bytes go as they are made. Held, they stay in memory
// until the output is whole (up to kHeldBytes; past that the output is
// made again, written as it goes): a small output is written in one piece,
// and only once nothing can fail any more. Written, they go out in blocks
// of kBlockBytes, so that no output is ever whole in memory.

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace talvenor::view {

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
  // The outputs append here and then call spill().
  std::string& bytes() { return bytes_; }
  void spill() {
    if (bytes_.size() < kBlockBytes) return;
    if (held()) {
      if (bytes_.size() > limit_) throw OutputNotHeld();
      return;
    }
    writer_(bytes_);
    bytes_.clear();
  }
  // Held only: what was made so far is dropped (a page that begins again).
  void dropHeld() { bytes_.clear(); }
  // The rest written out; a held output is then all in bytes().
  void finish() {
    if (held()) {
      if (bytes_.size() > limit_) throw OutputNotHeld();
      return;
    }
    writer_(bytes_);
    bytes_.clear();
  }

 private:
  Writer writer_;
  std::size_t limit_ = kHeldBytes;
  std::string bytes_;
};

}  // namespace talvenor::view
