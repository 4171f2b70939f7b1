#include "run/command_line.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "platform/file.h"
#include "platform/process.h"
#include "platform/run_failure.h"
#include "run/config_reader.h"
#include "run/lock_check.h"
#include "textio/usage_text.h"
#include "version.h"

namespace talvenor {
namespace {

using Asked = CommandLineRequest::Asked;

enum class Does { kRunMode, kTrustShare, kCheck, kHelp, kVersion, kCallerLog, kLockTest };

struct TalvenorOption {
  std::string_view word = {};
  std::string_view alias = {};      // the same option spelt another way, or none
  std::string_view valueForm = {};  // what --help shows right after the word
  bool takesConfig = false;         // --help shows CONFIG after it
  bool ownCommand = false;          // --help shows it as a command, after the program's name
  std::string_view help = {};       // its lines in --help
  Does does = Does::kRunMode;
  RunMode mode = RunMode::kAfterCall;  // for Does::kRunMode
};

// Every option, in the order --help lists them.
constexpr TalvenorOption kOptions[] = {
    {.word = "--fill",
     .takesConfig = true,
     .help = "on a first install, fill the empty history with\n"
             "the newest calls of the log and publish the\n"
             "bulletin; counts no call",
     .mode = RunMode::kFill},
    {.word = "--new-calls-only",
     .takesConfig = true,
     .help = "change nothing when the log holds no call since\n"
             "the last run (for runs on events, not calls)",
     .mode = RunMode::kNewCallsOnly},
    {.word = "--on-change",
     .takesConfig = true,
     .help = "for runs whenever the caller log changes: as\n"
             "--new-calls-only, nothing either until the log's\n"
             "last call is finished; runs again while the log\n"
             "changes (up to 10 runs)",
     .mode = RunMode::kOnChange},
    {.word = "--trust-share",
     .takesConfig = true,
     .help = "the board is on a share (FUSE, SMB) that shows\n"
             "modes not the server's: check owners, not modes",
     .does = Does::kTrustShare},
    {.word = "--check",
     .takesConfig = true,
     .help = "check the board's setup without a run: one line\n"
             "per problem; changes nothing; exit status 1 when\n"
             "it found one, 0 when the board is ready",
     .does = Does::kCheck},
    {.word = "--help",
     .alias = "-h",
     .ownCommand = true,
     .help = "show this text",
     .does = Does::kHelp},
    {.word = "--version",
     .alias = "-V",
     .ownCommand = true,
     .help = "show the version",
     .does = Does::kVersion},
    {.word = "--caller-log",
     .takesConfig = true,
     .ownCommand = true,
     .help = "show the path of the caller log CONFIG names",
     .does = Does::kCallerLog},
    {.word = "--lock-test",
     .valueForm = "[=SECONDS]",
     .takesConfig = true,
     .ownCommand = true,
     .help = "hold the run lock for SECONDS (20); run meanwhile\n"
             "on another machine, say whether it kept that out",
     .does = Does::kLockTest},
};

constexpr std::string_view kSynopsis =
    "usage: talvenor [--trust-share] [--fill | --new-calls-only | --on-change] CONFIG\n"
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
    "\n";

// Where the options' help begins on each line of --help; an option whose
// names reach into it has its help begin on the next line.
constexpr std::size_t kHelpColumn = 27;

const TalvenorOption& optionDoing(Does does) {
  return *std::find_if(std::begin(kOptions), std::end(kOptions),
                       [does](const TalvenorOption& option) { return option.does == does; });
}

bool isSystemHelp(std::string_view word) {
  return !platform::helpSwitch().empty() && word == platform::helpSwitch();
}

bool namesAFile(std::string_view commandLine) {
  try {
    return platform::fileExists(locateConfigFile(commandLine));
  } catch (const RunFailure&) {
    // A name that cannot be looked at may be a board's: the run says why.
    return true;
  }
}

bool isWordOf(std::string_view word, const TalvenorOption& option) {
  return word == option.word || (!option.alias.empty() && word == option.alias);
}

bool isWordOf(std::string_view word, Does does) { return isWordOf(word, optionDoing(does)); }

// The words a command line may begin with once --trust-share is taken
// ("--lock-test" also with "=SECONDS"), the system's help switch besides.
bool isOptionWord(std::string_view word) {
  if (word.starts_with(std::string(optionDoing(Does::kLockTest).word) + "=")) return true;
  if (isSystemHelp(word)) return true;
  return std::any_of(std::begin(kOptions), std::end(kOptions), [word](const TalvenorOption& o) {
    return o.does != Does::kTrustShare && isWordOf(word, o);
  });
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

// --help and --version answer only when they are the whole command line and
// no configuration file of that name can be found.
std::optional<std::string> answerToOption(const std::string& commandLine) {
  std::optional<std::string> answer;
  if (isWordOf(commandLine, Does::kHelp) || isSystemHelp(commandLine)) answer = talvenorUsage();
  if (isWordOf(commandLine, Does::kVersion)) answer = std::string("talvenor ") + kVersion + "\n";
  try {
    if (answer && platform::fileExists(locateConfigFile(commandLine))) answer.reset();
  } catch (const RunFailure&) {
    // A name that cannot be looked at may be a board's: the run says why.
    answer.reset();
  }
  return answer;
}

// "--lock-test CONFIG" or "--lock-test=SECONDS CONFIG".
bool takeLockTest(const std::string& commandLine, CommandLineRequest& request) {
  const std::string option(optionDoing(Does::kLockTest).word);
  if (commandLine.compare(0, option.size(), option) != 0) return false;
  const std::string rest = commandLine.substr(option.size());
  int holdSeconds = kLockCheckHoldSeconds;
  std::size_t configStart = 0;
  if (!rest.empty() && rest[0] == '=') {
    const std::size_t space = rest.find(' ');
    const std::string seconds = rest.substr(1, space == std::string::npos ? space : space - 1);
    const bool whole =
        !seconds.empty() && seconds.size() <= 4 &&
        std::all_of(seconds.begin(), seconds.end(), [](char c) { return c >= '0' && c <= '9'; });
    const int value = whole ? std::stoi(seconds) : 0;
    holdSeconds = value >= 1 && value <= kLongestLockTestHold ? value : 0;
    configStart = space == std::string::npos ? rest.size() : space;
  }
  if (configStart < rest.size() && rest[configStart] != ' ') return false;
  if (platform::fileExists(locateConfigFile(commandLine))) return false;
  // Without a configuration the check stops as a run without one does.
  if (configStart < rest.size()) request.configCommandLine = rest.substr(configStart + 1);
  request.lockHoldSeconds = holdSeconds;
  return true;
}

// "--caller-log CONFIG".
bool takeCallerLog(const std::string& commandLine, CommandLineRequest& request) {
  const std::string option = std::string(optionDoing(Does::kCallerLog).word) + " ";
  if (!commandLine.starts_with(option) || namesAFile(commandLine)) return false;
  request.configCommandLine = commandLine.substr(option.size());
  return true;
}

// "--check CONFIG", by the same rule as --fill.
bool takeCheck(const std::string& commandLine, CommandLineRequest& request) {
  const std::string_view check = optionDoing(Does::kCheck).word;
  if (commandLine != check && !commandLine.starts_with(std::string(check) + " ")) return false;
  if (platform::fileExists(locateConfigFile(commandLine))) return false;
  request.configCommandLine = commandLine.substr(std::min(commandLine.size(), check.size() + 1));
  return true;
}

// "--fill CONFIG" and the other modes: the rest of the command line is the
// configuration path.
void takeRunMode(const std::string& commandLine, CommandLineRequest& request) {
  request.configCommandLine = commandLine;
  for (const TalvenorOption& option : kOptions) {
    if (option.does != Does::kRunMode) continue;
    const std::string word = std::string(option.word) + " ";
    if (commandLine.starts_with(word) && !platform::fileExists(locateConfigFile(commandLine))) {
      request.configCommandLine.erase(0, word.size());
      request.mode = option.mode;
      return;
    }
  }
}

// The option's names as --help shows them, then its lines.
void appendOptionHelp(std::string& text, const TalvenorOption& option) {
  std::string names = option.ownCommand ? "  talvenor " : "  ";
  names += option.word;
  if (!option.alias.empty()) names += ", " + std::string(option.alias);
  if (option.does == Does::kHelp && !platform::helpSwitch().empty()) {
    names += ", " + std::string(platform::helpSwitch());
  }
  names += option.valueForm;
  if (option.takesConfig) names += " CONFIG";
  text::appendOptionUsage(text, names, option.help, kHelpColumn, names.size() + 2 > kHelpColumn);
}

}  // namespace

bool takeTrustShare(std::string& commandLine) {
  const std::string option = std::string(optionDoing(Does::kTrustShare).word) + " ";
  if (namesAFile(commandLine)) return false;
  std::size_t at = std::string::npos;
  if (commandLine.starts_with(option)) {
    at = 0;
  } else if (const std::size_t space = commandLine.find(' ');
             space != std::string::npos && isOptionWord(commandLine.substr(0, space)) &&
             commandLine.compare(space + 1, option.size(), option) == 0) {
    at = space + 1;
  }
  if (at == std::string::npos) return false;
  commandLine.erase(at, option.size());
  return true;
}

CommandLineRequest readCommandLine(const std::string& commandLine) {
  CommandLineRequest request;
  if (auto mistake = optionMistake(commandLine)) {
    request.asked = Asked::kMistake;
    request.text = std::move(*mistake);
  } else if (auto answer = answerToOption(commandLine)) {
    request.asked = Asked::kAnswer;
    request.text = std::move(*answer);
  } else if (takeLockTest(commandLine, request)) {
    request.asked = Asked::kLockTest;
  } else if (takeCallerLog(commandLine, request)) {
    request.asked = Asked::kCallerLog;
  } else if (takeCheck(commandLine, request)) {
    request.asked = Asked::kCheck;
  } else {
    takeRunMode(commandLine, request);
  }
  return request;
}

std::string talvenorUsage() {
  std::string text(kSynopsis);
  for (const TalvenorOption& option : kOptions) appendOptionHelp(text, option);
  return text + "\nSee " + std::string(platform::manualName()) + ".\n";
}

}  // namespace talvenor
