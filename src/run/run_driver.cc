#include "run/run_driver.h"

#include <new>
#include <optional>

#include "board/caller_record.h"
#include "board/work_files.h"
#include "bulletin/bulletin_writer.h"
#include "history/daily_counter.h"
#include "history/history_updater.h"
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

void runStages(std::string_view commandLine, RunEnvironment& env) {
  const std::string configPath = locateConfigFile(commandLine);
  const RunConfig config = readConfig(configPath);
  const WorkFiles files = WorkFiles::forStation(config.stationId);

  InputChannel callerLog =
      InputChannel::openRegularForReading(config.callerLogPath, kCallerLogBuffer);
  // Held to the end of the run: the scan writes the ti file.
  const platform::ProcessLock lock =
      platform::ProcessLock::acquire(SharedFiles::kLock, kRunLockWaitSeconds);
  showStage(env.console, "READING.........", Colour::kLightBlue);
  CallerRecord call;
  LogScanner scanner(env.console, files.tiFile);
  scanner.scan(callerLog, call);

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

}  // namespace talvenor
