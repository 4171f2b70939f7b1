#include "run/board_check.h"

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>

#include "board/counter_file.h"
#include "board/work_files.h"
#include "bulletin/history_json.h"
#include "bulletin/publication.h"
#include "history/daily_counter.h"
#include "platform/file.h"
#include "platform/path_trust.h"
#include "platform/paths.h"
#include "platform/process_lock.h"
#include "platform/run_failure.h"
#include "run/config_reader.h"
#include "run/publishing.h"
#include "run/run_driver.h"
#include "textio/clock_text.h"
#include "textio/input_channel.h"
#include "textio/whole_file.h"

namespace talvenor {
namespace {

// The most of the history the check reads: more than any configuration
// keeps.
constexpr std::size_t kMaxHistoryBytes = std::size_t{64} * 1024 * 1024;

void checkCounter(platform::Clock& clock, const WarningSink& finding) {
  try {
    const CounterFile stored = CounterFile::read(SharedFiles::kCounter);
    // The day counted only moves forward, so a machine whose clock is
    // behind counts into another machine's day without a word.
    const std::string today = dateText(clock);
    if (DailyCounter::countingDay(stored, today) != today) {
      finding(std::string(SharedFiles::kCounter) + " counts the calls of " + stored.date +
              ", a day after this machine's date, " + today +
              ": its clock is behind, or on another time zone than the node that counted; give "
              "every node one time zone and synchronised clocks");
    }
  } catch (const platform::MissingFile& failure) {
    finding(std::string(failure.what()) + "; create it with: printf '0\\r\\n0\\r\\n' > " +
            SharedFiles::kCounter);
  } catch (const RunFailure& failure) {
    finding(std::string(failure.what()) + "; it holds the date of the last run and its calls");
  }
}

// A file server stamps what a node writes with its own clock. The day a
// run counts into is this machine's, so nodes whose clocks differ from the
// server's, and so from each other's, count into other days around
// midnight; past a minute it is told.
constexpr std::chrono::seconds kClockTolerance{60};
// Written in the board's directory and deleted at once; a check cut off
// between the two leaves it, under a name that says whose it is.
constexpr const char* kClockProbe = "MORVELT.CLK";

void checkShareClock(const WarningSink& finding) {
  using std::chrono::system_clock;
  system_clock::time_point stamped;
  const system_clock::time_point before = system_clock::now();
  try {
    platform::File probe = platform::File::open(kClockProbe, platform::File::Mode::kCreateFresh);
    // Flushed first, so that the time is the one the file server gave the
    // write, and read from the file written, whatever the name holds now.
    bool told = true;
    try {
      probe.writeAll("\r\n", 2);
      probe.sync();
      stamped = probe.modified();
    } catch (const RunFailure&) {
      told = false;
    }
    probe.close();
    platform::removeFile(kClockProbe);
    if (!told) return;
  } catch (const RunFailure&) {
    // A directory the check may not write in says nothing of the clocks;
    // what keeps a run from writing there is told on its own.
    return;
  }
  const system_clock::time_point after = system_clock::now();
  const bool ahead = stamped > after + kClockTolerance;
  if (!ahead && stamped >= before - kClockTolerance) return;
  const auto seconds =
      std::chrono::round<std::chrono::seconds>(ahead ? stamped - after : before - stamped);
  finding("the board's directory gives a file written now a time " +
          std::to_string(seconds.count()) + " seconds " + (ahead ? "ahead of" : "behind") +
          " this machine's clock; synchronise the clocks of every node with the file server's, "
          "or calls counted around midnight go to the wrong day");
}

void checkHistory(const WarningSink& finding) {
  std::string bytes;
  try {
    bytes = readSmallFile(SharedFiles::kHistory, kMaxHistoryBytes);
  } catch (const platform::MissingFile&) {
    return;  // the first run starts it
  } catch (const RunFailure& failure) {
    finding(failure.what());
    return;
  }
  try {
    InputChannel in = InputChannel::fromBytes(std::move(bytes), SharedFiles::kHistory);
    bulletin::historyRecords(in);
  } catch (const RunFailure& failure) {
    finding(std::string(failure.what()) + "; mend the line, or remove it to drop that call");
  }
}

void checkCallerLog(const std::string& configPath, const RunConfig& config,
                    const WarningSink& finding) {
  try {
    InputChannel log = InputChannel::openInputForReading(config.callerLogPath);
    log.close();
  } catch (const RunFailure& failure) {
    finding(std::string(failure.what()) + "; line 2 of " + shownName(configPath) +
            " names the caller log");
  }
}

void checkBulletinDirectory(const std::string& configPath, const RunConfig& config,
                            const WarningSink& finding) {
  const std::filesystem::path directory = platform::nativePath(config.bulletinPath).parent_path();
  if (directory.empty()) return;
  std::error_code error;
  if (std::filesystem::status(directory, error).type() == std::filesystem::file_type::not_found) {
    finding("the directory of the bulletin " + shownName(config.bulletinPath) +
            " does not exist; create it, or name another bulletin on line 3 of " +
            shownName(configPath));
  }
}

}  // namespace

int checkBoard(std::string_view commandLine, const WarningSink& report, platform::Clock& clock) {
  int problems = 0;
  const WarningSink finding = [&problems, &report](const std::string& line) {
    ++problems;
    report(line);
  };
  std::string configPath;
  RunConfig config;
  try {
    configPath = locateConfigFile(commandLine);
    config = readConfig(configPath, finding);
  } catch (const RunFailure& failure) {
    finding(std::string(failure.what()) + "; give the board's configuration file");
    return problems;
  }
  const WorkFiles files = WorkFiles::forStation(config.stationId);
  // The run's trust rules, each path a finding of its own rather than the
  // run's stop.
  using platform::TrustedPart;
  const std::pair<std::string, TrustedPart> trusted[] = {
      {configPath, TrustedPart::kFileAndDirectories},
      {".", TrustedPart::kDirectories},
      {config.callerLogPath, TrustedPart::kDirectories},
      {config.bulletinPath, TrustedPart::kDirectories},
      {SharedFiles::kCounter, TrustedPart::kFileAndDirectories},
      {SharedFiles::kHistory, TrustedPart::kFileAndDirectories},
  };
  // A directory that breaks the rules is on the way to several of them:
  // it is told once, for the first.
  std::set<std::string> faults;
  for (const auto& [path, part] : trusted) {
    try {
      if (const auto line = platform::untrustedReason(path, part)) {
        const std::size_t colon = line->find(": ");
        if (faults.insert(colon == std::string::npos ? *line : line->substr(colon)).second) {
          finding(*line + "; let only the board's own account (or root) own and write it");
        }
      }
    } catch (const RunFailure& failure) {
      finding(failure.what());
    }
  }
  checkCounter(clock, finding);
  checkShareClock(finding);
  checkHistory(finding);
  checkCallerLog(configPath, config, finding);
  checkBulletinDirectory(configPath, config, finding);
  readPublications(configPath, config, files, finding);
  try {
    if (platform::ProcessLock::heldElsewhere(SharedFiles::kLock)) {
      finding(std::string(SharedFiles::kLock) +
              " is held by another process: a run waits for it up to " +
              std::to_string(static_cast<int>(kRunLockWaitSeconds)) +
              " seconds, then stops; if no run is going, end the process that holds it");
    }
  } catch (const RunFailure& failure) {
    finding(std::string(failure.what()) + "; a run takes its lock on this file");
  }
  return problems;
}

}  // namespace talvenor
