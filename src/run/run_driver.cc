#include "run/run_driver.h"

#include <new>

#include "bulletin/bulletin_writer.h"
#include "history/caller_record.h"
#include "history/daily_counter.h"
#include "history/history_updater.h"
#include "run/config_reader.h"
#include "run/work_files.h"
#include "scan/log_scanner.h"
#include "textio/input_channel.h"
#include "textio/run_failure.h"

namespace talvenor {
namespace {

constexpr std::size_t kCallerLogBuffer = 100;

// A stage's title goes out at once, so the operator sees the stage while it
// runs (the scan's PROCESSING screens are held instead when the console is
// a file).
void showStage(Console& console, std::string_view title, int colour) {
  console.showPhase(title, colour);
  console.flush();
}

void showAnalyzing(Console& console, const CallerRecord& call) {
  console.showPhase("ANALYZING........", 14);
  console.writeLine("");
  console.setColour(10);
  console.writeThenNextZone(call.node);
  console.writeLine(call.name);
  // Seen while this run waits for another node's.
  console.flush();
}

void runStages(std::string_view commandLine, RunEnvironment& env) {
  const std::string configPath = locateConfigFile(commandLine);
  const RunConfig config = readConfig(configPath);
  if (!platform::isPlainFileName(config.stationId)) {
    throw RunFailure("configuration " + configPath +
                     ": the station id holds a path separator or a NUL byte; work files stay in "
                     "the current directory");
  }
  const WorkFiles files = WorkFiles::forStation(config.stationId);

  InputChannel callerLog = InputChannel::openForReading(config.callerLogPath, kCallerLogBuffer);
  showStage(env.console, "READING.........", 9);
  CallerRecord call;
  LogScanner scanner(env.console, files.tiFile);
  scanner.scan(callerLog, call);

  showAnalyzing(env.console, call);

  float dailyCount = 0.0f;
  {
    const platform::ProcessLock lock =
        platform::ProcessLock::acquire(kSharedStateLock, kSharedStateLockWaitSeconds);
    dailyCount = DailyCounter::countThisCall(env.clock);
    HistoryUpdater::update(call, config, files, callerLog, env.warn);
  }

  showStage(env.console, "CREATING BULLETIN........", 6);
  BulletinWriter::write(files, dailyCount, config.bulletinPath, env.clock, env.warn);

  showStage(env.console, "DONE......", 15);
  platform::removeFile(files.bullFile);
  platform::removeFile(files.lcFile);
  platform::removeFile(files.buFile);
}

int twoDigitsAt(std::string_view text, std::size_t at) {
  if (at + 2 > text.size()) return -1;
  const char a = text[at];
  const char b = text[at + 1];
  if (a < '0' || a > '9' || b < '0' || b > '9') return -1;
  return (a - '0') * 10 + (b - '0');
}

}  // namespace

int runTalvenor(std::string_view commandLine, RunEnvironment& environment) {
  std::optional<std::string> failure;
  try {
    runStages(commandLine, environment);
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
  if (failure) environment.reportFailure(*failure);
  return 0;
}

std::optional<platform::LocalTime> parseFixedClock(std::string_view text) {
  // MM-DD-YYYY HH:MM:SS.hh
  if (text.size() != 22 || text[2] != '-' || text[5] != '-' || text[10] != ' ' ||
      text[13] != ':' || text[16] != ':' || text[19] != '.') {
    return std::nullopt;
  }
  platform::LocalTime t;
  t.month = twoDigitsAt(text, 0);
  t.day = twoDigitsAt(text, 3);
  const int century = twoDigitsAt(text, 6);
  const int year = twoDigitsAt(text, 8);
  t.hour = twoDigitsAt(text, 11);
  t.minute = twoDigitsAt(text, 14);
  t.second = twoDigitsAt(text, 17);
  t.hundredths = twoDigitsAt(text, 20);
  if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31 || century < 0 || year < 0 ||
      t.hour < 0 || t.hour > 23 || t.minute < 0 || t.minute > 59 || t.second < 0 ||
      t.second > 59 || t.hundredths < 0) {
    return std::nullopt;
  }
  t.year = century * 100 + year;
  return t;
}

}  // namespace talvenor
