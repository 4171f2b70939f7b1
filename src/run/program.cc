#include "run/program.h"

#include <algorithm>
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
#include "run/config_reader.h"
#include "run/lock_check.h"
#include "run/run_driver.h"
#include "run/watched_run.h"
#include "textio/message_line.h"
#include "version.h"

namespace talvenor {
namespace {

std::string usage() {
  // The texts stand in one column with or without the system's switch.
  std::string helpWords = "--help, -h";
  if (!platform::helpSwitch().empty()) helpWords += ", " + std::string(platform::helpSwitch());
  helpWords.resize(16, ' ');
  return "usage: talvenor [--trust-share] [--fill | --new-calls-only | --on-change] CONFIG\n"
         "       talvenor [--trust-share] --check CONFIG\n"
         "\n"
         "Run once after every call, in the board's directory: reads the caller log\n"
         "named in the configuration file CONFIG, counts the call in count.dat, keeps\n"
         "the recent callers in MORVELT.TMP (both in the current directory) and\n"
         "publishes the last-callers bulletin named in CONFIG.\n"
         "\n"
         "The whole command line is the one configuration path. A run's exit status\n"
         "is always 0; a stop or a warning is one line on standard error.\n"
         "\n"
         "A call that no earlier run recorded (a run stopped, or one run for two\n"
         "calls) is recorded before the last call of the log, with a warning.\n"
         "\n"
         "  --fill CONFIG            on a first install, fill the empty history with\n"
         "                           the newest calls of the log and publish the\n"
         "                           bulletin; counts no call\n"
         "  --new-calls-only CONFIG  change nothing when the log holds no call since\n"
         "                           the last run (for runs on events, not calls)\n"
         "  --on-change CONFIG       for runs whenever the caller log changes: as\n"
         "                           --new-calls-only, nothing either until the log's\n"
         "                           last call is finished; runs again while the log\n"
         "                           changes (up to 10 runs)\n"
         "  --trust-share CONFIG     the board is on a share (FUSE, SMB) that shows\n"
         "                           modes not the server's: check owners, not modes\n"
         "  --check CONFIG           check the board's setup without a run: one line\n"
         "                           per problem; changes nothing; exit status 1 when\n"
         "                           it found one, 0 when the board is ready\n"
         "  talvenor " +
         helpWords +
         "show this text\n"
         "  talvenor --version, -V   show the version\n"
         "  talvenor --caller-log CONFIG\n"
         "                           show the path of the caller log CONFIG names\n"
         "  talvenor --lock-test[=SECONDS] CONFIG\n"
         "                           hold the run lock for SECONDS (20); run meanwhile\n"
         "                           on another machine, say whether it kept that out\n"
         "\n"
         "See " +
         std::string(platform::manualName()) + ".\n";
}

// --help and --version answer only when they are the whole command line and
// no configuration file of that name can be found: a board whose
// configuration is called "-h" keeps working.
std::optional<std::string> answerToOption(const std::string& commandLine) {
  std::optional<std::string> answer;
  const bool helpSwitch = !platform::helpSwitch().empty() && commandLine == platform::helpSwitch();
  if (commandLine == "--help" || commandLine == "-h" || helpSwitch) answer = usage();
  if (commandLine == "--version" || commandLine == "-V") {
    answer = std::string("talvenor ") + kVersion + "\n";
  }
  try {
    if (answer && platform::fileExists(locateConfigFile(commandLine))) answer.reset();
  } catch (const RunFailure&) {
    // A name that cannot be looked at may be a board's: the run says why.
    answer.reset();
  }
  return answer;
}

struct LockTestRequest {
  std::string configCommandLine;
  int holdSeconds = kLockCheckHoldSeconds;
};

constexpr const char* kLockTestOption = "--lock-test";
constexpr const char* kCallerLogOption = "--caller-log";
constexpr int kLongestLockTestHold = 3600;

// "--lock-test CONFIG" or "--lock-test=SECONDS CONFIG", by the same rule as
// --help: a configuration file of that whole name is a run.
std::optional<LockTestRequest> lockTestRequest(const std::string& commandLine) {
  const std::string option(kLockTestOption);
  if (commandLine.compare(0, option.size(), option) != 0) return std::nullopt;
  const std::string rest = commandLine.substr(option.size());
  LockTestRequest request;
  std::size_t configStart = 0;
  if (!rest.empty() && rest[0] == '=') {
    const std::size_t space = rest.find(' ');
    const std::string seconds = rest.substr(1, space == std::string::npos ? space : space - 1);
    long value = 0;
    bool whole = !seconds.empty() && seconds.size() <= 4;
    for (const char c : seconds) {
      whole = whole && c >= '0' && c <= '9';
      if (whole) value = value * 10 + (c - '0');
    }
    request.holdSeconds =
        whole && value >= 1 && value <= kLongestLockTestHold ? static_cast<int>(value) : 0;
    configStart = space == std::string::npos ? rest.size() : space;
  }
  if (configStart < rest.size() && rest[configStart] != ' ') return std::nullopt;
  // Without a configuration the check stops as a run without one does.
  if (configStart < rest.size()) request.configCommandLine = rest.substr(configStart + 1);
  if (platform::fileExists(locateConfigFile(commandLine))) return std::nullopt;
  return request;
}

void runLockTest(const LockTestRequest& request) {
  const auto stop = [](const std::string& line) {
    platform::writeStderr("talvenor: " + text::messageLineText(line) + "\n");
  };
  if (request.holdSeconds == 0) {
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
    checkRunLock(locateConfigFile(request.configCommandLine), request.holdSeconds, environment);
  } catch (const RunFailure& failure) {
    stop(failure.what());
  }
}

// "--fill CONFIG" and "--new-calls-only CONFIG": the rest of the command line
// is the configuration path. A configuration file whose name is the whole
// command line still wins.
RunMode takeRunMode(std::string& commandLine) {
  static constexpr std::pair<std::string_view, RunMode> kModes[] = {
      {"--fill ", RunMode::kFill},
      {"--new-calls-only ", RunMode::kNewCallsOnly},
      {"--on-change ", RunMode::kOnChange}};
  for (const auto& [option, mode] : kModes) {
    if (commandLine.starts_with(option) && !platform::fileExists(locateConfigFile(commandLine))) {
      commandLine.erase(0, option.size());
      return mode;
    }
  }
  return RunMode::kAfterCall;
}

WatchedRunPlan& watchedRunPlan() {
  static WatchedRunPlan plan;
  return plan;
}

// The words a command line may begin with ("--lock-test" also with
// "=SECONDS"), the system's help switch besides.
bool isOptionWord(std::string_view word) {
  static constexpr std::string_view kWords[] = {
      "--help",         "-h",
      "--version",      "-V",
      "--fill",         "--new-calls-only",
      "--on-change",    kLockTestOption,
      kCallerLogOption, "--check",
  };
  if (word.starts_with(std::string(kLockTestOption) + "=")) return true;
  if (!platform::helpSwitch().empty() && word == platform::helpSwitch()) return true;
  return std::find(std::begin(kWords), std::end(kWords), word) != std::end(kWords);
}

bool namesAFile(std::string_view commandLine) {
  try {
    return platform::fileExists(locateConfigFile(commandLine));
  } catch (const RunFailure&) {
    // A name that cannot be looked at may be a board's: the run says why.
    return true;
  }
}

// A command line that names no configuration file and begins with a word
// of two dashes that is no option, or with two options: the sysop mistyped
// or mixed up the options, and "cannot open --bogus" would not say so.
std::optional<std::string> optionMistake(std::string_view commandLine) {
  const auto firstWord = [](std::string_view t) { return t.substr(0, t.find(' ')); };
  const std::string_view first = firstWord(commandLine);
  const std::string_view rest =
      first.size() < commandLine.size() ? commandLine.substr(first.size() + 1) : "";
  const std::string_view second = firstWord(rest);
  const auto unknown = [](std::string_view word) {
    return "unknown option " + std::string(word) + "; try 'talvenor --help'";
  };
  if (namesAFile(commandLine)) return std::nullopt;
  if (!isOptionWord(first)) {
    if (first.starts_with("--")) return unknown(first);
    return std::nullopt;
  }
  if (namesAFile(rest)) return std::nullopt;
  const auto name = [](std::string_view word) {
    return std::string(word.substr(0, word.find('=')));
  };
  if (isOptionWord(second)) {
    if (name(first) == name(second)) return name(first) + " is given twice";
    return name(first) + " and " + name(second) + " cannot go together";
  }
  if (second.starts_with("--")) return unknown(second);
  return std::nullopt;
}

// "--caller-log CONFIG": the path of the caller log the configuration
// names, alone on standard output, for the systemd units, whose path unit
// then watches the log the configuration names. Changes nothing.
bool answerCallerLog(const std::string& commandLine) {
  const std::string option = std::string(kCallerLogOption) + " ";
  if (!commandLine.starts_with(option) || namesAFile(commandLine)) return false;
  try {
    const RunConfig config = readConfig(locateConfigFile(commandLine.substr(option.size())), {});
    platform::writeStdout(config.callerLogPath + "\n");
  } catch (const RunFailure& failure) {
    platform::writeStderr("talvenor: " + text::messageLineText(failure.what()) + "\n");
  }
  return true;
}

// "--trust-share": the board is on a share whose file system shows modes
// that are not the server's. First on the command line or right after the
// option it goes with; by the same rule as the others, a configuration file
// of the whole command line's name is a run.
bool takeTrustShare(std::string& commandLine) {
  static const std::string kOption = "--trust-share ";
  if (namesAFile(commandLine)) return false;
  std::size_t at = std::string::npos;
  if (commandLine.starts_with(kOption)) {
    at = 0;
  } else if (const std::size_t space = commandLine.find(' ');
             space != std::string::npos && isOptionWord(commandLine.substr(0, space)) &&
             commandLine.compare(space + 1, kOption.size(), kOption) == 0) {
    at = space + 1;
  }
  if (at == std::string::npos) return false;
  commandLine.erase(at, kOption.size());
  platform::trustShareModes();
  return true;
}

// "--check CONFIG", by the same rule as --fill: the configuration path
// when the command line asks for a check.
std::optional<std::string> checkRequest(const std::string& commandLine) {
  static constexpr std::string_view kCheck = "--check";
  if (commandLine != kCheck && !commandLine.starts_with(std::string(kCheck) + " ")) {
    return std::nullopt;
  }
  if (platform::fileExists(locateConfigFile(commandLine))) return std::nullopt;
  return commandLine.substr(std::min(commandLine.size(), kCheck.size() + 1));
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

void setWatchQuiet(int milliseconds) { watchedRunPlan().quietMilliseconds = milliseconds; }

int runProgram(int argc, char** argv, platform::Clock& clock,
               std::function<void()> beforePublishing) {
  platform::prepareProcess();
  // The whole rest of the command line is the one configuration path.
  const std::vector<std::string> arguments = platform::commandLineArguments(argc, argv);
  std::string commandLine;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) commandLine += ' ';
    commandLine += arguments[i];
  }
  takeTrustShare(commandLine);
  if (const auto mistake = optionMistake(commandLine)) {
    platform::writeStderr("talvenor: " + text::messageLineText(*mistake) + "\n");
    return 0;
  }
  if (const auto answer = answerToOption(commandLine)) {
    platform::writeStdout(*answer);
    return 0;
  }
  if (const auto request = lockTestRequest(commandLine)) {
    runLockTest(*request);
    return 0;
  }
  if (answerCallerLog(commandLine)) return 0;
  if (const auto configCommandLine = checkRequest(commandLine))
    return runCheck(*configCommandLine, clock);
  const RunMode mode = takeRunMode(commandLine);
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
      std::move(beforePublishing),
      [](const std::string& line) {
        platform::writeStdout("talvenor: " + text::messageLineText(line) + "\n");
      }};
  if (mode != RunMode::kOnChange) {
    const int status = runTalvenor(commandLine, environment, mode);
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
                           runTalvenor(commandLine, environment, mode);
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
