#include "view/layout_command.h"

#include <charconv>
#include <cstring>
#include <filesystem>

#include "board/work_files.h"
#include "platform/platform.h"
#include "platform/run_failure.h"
#include "textio/clock_text.h"
#include "textio/input_channel.h"
#include "textio/text_ops.h"
#include "view/history_json.h"
#include "view/layout.h"
#include "view/view_input.h"

namespace talvenor::view {
namespace {

std::string readLayoutFile(const std::string& path) {
  platform::File file = platform::File::open(path, platform::File::Mode::kRead);
  // One byte over the most a layout may be is enough to refuse it, and no
  // more is read.
  std::string bytes(Layout::kMaxBytes + 1, '\0');
  std::size_t got = 0;
  while (got < bytes.size()) {
    const std::size_t n = file.read(bytes.data() + got, bytes.size() - got);
    if (n == 0) break;
    got += n;
  }
  bytes.resize(got);
  file.close();
  return bytes;
}

// The history as the first reading fetches it, marking line starts where
// a reading may begin again and read the same lines: after a CR LF with a
// byte before it that is no line end and no byte the lines drop (every
// record line ends so), once a stretch's bytes are past. After a byte 26,
// where the history's data ends, no more.
class StretchMarks : public ByteSource {
 public:
  StretchMarks(std::unique_ptr<ByteSource> inner, std::vector<std::uint64_t>& marks)
      : inner_(std::move(inner)), marks_(marks) {}
  std::size_t fetch(char* buffer, std::size_t n) override {
    const std::size_t got = inner_->fetch(buffer, n);
    if (!ended_ && std::memchr(buffer, 26, got) != nullptr) ended_ = true;
    std::size_t at = 2;
    while (!ended_) {
      const std::uint64_t due = marks_.back() + LayoutBulletin::kStretchBytes;
      if (offset_ + got <= due) break;
      at = std::max<std::size_t>(at, static_cast<std::size_t>(due > offset_ ? due - offset_ : 0));
      const void* lf = at < got ? std::memchr(buffer + at, '\n', got - at) : nullptr;
      if (lf == nullptr) break;
      const auto i = static_cast<std::size_t>(static_cast<const char*>(lf) - buffer);
      if (i >= 2 && buffer[i - 1] == '\r' && static_cast<unsigned char>(buffer[i - 2]) >= 0x20) {
        marks_.push_back(offset_ + i + 1);
      }
      at = i + 1;
    }
    offset_ += got;
    return got;
  }
  std::uint64_t offset() const { return offset_; }

 private:
  std::unique_ptr<ByteSource> inner_;
  std::vector<std::uint64_t>& marks_;
  std::uint64_t offset_ = 0;
  bool ended_ = false;
};

// The calls counted today: count.dat's count when its date is today's, else
// none yet.
float callsToday(const std::string& countPath, const std::string& today) {
  InputChannel in = InputChannel::openForReading(countPath);
  in.setLfEndsLine();
  const std::string storedDate = in.readTextField();
  const float count = in.readNumberField();
  in.close();
  return text::textEquals(storedDate, today) ? count : 0.0f;
}

// count.dat beside the history; in the working directory when the history
// comes from standard input.
std::string counterBeside(const std::string& historyPath) {
  if (historyPath == kStandardInputName) return SharedFiles::kCounter;
  const std::filesystem::path beside =
      std::filesystem::path(historyPath).parent_path() / SharedFiles::kCounter;
  return beside.string();
}

}  // namespace

bool takeLayoutOption(const std::vector<std::string>& args, std::size_t& i, LayoutRequest& request,
                      std::string& error) {
  const std::string& arg = args[i];
  if (arg != "--layout" && arg != "--hide" && arg != "--rows" && arg != "--count") return false;
  if (i + 1 == args.size()) {
    error = arg + " needs a value";
    return true;
  }
  const std::string& value = args[++i];
  if (arg == "--layout") {
    request.layoutPath = value;
  } else if (arg == "--hide") {
    request.hiddenNames.push_back(value);
  } else if (arg == "--count") {
    request.countPath = value;
  } else {
    int rows = 0;
    const auto [end, failure] = std::from_chars(value.data(), value.data() + value.size(), rows);
    if (failure != std::errc() || end != value.data() + value.size() || rows < 0) {
      error = "--rows needs a number of rows, 0 or more (not " + value + ")";
    }
    request.maxRows = rows;
  }
  return true;
}

LayoutBulletin::LayoutBulletin(const LayoutRequest& request, const std::string& historyPath,
                               ViewSource& history, platform::Clock& clock)
    : request_(request),
      history_(history),
      layout_(Layout::parse(readLayoutFile(request.layoutPath), request.layoutPath)) {
  for (const std::string& name : request.hiddenNames) hidden_.push_back(text::upperCase(name));
  findStretches();
  facts_.renderDate = dateText(clock);
  facts_.renderTime = timeText(clock);
  if (layout_.showsCalls) {
    facts_.callsToday =
        callsToday(request.countPath.empty() ? counterBeside(historyPath) : request.countPath,
                   facts_.renderDate);
  }
}

void LayoutBulletin::findStretches() {
  stretches_.assign(1, 0);
  auto marks = std::make_unique<StretchMarks>(history_.read(), stretches_);
  const StretchMarks& marked = *marks;
  InputChannel in = InputChannel::fromSource(std::move(marks), history_.name(), 64 * 1024);
  CallerRecord record;
  while (nextHistoryRecord(in, record)) {
  }
  stretches_.push_back(marked.offset());
}

void LayoutBulletin::make(BulletinCodeReader& reader) {
  std::uint64_t made = 0;
  const auto feed = [&](std::string_view bytes) {
    made += bytes.size();
    if (made > kMaxBytes) {
      throw RunFailure("cannot render " + request_.layoutPath + " over " + history_.name() +
                       ": it would make more than " + std::to_string(kMaxBytes) +
                       " bytes (256 MB), the most a layout may make");
    }
    reader.feed(bytes);
  };
  LayoutRenderer renderer(layout_, facts_);
  feed(renderer.before());
  // Newest first: the stretches from the last, each read whole and then
  // taken from its end.
  int row = 0;
  std::vector<CallerRecord> records;
  for (std::size_t s = stretches_.size() - 1; s > 0; --s) {
    if (request_.maxRows >= 0 && row >= request_.maxRows) break;
    InputChannel in = history_.channel(stretches_[s - 1], stretches_[s]);
    records.clear();
    for (CallerRecord record; nextHistoryRecord(in, record);) records.push_back(std::move(record));
    for (auto call = records.rbegin(); call != records.rend(); ++call) {
      if (request_.maxRows >= 0 && row >= request_.maxRows) break;
      const std::string name = text::upperCase(call->name);
      bool isHidden = false;
      for (const std::string& h : hidden_) isHidden = isHidden || h == name;
      if (!isHidden) feed(renderer.row(*call, ++row));
    }
  }
  feed(renderer.after());
  reader.finish();
}

}  // namespace talvenor::view
