#include "run/run_driver.h"

#include <algorithm>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "board/caller_record.h"
#include "board/work_files.h"
#include "bulletin/bulletin_writer.h"
#include "history/daily_counter.h"
#include "history/history_updater.h"
#include "platform/platform.h"
#include "platform/run_failure.h"
#include "run/config_reader.h"
#include "scan/log_scanner.h"
#include "textio/input_channel.h"

namespace talvenor {
namespace {

constexpr std::size_t kCallerLogBuffer = 100;

// A stage's title goes out at once, so the operator sees the stage while it
// runs (the scan's PROCESSING screens are held instead when the console is
// a file).
void showStage(Console& console, std::string_view title, Colour colour) {
  console.showPhase(title, colour);
  console.flush();
}

void showAnalyzing(Console& console, const CallerRecord& call) {
  console.showPhase("ANALYZING........", Colour::kYellow);
  console.writeLine("");
  console.setColour(Colour::kLightGreen);
  console.writeThenNextZone(call.node);
  console.writeLine(call.name);
  // Seen while the history is updated.
  console.flush();
}

// A board that writes its caller log with LF alone gives a log that reads
// as one line. Only the start of the file is looked at: a log has the same
// line ends throughout.
bool endsLinesWithLfAlone(const std::string& path) {
  try {
    platform::File file = platform::File::open(path, platform::File::Mode::kReadRegular);
    std::string head(64 * 1024, '\0');
    std::size_t filled = 0;
    while (filled < head.size()) {
      const std::size_t got = file.read(head.data() + filled, head.size() - filled);
      if (got == 0) break;
      filled += got;
    }
    head.resize(filled);
    head.resize(std::min(head.find('\x1a'), head.size()));
    return head.find('\n') != std::string::npos && head.find('\r') == std::string::npos;
  } catch (const RunFailure&) {
    return false;
  }
}

constexpr const char* kLfLogNote =
    "its lines end in LF alone; a caller log's lines must end in CR LF or CR";

void scanCallerLog(InputChannel& callerLog, LogScanner& scanner, CallerRecord& call,
                   const WarningSink& warn) {
  try {
    scanner.scan(callerLog, call);
  } catch (const RunFailure& failure) {
    if (callerLog.lineNumber() == 1 && endsLinesWithLfAlone(callerLog.name())) {
      throw RunFailure(std::string(failure.what()) + " (" + kLfLogNote + ")");
    }
    throw;
  }
  // Every logon line gives a date of eight characters, so an empty date
  // means the log held none: the run goes on with an empty call.
  if (call.date.empty()) {
    std::string line = shownName(callerLog.name()) +
                       " holds no logon line, so the bulletin lists a call with empty fields";
    if (endsLinesWithLfAlone(callerLog.name())) line += std::string(" (") + kLfLogNote + ")";
    warn(line);
  }
}

void runStages(std::string_view commandLine, RunEnvironment& env) {
  const std::string configPath = locateConfigFile(commandLine);
  const RunConfig config = readConfig(configPath, env.warn);
  const WorkFiles files = WorkFiles::forStation(config.stationId);

  InputChannel callerLog =
      InputChannel::openRegularForReading(config.callerLogPath, kCallerLogBuffer);
  // Held to the end of the run: the scan writes the ti file.
  const platform::ProcessLock lock =
      platform::ProcessLock::acquire(SharedFiles::kLock, kRunLockWaitSeconds);
  showStage(env.console, "READING.........", Colour::kLightBlue);
  CallerRecord call;
  LogScanner scanner(env.console, files.tiFile, env.warn);
  scanCallerLog(callerLog, scanner, call, env.warn);

  showAnalyzing(env.console, call);
  const float dailyCount = DailyCounter::countThisCall(env.clock);
  const HistoryListing listing = HistoryUpdater::update(call, config, files, callerLog, env.warn);

  showStage(env.console, "CREATING BULLETIN........", Colour::kBrown);
  if (env.beforePublishing) env.beforePublishing();
  BulletinWriter::write(files, dailyCount, config.bulletinPath, env.clock, env.warn, listing);

  showStage(env.console, "DONE......", Colour::kWhite);
  platform::removeFile(files.bullFile);
  platform::removeFile(files.lcFile);
  platform::removeFile(files.buFile);
}

}  // namespace

int runTalvenor(std::string_view commandLine, RunEnvironment& environment) {
  // Warnings wait for the end of the run: on a terminal the next title would
  // clear them from the screen.
  std::vector<std::string> warnings;
  RunEnvironment run = environment;
  run.warn = [&warnings](const std::string& line) { warnings.push_back(line); };
  std::optional<std::string> failure;
  try {
    runStages(commandLine, run);
  } catch (const RunFailure& stop) {
    failure = stop.what();
  } catch (const std::bad_alloc&) {
    failure = "out of memory";
  } catch (const std::exception& unexpected) {
    // Whatever ends the run, the exit status stays 0.
    failure = unexpected.what();
  }
  // The console is finished before a failure is told, so that the line on a
  // terminal stands after the last title and in the default colour.
  environment.console.finish();
  for (const std::string& line : warnings) environment.warn(line);
  if (failure) environment.reportFailure(*failure);
  return 0;
}

}  // namespace talvenor
