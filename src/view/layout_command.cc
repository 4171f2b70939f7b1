#include "view/layout_command.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "board/console.h"
#include "board/log_statistics.h"
#include "board/run_config.h"
#include "board/work_files.h"
#include "bulletin/layout.h"
#include "bulletin/publication.h"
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
      arg != "--log" && arg != "--entry") {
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
  } else if (arg == "--entry") {
    // The list's path may hold colons of its own (a drive letter): the
    // line is after the last.
    const std::size_t colon = value.rfind(':');
    int line = 0;
    const char* digits = colon == std::string::npos ? nullptr : value.data() + colon + 1;
    const char* end = value.data() + value.size();
    const auto parsed = digits == nullptr ? std::from_chars_result{end, std::errc::invalid_argument}
                                          : std::from_chars(digits, end, line);
    if (colon == 0 || parsed.ec != std::errc() || parsed.ptr != end || digits == end || line < 1) {
      error = "--entry needs a publication list and a line, LIST:LINE (not " + value + ")";
    }
    request.entryList = colon == std::string::npos ? value : value.substr(0, colon);
    request.entryLine = line;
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
  const Layout layout = readLayout(request.layoutPath);
  if (refuse) refuse(layout);
  LayoutFacts facts;
  facts.rows =
      layoutRows(std::move(history), inputName(historyPath), request.hiddenNames, request.maxRows);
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
  std::string input = readViewInput(inputPath);
  PublicationSources sources;
  if (chosen.layout || chosen.form == OutputForm::kJson) {
    sources.history = std::move(input);
    sources.historyName = inputName(inputPath);
  } else {
    sources.bulletin = std::move(input);
  }
  sources.renderDate = dateText(clock);
  sources.renderTime = timeText(clock);
  if (chosen.layout && chosen.layout->showsCalls) {
    sources.callsToday =
        callsToday(request.countPath.empty() ? counterBeside(inputPath) : request.countPath,
                   sources.renderDate);
  }
  std::optional<LogStatistics> statistics;
  if (chosen.layout && chosen.layout->needsStatistics) {
    if (request.logPath.empty()) {
      throw RunFailure(chosen.place + ": " + chosen.layoutPath +
                       ": the layout shows statistics of the caller log: give it with --log FILE");
    }
    statistics.emplace(statisticsOfLog(request, sources.renderDate));
    sources.statistics = &*statistics;
  }
  return renderEntry(chosen, sources);
}

}  // namespace talvenor::view
