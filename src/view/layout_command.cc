#include "view/layout_command.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>

#include "board/console.h"
#include "board/counter_file.h"
#include "board/log_statistics.h"
#include "board/run_config.h"
#include "board/work_files.h"
#include "bulletin/history_json.h"
#include "bulletin/layout.h"
#include "bulletin/publication.h"
#include "platform/platform.h"
#include "platform/run_failure.h"
#include "scan/log_scanner.h"
#include "scan/statistics_gatherer.h"
#include "textio/clock_text.h"
#include "textio/input_channel.h"
#include "textio/text_ops.h"
#include "textio/whole_file.h"
#include "view/view_input.h"

namespace talvenor::view {

// The outputs and the layouts are the bulletin layer's, shared with the run.
using namespace bulletin;
namespace {

// Where a stretch of the history may end: after a CR (and the LF after
// it) with a byte before it that is no line end and no byte the lines drop
// (every record line ends so), at `from` or after. There a reading may
// begin again and read the same lines.
std::size_t stretchEnd(std::string_view bytes, std::size_t from) {
  for (std::size_t i = std::max<std::size_t>(from, 1); i + 1 < bytes.size(); ++i) {
    i = bytes.find('\r', i);
    if (i == std::string_view::npos || i + 1 == bytes.size()) break;
    if (static_cast<unsigned char>(bytes[i - 1]) >= 0x20) {
      return bytes[i + 1] == '\n' ? i + 2 : i + 1;
    }
  }
  return std::string_view::npos;
}

// The calls counted today: count.dat's count when its date is today's, else
// none yet.
float callsToday(const std::string& countPath, const std::string& today) {
  return CounterFile::read(countPath).countOn(today);
}

// count.dat beside the history; in the working directory when the history
// comes from standard input.
std::string counterBeside(const std::string& historyPath) {
  if (historyPath == kStandardInputName) return SharedFiles::kCounter;
  const std::filesystem::path beside =
      std::filesystem::path(historyPath).parent_path() / SharedFiles::kCounter;
  return beside.string();
}

// The log read by the run's own scan, told to the run's own gatherer. The
// scan's stop record is the viewer's own, in the current directory: a scan
// that stops in a minutes capture leaves its ti file there.
LogStatistics statisticsOfLog(const LayoutRequest& request, const std::string& today) {
  InputChannel log = InputChannel::openRegularForReading(request.logPath, 100);
  Console console(false, [](std::string_view) {});
  RunConfig hidden;
  hidden.exclusionNames = request.hiddenNames;
  const WarningSink warn = [](const std::string& line) {
    std::fprintf(stderr, "talvenor-view: %s\n", line.c_str());
  };
  StatisticsGatherer gatherer(
      today, [&hidden](std::string_view name) { return hidden.excludes(name); },
      shownName(log.name()), warn);
  StopRecord record(WorkFiles::forStation("VIEW"));
  LogScanner scanner(console, &record, warn);
  CallerRecord call;
  try {
    scanner.scan(log, call, &gatherer);
  } catch (const RunFailure&) {
    record.writeAtStop();
    throw;
  }
  log.close();
  return gatherer.take();
}

}  // namespace

LayoutBulletin::LayoutBulletin(const LayoutRequest& request, const std::string& historyPath,
                               ViewSource& history, platform::Clock& clock,
                               const std::function<void(const Layout&)>& refuse)
    : request_(request), history_(history), layout_(readLayout(request.layoutPath)) {
  if (refuse) refuse(layout_);
  for (const std::string& name : request.hiddenNames) hidden_.push_back(text::upperCase(name));
  findStretches();
  facts_.renderDate = dateText(clock);
  facts_.renderTime = timeText(clock);
  if (layout_.showsCalls) {
    facts_.callsToday =
        callsToday(request.countPath.empty() ? counterBeside(historyPath) : request.countPath,
                   facts_.renderDate);
  }
  if (layout_.needsStatistics) {
    if (request.logPath.empty()) {
      throw RunFailure(request.layoutPath,
                       "the layout shows statistics of the caller log: give it with --log FILE");
    }
    statistics_.emplace(statisticsOfLog(request, facts_.renderDate));
    facts_.statistics = &*statistics_;
  }
}

// The history's records a stretch at a time, as one reading of the whole
// file reads them (its data ends at the first byte 26), each read whole.
std::vector<CallerRecord> LayoutBulletin::readStretch(std::string_view bytes, int linesBefore,
                                                      int* lines) const {
  InputChannel in = InputChannel::fromBytes(std::string(bytes), history_.name());
  std::vector<CallerRecord> records;
  for (CallerRecord record; nextHistoryRecord(in, record, linesBefore);) {
    records.push_back(std::move(record));
  }
  if (lines != nullptr) *lines = linesBefore + in.lineNumber() - 1;
  return records;
}

void LayoutBulletin::findStretches() {
  const std::unique_ptr<ByteSource> bytes = history_.read();
  std::string block(64 * 1024, '\0');
  std::string pending;  // read, and not yet in a stretch
  std::uint64_t start = 0;
  std::size_t searched = 0;
  int lines = 0;
  const auto addStretch = [&](std::string_view stretch) {
    stretches_.push_back({start, start + stretch.size(), lines});
    kept_.push_back(readStretch(stretch, lines, &lines));
    if (kept_.size() > kKeptStretches) kept_.pop_front();
    start += stretch.size();
  };
  for (bool ended = false; !ended;) {
    const std::size_t n = bytes->fetch(block.data(), block.size());
    std::string_view got(block.data(), n);
    const std::size_t mark = got.find('\x1a');
    if (mark != std::string_view::npos) got = got.substr(0, mark);
    ended = n == 0 || mark != std::string_view::npos;
    pending.append(got);
    std::size_t cut = 0;
    while (pending.size() > kStretchBytes &&
           (cut = stretchEnd(pending, std::max(kStretchBytes, searched))) != std::string::npos) {
      addStretch(std::string_view(pending).substr(0, cut));
      pending.erase(0, cut);
      searched = 0;
    }
    // Lines without such an end are not searched again.
    if (pending.size() > kStretchBytes) searched = pending.size() - 1;
  }
  if (!pending.empty() || stretches_.empty()) addStretch(pending);
}

// The history, newest first, without the hidden callers and at most
// `maxRows` of them.
void LayoutBulletin::eachShownCall(const LayoutCall& each) {
  int shown = 0;
  std::vector<CallerRecord> records;
  const std::size_t firstKept = stretches_.size() - kept_.size();
  for (std::size_t s = stretches_.size(); s-- > 0;) {
    const std::vector<CallerRecord>* calls = &records;
    if (s >= firstKept) {
      calls = &kept_[s - firstKept];
    } else {
      const Stretch& stretch = stretches_[s];
      const std::unique_ptr<ByteSource> source = history_.read(stretch.start, stretch.end);
      std::string bytes(static_cast<std::size_t>(stretch.end - stretch.start), '\0');
      std::size_t got = 0;
      for (std::size_t n = 1; got < bytes.size() && n > 0; got += n) {
        n = source->fetch(bytes.data() + got, bytes.size() - got);
      }
      bytes.resize(got);
      records = readStretch(bytes, stretch.linesBefore, nullptr);
    }
    for (auto call = calls->rbegin(); call != calls->rend(); ++call) {
      if (request_.maxRows >= 0 && shown >= request_.maxRows) return;
      bool isHidden = false;
      if (!hidden_.empty()) {
        const std::string name = text::upperCase(call->name);
        for (const std::string& h : hidden_) isHidden = isHidden || h == name;
      }
      if (isHidden) continue;
      ++shown;
      if (!each(*call)) return;
    }
  }
}

void LayoutBulletin::make(BulletinCodeReader& reader) {
  std::uint64_t made = 0;
  renderLayout(
      layout_, facts_, [this](const LayoutCall& each) { eachShownCall(each); },
      [&](std::string_view bytes) {
        made += bytes.size();
        if (made > kMaxBytes) {
          throw RunFailure("cannot render " + request_.layoutPath + " over " + history_.name() +
                           ": it would make more than " + std::to_string(kMaxBytes) +
                           " bytes (256 MB), the most a layout may make");
        }
        reader.feed(bytes);
      });
  reader.finish();
}

namespace {

// An entry's output from the viewer's input at `inputPath`: the history
// for a layout and for json, the bulletin for "-". `hiddenRows` leaves
// callers out of a layout's rows, as --hide does beside --layout.
std::string renderedFrom(const PublicationEntry& entry, const LayoutRequest& request,
                         const std::string& inputPath, const std::vector<std::string>& hiddenRows,
                         platform::Clock& clock) {
  std::string input = readViewInput(inputPath, kWholeOutputInput);
  PublicationSources sources;
  if (entry.layout || entry.form == OutputForm::kJson) {
    sources.history = std::move(input);
    sources.historyName = inputName(inputPath);
  } else {
    sources.bulletin = std::move(input);
  }
  sources.hiddenRows = hiddenRows;
  sources.renderDate = dateText(clock);
  sources.renderTime = timeText(clock);
  if (entry.layout && entry.layout->showsCalls) {
    sources.callsToday =
        callsToday(request.countPath.empty() ? counterBeside(inputPath) : request.countPath,
                   sources.renderDate);
  }
  std::optional<LogStatistics> statistics;
  if (entry.layout && entry.layout->needsStatistics) {
    if (request.logPath.empty()) {
      throw RunFailure(entry.layoutPath,
                       "the layout shows statistics of the caller log: give it with --log FILE");
    }
    statistics.emplace(statisticsOfLog(request, sources.renderDate));
    sources.statistics = &*statistics;
  }
  return renderEntry(entry, sources);
}

}  // namespace

std::string entryOutput(const LayoutRequest& request, const std::string& inputPath,
                        platform::Clock& clock) {
  const std::string list = readSmallFile(request.entryList, kMaxPublicationListBytes);
  const std::vector<PublicationEntry> entries = readPublicationList(list, request.entryList);
  auto entry = std::find_if(entries.begin(), entries.end(),
                            [&](const PublicationEntry& e) { return e.line == request.entryLine; });
  if (entry == entries.end()) {
    throw RunFailure(linePlace(shownName(request.entryList), request.entryLine) +
                     " holds no entry");
  }
  if (!entry->fault.empty()) throw RunFailure(entry->place + ": " + entry->fault);
  PublicationEntry chosen = *entry;
  loadLayout(chosen);
  // The rows are the run's: --hide names only the callers its statistics
  // leave out.
  return renderedFrom(chosen, request, inputPath, {}, clock);
}

std::string formOutput(const LayoutRequest& request, const std::string& inputPath, OutputForm form,
                       int refreshSeconds, platform::Clock& clock) {
  PublicationEntry entry;
  entry.form = form;
  entry.refreshSeconds = refreshSeconds;
  entry.maxRows = request.maxRows;
  entry.layoutPath = request.layoutPath.empty() ? kBulletinItself : request.layoutPath;
  if (!request.layoutPath.empty()) {
    entry.layout = readLayout(request.layoutPath);
    refuseWhatFormCannotShow(*entry.layout, form, request.layoutPath);
  }
  return renderedFrom(entry, request, inputPath, request.hiddenNames, clock);
}

}  // namespace talvenor::view
