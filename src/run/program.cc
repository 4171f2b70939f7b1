#include "run/program.h"

#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "board/console.h"
#include "platform/console_streams.h"
#include "platform/file.h"
#include "platform/path_trust.h"
#include "platform/process.h"
#include "platform/run_failure.h"
#include "run/board_check.h"
#include "run/command_line.h"
#include "run/config_reader.h"
#include "run/lock_check.h"
#include "run/run_driver.h"
#include "run/run_seams.h"
#include "run/watched_run.h"
#include "textio/message_line.h"

namespace talvenor {
namespace {

void runLockTest(const CommandLineRequest& request) {
  const auto stop = [](const std::string& line) {
    platform::writeStderr("talvenor: " + text::messageLineText(line) + "\n");
  };
  if (request.lockHoldSeconds == 0) {
    stop("--lock-test=SECONDS takes a whole number of seconds from 1 to " +
         std::to_string(kLongestLockTestHold));
    return;
  }
  LockCheckEnvironment environment{
      [](const std::string& line) {
        platform::writeStdout("talvenor: " + text::messageLineText(line) + "\n");
      },
      [](std::chrono::milliseconds wait) { std::this_thread::sleep_for(wait); }};
  try {
    checkRunLock(locateConfigFile(request.configCommandLine), request.lockHoldSeconds, environment);
  } catch (const RunFailure& failure) {
    stop(failure.what());
  }
}

WatchedRunPlan watchedRunPlan() {
  WatchedRunPlan plan;
  plan.quietMilliseconds = watchQuietMilliseconds();
  return plan;
}

// "--caller-log CONFIG": the path of the caller log the configuration
// names, alone on standard output, for the systemd units, whose path unit
// then watches the log the configuration names. Changes nothing.
void answerCallerLog(const std::string& configCommandLine) {
  try {
    const RunConfig config = readConfig(locateConfigFile(configCommandLine), {});
    platform::writeStdout(config.callerLogPath + "\n");
  } catch (const RunFailure& failure) {
    platform::writeStderr("talvenor: " + text::messageLineText(failure.what()) + "\n");
  }
}

int runCheck(const std::string& configCommandLine, platform::Clock& clock) {
  const int problems = checkBoard(
      configCommandLine,
      [](const std::string& line) {
        platform::writeStdout("talvenor: " + text::messageLineText(line) + "\n");
      },
      clock);
  platform::writeStdout(problems == 0
                            ? std::string("talvenor: the board is ready\n")
                            : "talvenor: " + std::to_string(problems) +
                                  (problems == 1 ? " problem" : " problems") + " found\n");
  return problems == 0 ? 0 : 1;
}

}  // namespace

int runProgram(int argc, char** argv, platform::Clock& clock) {
  platform::prepareProcess();
  // The whole rest of the command line is the one configuration path.
  const std::vector<std::string> arguments = platform::commandLineArguments(argc, argv);
  std::string commandLine;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) commandLine += ' ';
    commandLine += arguments[i];
  }
  // The board is on a share whose file system shows modes that are not
  // the server's.
  if (takeTrustShare(commandLine)) platform::trustShareModes();
  const CommandLineRequest request = readCommandLine(commandLine);
  switch (request.asked) {
    case CommandLineRequest::Asked::kMistake:
      platform::writeStderr("talvenor: " + text::messageLineText(request.text) + "\n");
      return 0;
    case CommandLineRequest::Asked::kAnswer: platform::writeStdout(request.text); return 0;
    case CommandLineRequest::Asked::kLockTest: runLockTest(request); return 0;
    case CommandLineRequest::Asked::kCallerLog:
      answerCallerLog(request.configCommandLine);
      return 0;
    case CommandLineRequest::Asked::kCheck: return runCheck(request.configCommandLine, clock);
    case CommandLineRequest::Asked::kRun: break;
  }
  const RunMode mode = request.mode;
  const std::string& configCommandLine = request.configCommandLine;
  ConsoleStream stream =
      ConsoleStream::forStandardOutput(platform::stdoutIsTerminal(), platform::environmentValue);
  if (platform::terminalTakesUtf8()) stream.utf8 = stream.terminal;
  stream.discarded = platform::stdoutIsNullDevice();
  Console console(stream, platform::writeStdout);
  console.setBlockOutput(platform::writeStdoutBlock);
  // The run tells its warnings and its stop at its end; they go to the
  // error stream in one write, however many there are.
  std::string reports;
  // Runs on changes tell each run's lines as it ends (each stop reaches the
  // journal at once), a line said by an earlier run not again.
  std::set<std::string> told;
  const auto tell = [&reports, &told, mode] {
    if (mode == RunMode::kOnChange) {
      std::string fresh;
      std::size_t start = 0;
      while (start < reports.size()) {
        const std::size_t end = reports.find('\n', start) + 1;
        const std::string line = reports.substr(start, end - start);
        if (told.insert(line).second) fresh += line;
        start = end;
      }
      reports = std::move(fresh);
    }
    if (!reports.empty()) platform::writeStderr(reports);
    reports.clear();
  };
  RunEnvironment environment{
      console, clock,
      // A path or a field of a file may hold any byte (a quoted value can
      // hold an LF, a history line an escape sequence): each report is
      // still one line the terminal only shows.
      [&reports](const std::string& line) {
        reports += "talvenor: warning: " + text::messageLineText(line) + "\n";
      },
      [&reports](const std::string& line) {
        reports += "talvenor: " + text::messageLineText(line) + "\n";
      },
      [](const std::string& line) {
        platform::writeStdout("talvenor: " + text::messageLineText(line) + "\n");
      }};
  if (mode != RunMode::kOnChange) {
    const int status = runTalvenor(configCommandLine, environment, mode);
    tell();
    return status;
  }
  std::string logPath;
  std::optional<LogLook> before;
  environment.beforeReadingLog = [&logPath, &before](const std::string& path) {
    logPath = path;
    before = lookAtLog(path);
  };
  const WatchedRunOutcome outcome = runWhileLogChanges(
      watchedRunPlan(), {[&] {
                           before.reset();
                           runTalvenor(configCommandLine, environment, mode);
                           tell();
                           return before;
                         },
                         [&logPath] { return lookAtLog(logPath); },
                         [](int milliseconds) {
                           std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
                         }});
  if (outcome.changedAfterLast) {
    environment.warn(shownName(logPath) + " changed during each of " +
                     std::to_string(outcome.runs) +
                     " runs one after another; its next change starts the next run");
    tell();
  }
  return 0;
}

}  // namespace talvenor
