#include "run/run_driver.h"

#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "board/call_listener.h"
#include "board/caller_record.h"
#include "board/log_position.h"
#include "board/work_files.h"
#include "bulletin/bulletin_writer.h"
#include "history/call_catch_up.h"
#include "history/call_fill.h"
#include "history/daily_counter.h"
#include "history/history_updater.h"
#include "platform/file.h"
#include "platform/path_trust.h"
#include "platform/process_lock.h"
#include "platform/replacement.h"
#include "platform/run_failure.h"
#include "run/config_reader.h"
#include "run/publishing.h"
#include "run/run_seams.h"
#include "run/watched_run.h"
#include "scan/log_scanner.h"
#include "scan/statistics_gatherer.h"
#include "textio/clock_text.h"
#include "textio/input_channel.h"
#include "textio/output_channel.h"

namespace talvenor {
namespace {

// The caller log's transfer buffer: a log of hundreds of megabytes read in
// pieces of 64 KB was measured to cost three times the system time of the
// copy that pieces of 128 KB cost.
constexpr std::size_t kCallerLogBuffer = 128 * 1024;
constexpr std::size_t kPositionPiece = 4096;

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

void scanCallerLog(InputChannel& callerLog, LogScanner& scanner, CallerRecord& call,
                   CallListener& listener, const WarningSink& warn, bool warnOfEmptyLog) {
  scanner.scan(callerLog, call, &listener);
  // Every logon line gives a date of eight characters, so an empty date
  // means the log held none: the run goes on with an empty call.
  if (warnOfEmptyLog && call.date.empty()) {
    warn(shownName(callerLog.name()) +
         " holds no logon line, so the bulletin lists a call with empty fields");
  }
}

// A run uses only what its own account or root wrote: the board's shared
// files, and every directory on the way to them, to the caller log and to
// the bulletin. Another account that could write any of them could plant a
// configuration, a history or a directory of its own between two looks of a
// run; the first that breaks the rules stops the run before it opens the
// log.
void requireTrustedDirectories(const RunConfig& config) {
  using platform::TrustedPart;
  platform::requireTrustedPath(".", TrustedPart::kDirectories);
  platform::requireTrustedPath(config.callerLogPath, TrustedPart::kDirectories);
  platform::requireTrustedPath(config.bulletinPath, TrustedPart::kDirectories);
}

// The shared files are looked at only under the lock, as they are read: on
// a share, a look before it could leave the client holding an old view of a
// file that another machine's run replaces meanwhile.
void requireTrustedSharedFiles() {
  using platform::TrustedPart;
  platform::requireTrustedPath(SharedFiles::kCounter, TrustedPart::kFileAndDirectories);
  platform::requireTrustedPath(SharedFiles::kHistory, TrustedPart::kFileAndDirectories);
  platform::requireTrustedPath(LogPosition::kFile, TrustedPart::kFileAndDirectories);
}

// The place in the log of the call the history was last recorded with,
// when it goes with the history as the run found it and with this log.
std::optional<LogPosition> readPosition(const RunConfig& config, const std::string& history) {
  std::string bytes;
  try {
    platform::File file = platform::File::open(LogPosition::kFile, platform::File::Mode::kRead);
    bytes = file.readToEnd(kPositionPiece);
    file.close();
  } catch (const platform::MissingFile&) {
    return std::nullopt;
  }
  std::optional<LogPosition> position = LogPosition::fromBytes(bytes);
  if (!position || position->callerLog != config.callerLogPath ||
      position->historyHash != LogPosition::hashOf(history)) {
    return std::nullopt;
  }
  return position;
}

// A place that cannot be written costs the next run nothing but the exact
// place: it finds the call by the history's newest line. So does one that
// a power failure leaves empty or garbled (it no longer reads as a place
// that goes with the history), which is why its content is not flushed to
// disk before its rename: that flush would cost a run more than the place
// is worth.
void writePosition(const RunConfig& config, const RecordedCalls& recorded,
                   const std::string& newHistory, const WarningSink& warn) {
  const CallPlace& last = recorded.lastCallPlace();
  const LogPosition position{config.callerLogPath, last.firstByte, last.endByte,
                             LogPosition::hashOf(newHistory), recorded.lastRecordLine()};
  try {
    platform::ReplacementFile replacement(LogPosition::kFile);
    const std::string bytes = position.bytes();
    replacement.file().writeAll(bytes.data(), bytes.size());
    replacement.commit(platform::ReplacementFile::Content::kHint);
  } catch (const RunFailure& failure) {
    warn(std::string(failure.what()) +
         "; the next run finds the last call by the history's newest line");
  }
}

std::string plural(int count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// A run that stops leaves its stop record, written while it still holds
// the lock, so that the next run of the station finds it whole.
class StopRecordAtStop {
 public:
  explicit StopRecordAtStop(StopRecord& record) : record_(record) {}
  StopRecordAtStop(const StopRecordAtStop&) = delete;
  StopRecordAtStop& operator=(const StopRecordAtStop&) = delete;
  ~StopRecordAtStop() {
    if (std::uncaught_exceptions() > exceptions_) record_.writeAtStop();
  }

 private:
  StopRecord& record_;
  int exceptions_ = std::uncaught_exceptions();
};

// Replaces `path` by `bytes` in one step (see platform::ReplacementFile). A
// replacement that cannot be made is told to `warn` as `consequence` and
// the reason, and the run goes on as if it had been made; true when it was
// made. The same bytes stand in the stop record's work file in the board's
// directory, which is written first: a disk that takes them there neither
// (full, or past a file-size limit) stops the run, as the record's own
// failure. A replacement made but not flushed goes on to the caller.
bool replaceOrWarn(const std::string& path, std::string_view bytes, std::string_view consequence,
                   StopRecord& record, const WarningSink& warn) {
  try {
    platform::ReplacementFile replacement(path);
    replacement.file().writeAll(bytes.data(), bytes.size());
    replacement.commit();
    return true;
  } catch (const platform::ReplacementNotFlushed&) {
    throw;
  } catch (const RunFailure& failure) {
    record.write();
    warn(std::string(consequence) + ": " + failure.what());
    return false;
  }
}

// The bulletin takes the old one's place in one step: a caller may be
// reading it right now. Once it has, the bulletin is out, and a directory
// that could not be flushed after it (or after a file replaced before it,
// whose flush waited for this one) is no reason to stop.
void publishBulletin(const std::string& bulletin, const std::string& bulletinPath,
                     StopRecord& record, const WarningSink& warn) {
  bool published = false;
  try {
    published =
        replaceOrWarn(bulletinPath, bulletin, "the bulletin was not published", record, warn);
    platform::DirectoryFlushes::flushHeld();
  } catch (const platform::ReplacementNotFlushed& failure) {
    warn(std::string(published ? "the bulletin was published, but may not be on disk yet: "
                               : "a replaced file may not be on disk yet: ") +
         failure.what() + "; the run completed");
  }
}

// What a run's way decides, decided once from its mode.
struct RunWay {
  // The newest calls of the log into an empty history, counting none.
  bool fills = false;
  // A log without a call changes nothing (a plain run lists an empty one).
  bool needsACall = false;
  // A run that finds no call since the history's newest line changes
  // nothing.
  bool needsANewCall = false;
  // Nor does one whose log does not end with a finished call.
  bool needsAFinishedCall = false;

  static RunWay of(RunMode mode) {
    switch (mode) {
      case RunMode::kAfterCall: return {};
      case RunMode::kFill: return {.fills = true, .needsACall = true};
      case RunMode::kNewCallsOnly: return {.needsACall = true, .needsANewCall = true};
      case RunMode::kOnChange: break;
    }
    return {.needsACall = true, .needsANewCall = true, .needsAFinishedCall = true};
  }
};

void runStages(std::string_view commandLine, const RunWay way, RunEnvironment& env) {
  // Each replaced file but the place (a hint) is flushed before its
  // rename; the renames into one directory are made durable by one flush
  // of it where the order allows (the history update flushes its own
  // before anything after it), the rest when the run ends, complete or
  // stopped.
  const platform::DirectoryFlushes directoryFlushes;
  // The superuser in the directory of the board's account runs as that
  // account, so that the files it creates are the account's.
  platform::actForDirectoryOwner(".");
  const std::string configPath = locateConfigFile(commandLine);
  platform::requireTrustedPath(configPath, platform::TrustedPart::kFileAndDirectories);
  const RunConfig config = readConfig(configPath, env.warn);
  const WorkFiles files = WorkFiles::forStation(config.stationId);
  requireTrustedDirectories(config);
  // The sysop's own bulletins, made ready before the scan.
  const Publications publications = readPublications(configPath, config, files, env.warn);

  if (env.beforeReadingLog) env.beforeReadingLog(config.callerLogPath);
  InputChannel callerLog =
      InputChannel::openInputForReading(config.callerLogPath, kCallerLogBuffer);
  // Whether the call is finished is told by the very bytes the scan reads.
  if (way.needsAFinishedCall) callerLog.keepLastBytes(kFinishedCallTail);
  // Held to the end of the run, a stop's record included.
  const platform::ProcessLock lock =
      platform::ProcessLock::acquire(SharedFiles::kLock, kRunLockWaitSeconds, env.warn);
  StopRecord record(files);
  const StopRecordAtStop leftAtStop(record);
  requireTrustedSharedFiles();
  // One reading of the clock gives the run its moment: the day it counts
  // into, the day it stores, the caught-up calls of today, the bulletin's
  // time. Midnight during the run changes none of them.
  platform::FixedClock clock(env.clock.now());
  // The history is read before the scan, which looks in the log for the
  // call of its newest line.
  std::string history = HistoryUpdater::readHistory();
  if (way.fills && CallCatchUp::newestLine(history)) {
    env.note(std::string(SharedFiles::kHistory) +
             " already holds calls; --fill only fills an empty history, so nothing was changed");
    return;
  }
  showStage(env.console, "READING.........", Colour::kLightBlue);
  CallerRecord call;
  std::optional<LogPosition> position = readPosition(config, history);
  // The calls recorded before the last one: a fill's newest calls, or the
  // calls since the history's newest line.
  std::unique_ptr<RecordedCalls> recorded;
  if (way.fills) {
    recorded = std::make_unique<CallFill>(std::move(history), config);
  } else {
    recorded = std::make_unique<CallCatchUp>(std::move(history), config, std::move(position));
  }
  LogScanner scanner(env.console, &record, env.warn);
  // The log's statistics, gathered by the same scan, only when a
  // publication shows them.
  std::optional<StatisticsGatherer> gatherer;
  if (bulletin::showStatistics(publications.entries)) {
    gatherer.emplace(
        dateText(clock), [&config](std::string_view name) { return config.excludes(name); },
        shownName(callerLog.name()), env.warn);
  }
  if (gatherer) {
    CallListeners both{recorded.get(), &*gatherer};
    scanCallerLog(callerLog, scanner, call, both, env.warn, !way.needsACall);
  } else {
    scanCallerLog(callerLog, scanner, call, *recorded, env.warn, !way.needsACall);
  }
  if (way.needsAFinishedCall && !endsWithFinishedCall(callerLog.lastBytes())) {
    env.note("the last call of " + shownName(callerLog.name()) +
             " is not finished; nothing was changed");
    return;
  }
  // Every logon line gives a date of eight characters, so an empty date
  // means the log held none.
  if (way.needsACall && call.date.empty()) {
    env.note(shownName(callerLog.name()) + " holds no call; nothing was changed");
    return;
  }
  if (way.needsANewCall && recorded->noCallSince()) {
    env.note("no call since the last run; nothing was changed");
    return;
  }

  const std::string logName = shownName(callerLog.name());
  callerLog.close();

  showAnalyzing(env.console, call);
  // The count is made before the history is replaced and stored right
  // after it, so that a call the history holds has been counted, unless the
  // run stops between the two. A run counts the calls it records: none when
  // the last call is the history's newest line already (a run again, or a
  // second node's run after the first caught its call up), and none for a
  // fill.
  const int caughtUp = recorded->recordedCalls();
  const int lastCall = recorded->noCallSince() ? 0 : 1;
  // The day counted only moves forward: a run whose clock is behind the
  // stored day's counts into that day, its caught-up calls of that day too.
  const DailyCounter::Stored stored = DailyCounter::read();
  const std::string day = DailyCounter::countingDay(stored, dateText(clock));
  const int calls = way.fills ? 0 : lastCall + recorded->recordedOn(day);
  const float dailyCount = DailyCounter::countAfter(stored, day, calls);

  const HistoryUpdate update = HistoryUpdater::update(call, config, recorded->takeHistory());
  if (update.currentLineCompared) record.pass(StopRecord::File::kTmp);
  record.hold(StopRecord::File::kLc, update.history);
  // The outcome of the history's replacement is not examined further: when
  // it fails, the old history stays whole and the run goes on.
  HistoryListing listing{update.sourceLines, false};
  listing.historyRewritten = replaceOrWarn(SharedFiles::kHistory, update.history,
                                           "the history was not rewritten", record, env.warn);
  // The history is on disk before count.dat or the bulletin is replaced
  // after it: a board that crashes never counts a call its history lacks.
  // A history left as it was takes the count with it: the next run records
  // the call and counts it then. The count goes with the history, after the
  // place of its newest call in the log.
  platform::DirectoryFlushes::flushHeld();
  if (listing.historyRewritten) {
    writePosition(config, *recorded, update.history, env.warn);
    if (!way.fills) DailyCounter::store(day, dailyCount);
  }
  record.hold(StopRecord::File::kBull, update.newestFirst);
  if (!way.fills && caughtUp > 0) {
    env.warn("recorded " +
             plural(caughtUp, "call that no earlier run had", "calls that no earlier run had") +
             " recorded (" + logName + " lines " + std::to_string(recorded->firstLine()) + "-" +
             std::to_string(recorded->lastLine()) + ")" +
             (recorded->newLog() ? ": " + logName +
                                       " is a new log, no call of it the history's newest and "
                                       "every one later"
                                 : ""));
  }

  showStage(env.console, "CREATING BULLETIN........", Colour::kBrown);
  beforePublishing();
  record.hold(StopRecord::File::kBu, {});
  std::string bulletin;
  try {
    BulletinWriter::make(update.newestFirst, files.bullFile, dailyCount, clock, listing, bulletin);
  } catch (const RunFailure&) {
    record.change(StopRecord::File::kBu, std::move(bulletin));
    throw;
  }
  record.change(StopRecord::File::kBu, bulletin);
  publishBulletin(bulletin, config.bulletinPath, record, env.warn);
  const std::optional<LogStatistics> statistics =
      gatherer ? std::optional<LogStatistics>(gatherer->take()) : std::nullopt;
  publish(publications, listing.historyRewritten ? &update.history : nullptr, bulletin, dailyCount,
          statistics ? &*statistics : nullptr, clock, env.warn);

  showStage(env.console, "DONE......", Colour::kWhite);
  // The bulletin is out: a work file left behind is no stop of this run, and
  // the next run with the station id writes it afresh.
  record.removeWritten(env.warn);
}

}  // namespace

int runTalvenor(std::string_view commandLine, RunEnvironment& environment, RunMode mode) {
  // Warnings wait for the end of the run: on a terminal the next title would
  // clear them from the screen.
  std::vector<std::string> warnings;
  RunEnvironment run = environment;
  run.warn = [&warnings](const std::string& line) { warnings.push_back(line); };
  std::vector<std::string> notes;
  run.note = [&notes](const std::string& line) { notes.push_back(line); };
  std::optional<std::string> failure;
  try {
    runStages(commandLine, RunWay::of(mode), run);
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
  if (environment.note) {
    for (const std::string& line : notes) environment.note(line);
  }
  if (failure) environment.reportFailure(*failure);
  return 0;
}

}  // namespace talvenor
