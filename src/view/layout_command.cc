#include "view/layout_command.h"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "board/console.h"
#include "board/log_statistics.h"
#include "board/run_config.h"
#include "board/work_files.h"
#include "bulletin/history_json.h"
#include "bulletin/layout.h"
#include "platform/platform.h"
#include "platform/run_failure.h"
#include "scan/log_scanner.h"
#include "scan/statistics_gatherer.h"
#include "textio/clock_text.h"
#include "textio/input_channel.h"
#include "textio/text_ops.h"
#include "view/view_input.h"

namespace talvenor::view {

// The outputs and the layouts are the bulletin layer's, shared with the run.
using namespace bulletin;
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

// The history, newest first, without the hidden callers and at most
// `maxRows` of them.
std::vector<CallerRecord> shownCalls(std::string history, const std::string& historyPath,
                                     const LayoutRequest& request) {
  std::vector<std::string> hidden;
  for (const std::string& name : request.hiddenNames) hidden.push_back(text::upperCase(name));
  InputChannel in = InputChannel::fromBytes(std::move(history), inputName(historyPath));
  std::vector<CallerRecord> calls = historyRecords(in);
  std::vector<CallerRecord> shown;
  for (auto call = calls.rbegin(); call != calls.rend(); ++call) {
    if (request.maxRows >= 0 && shown.size() >= static_cast<std::size_t>(request.maxRows)) break;
    const std::string name = text::upperCase(call->name);
    bool isHidden = false;
    for (const std::string& h : hidden) isHidden = isHidden || h == name;
    if (!isHidden) shown.push_back(std::move(*call));
  }
  return shown;
}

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

// The log read by the run's own scan, told to the run's own gatherer. The
// scan's minutes capture needs its work file: it is the viewer's own, in
// the current directory, and gone when the scan is done.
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
  LogScanner scanner(console, WorkFiles::forStation("VIEW").tiFile, warn);
  CallerRecord call;
  scanner.scan(log, call, &gatherer);
  log.close();
  return gatherer.take();
}

}  // namespace

bool takeLayoutOption(const std::vector<std::string>& args, std::size_t& i, LayoutRequest& request,
                      std::string& error) {
  const std::string& arg = args[i];
  if (arg != "--layout" && arg != "--hide" && arg != "--rows" && arg != "--count" &&
      arg != "--log") {
    return false;
  }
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
  } else if (arg == "--log") {
    request.logPath = value;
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

std::string layoutBulletin(const LayoutRequest& request, std::string history,
                           const std::string& historyPath, platform::Clock& clock,
                           const std::function<void(const bulletin::Layout&)>& refuse) {
  const Layout layout = Layout::parse(readLayoutFile(request.layoutPath), request.layoutPath);
  if (refuse) refuse(layout);
  LayoutFacts facts;
  facts.rows = shownCalls(std::move(history), historyPath, request);
  facts.renderDate = dateText(clock);
  facts.renderTime = timeText(clock);
  if (layout.showsCalls) {
    facts.callsToday =
        callsToday(request.countPath.empty() ? counterBeside(historyPath) : request.countPath,
                   facts.renderDate);
  }
  std::optional<LogStatistics> statistics;
  if (layout.needsStatistics) {
    if (request.logPath.empty()) {
      throw RunFailure(request.layoutPath,
                       "the layout shows statistics of the caller log: give it with --log FILE");
    }
    statistics.emplace(statisticsOfLog(request, facts.renderDate));
    facts.statistics = &*statistics;
  }
  return renderLayout(layout, facts);
}

}  // namespace talvenor::view
