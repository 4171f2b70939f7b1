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
#include "platform/file.h"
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
  // A bare file name has an empty parent path, so the counter's name then stands alone and is
  // relative too.
  const std::filesystem::path beside =
      std::filesystem::path(historyPath).parent_path() / SharedFiles::kCounter;
  return beside.string();
}

// The log read by the run's own scan, told to the run's own gatherer. The
// scan's stop record is the viewer's own, in the current directory: a scan
// that stops in a minutes capture leaves its ti file there.
LogStatistics statisticsOfLog(const LayoutRequest& request, const std::string& today) {
  InputChannel log = InputChannel::openInputForReading(request.logPath, 100);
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

namespace {

Layout readRefusing(const std::string& layoutPath,
                    const std::function<void(const Layout&)>& refuse) {
  Layout layout = readLayout(layoutPath);
  if (refuse) refuse(layout);
  return layout;
}

}  // namespace

LayoutBulletin::LayoutBulletin(const LayoutRequest& request, const std::string& historyPath,
                               ViewSource& history, platform::Clock& clock,
                               const std::function<void(const Layout&)>& refuse)
    : LayoutBulletin(readRefusing(request.layoutPath, refuse), request.layoutPath,
                     {request.hiddenNames, request.maxRows}, request, historyPath, history, clock,
                     Checked::kHistoryFirst) {}

LayoutBulletin::LayoutBulletin(Layout layout, std::string layoutPath, const Rows& rows,
                               const LayoutRequest& request, const std::string& historyPath,
                               ViewSource& history, platform::Clock& clock, Checked checked)
    : history_(history),
      layout_(std::move(layout)),
      layoutPath_(std::move(layoutPath)),
      maxRows_(rows.maxRows) {
  for (const std::string& name : rows.hiddenNames) hidden_.push_back(text::upperCase(name));
  if (checked == Checked::kHistoryFirst) findStretches();
  findFacts(request, historyPath, clock);
  if (checked == Checked::kHistoryLast) findStretches();
}

void LayoutBulletin::findFacts(const LayoutRequest& request, const std::string& historyPath,
                               platform::Clock& clock) {
  facts_.renderDate = dateText(clock);
  facts_.renderTime = timeText(clock);
  if (layout_.showsCalls) {
    facts_.callsToday =
        callsToday(request.countPath.empty() ? counterBeside(historyPath) : request.countPath,
                   facts_.renderDate);
  }
  if (layout_.needsStatistics) {
    if (request.logPath.empty()) {
      throw RunFailure(layoutPath_,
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
      if (maxRows_ >= 0 && shown >= maxRows_) return;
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

void LayoutBulletin::make(const BoardCodeFeed& feed) {
  std::uint64_t made = 0;
  renderLayout(
      layout_, facts_, [this](const LayoutCall& each) { eachShownCall(each); },
      [&](std::string_view bytes) {
        made += bytes.size();
        if (made > kMaxBytes) {
          throw RunFailure("cannot render " + layoutPath_ + " over " + history_.name() +
                           ": it would make more than " + std::to_string(kMaxBytes) +
                           " bytes (256 MB), the most a layout may make");
        }
        feed(bytes);
      });
}

void readBulletinFile(ViewSource& input, const BoardCodeFeed& feed) {
  const std::unique_ptr<ByteSource> bytes = input.read();
  std::string block(ViewOutput::kBlockBytes, '\0');
  for (std::size_t n; (n = bytes->fetch(block.data(), block.size())) > 0;) {
    feed(std::string_view(block.data(), n));
  }
}

namespace {

// An entry's output from the viewer's input at `inputPath`: the history
// for a layout and for json, the bulletin for "-". `hiddenRows` leaves
// callers out of a layout's rows, as --hide does beside --layout.
void writeFromInput(PublicationEntry entry, const LayoutRequest& request,
                    const std::string& inputPath, std::vector<std::string> hiddenRows,
                    platform::Clock& clock, OutputDestination& destination) {
  ViewSource input = ViewSource::open(inputPath);
  EntryMaterial material;
  std::optional<LayoutBulletin> made;
  if (entry.form == OutputForm::kJson) {
    material.history = [&input] { return input.channel(); };
  } else if (!entry.layout) {
    material.boardCodes = [&input](const BoardCodeFeed& feed) { readBulletinFile(input, feed); };
  } else {
    made.emplace(std::move(*entry.layout), entry.layoutPath,
                 LayoutBulletin::Rows{std::move(hiddenRows), entry.maxRows}, request, inputPath,
                 input, clock, LayoutBulletin::Checked::kHistoryLast);
    material.boardCodes = [&made](const BoardCodeFeed& feed) { made->make(feed); };
  }
  writeEntry(entry, material, destination);
}

}  // namespace

void writeListEntry(const LayoutRequest& request, const std::string& inputPath,
                    platform::Clock& clock, OutputDestination& destination) {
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
  writeFromInput(std::move(chosen), request, inputPath, {}, clock, destination);
}

void writePublishedForm(const LayoutRequest& request, const std::string& inputPath,
                        const WrittenForm& form, platform::Clock& clock,
                        OutputDestination& destination) {
  PublicationEntry entry;
  entry.form = form.form;
  entry.refreshSeconds = form.refreshSeconds;
  entry.maxRows = request.maxRows;
  entry.layoutPath = request.layoutPath.empty() ? kBulletinItself : request.layoutPath;
  if (!request.layoutPath.empty()) {
    entry.layout = readLayout(request.layoutPath);
    refuseWhatFormCannotShow(*entry.layout, form.form, request.layoutPath);
  }
  writeFromInput(std::move(entry), request, inputPath, request.hiddenNames, clock, destination);
}

}  // namespace talvenor::view
