#pragma once

// A board for the tests: the moment of the tests' runs, a console kept in
// a string, the records, configurations and boards that many tests start
// from, the shipped example board, and the station's work files.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board/caller_record.h"
#include "board/console.h"
#include "file_support.h"
#include "platform/clock.h"

namespace talvenor::testing {

// The moment the tests' runs take place, as the fixed-clock program reads
// it and as a local time.
inline constexpr const char* kRunClock = "12-22-2026 13:05:09.50";
platform::LocalTime runMoment();

// A clock fixed at one moment.
platform::LocalTime moment(int year, int month, int day, int hour, int minute, int second,
                           int hundredths);

// A console whose output is kept in a string.
class CapturedConsole {
 public:
  explicit CapturedConsole(bool terminal);
  CapturedConsole(const CapturedConsole&) = delete;
  CapturedConsole& operator=(const CapturedConsole&) = delete;

  Console& console() { return *console_; }
  // What the console has handed out so far.
  const std::string& sent() const { return bytes_; }
  // What it has handed out once everything written is flushed.
  const std::string& flushed();
  // What has gone out once the console is gone.
  std::string close();
  // Forgets what has gone out so far.
  void clear() { bytes_.clear(); }

 private:
  std::string bytes_;
  std::unique_ptr<Console> console_;
};

// The plain console lines the scan shows for a logon line.
std::string processingScreen(std::string_view logonLine);

// The worked call: JANE Q ROE on node 3, 45 minutes, two downloads and a
// message.
CallerRecord janeRoe();

// The two calls of a short caller log, as the board writes them: AL
// SMITH's on node 1, ended abnormally, then JANE Q ROE's on node 3, with
// three downloads (one named "Offers.TXT", which holds "Off" and ends
// nothing), a message and 45 minutes.
std::vector<std::string> alSmithCall();
std::vector<std::string> janeRoeCall();

// Every field of a record in file order, texts in brackets, numbers exact.
std::string describe(const CallerRecord& record);

// The fields of a record line as they stand on file, numbers as their
// text; the defaults are those of janeRoe().
struct RecordFields {
  std::string name = "JANE Q ROE";
  std::string speed = "14400";
  std::string node = " 3";
  std::string date = "03-14-94";
  std::string minutes = "45";
  std::string status = "N";
  std::string uploads = "0";
  std::string downloads = "2";
  std::string messages = "1";
  std::string city = "ELM CREEK, IL";
  std::string time = "21:07";
};

// The record line of `fields`, written out by hand, without its CR LF.
std::string recordLine(const RecordFields& fields);

// The lines of a configuration file: station id, caller log, bulletin,
// caller count, then the names that are never listed.
struct ConfigLines {
  std::string stationId = "1";
  std::string callerLog = "CALLERS.LOG";
  std::string bulletin = "LASTCALL.BBS";
  std::string callerCount = "10";
  std::vector<std::string> excluded = {};
};

std::string configBytes(const ConfigLines& config);

// A board as a run finds it: the configuration under `configName`, the
// caller log under the name the configuration gives, and count.dat and
// MORVELT.TMP where they are given.
struct BoardFiles {
  std::string configName = "talvenor.cfg";
  ConfigLines config = {};
  std::string callerLog = "";
  std::optional<std::string> countDat = std::nullopt;
  std::optional<std::string> history = std::nullopt;
};

void writeBoard(const std::string& dir, const BoardFiles& board);

// A file of the shipped example board.
std::string exampleFile(const std::string& name);

// The example board (configuration, caller log, counter) in `board`.
void copyExampleBoard(const TempDir& board);

// `text` with "{dir}" replaced by the directory a run in `board` looks up
// relative paths in.
std::string inDirectory(std::string text, const TempDir& board);

// The five work files of a station.
std::vector<std::string> workFileNames(const std::string& stationId);

// Those of the station's work files that are in `dir`.
std::vector<std::string> workFilesIn(const std::string& dir, const std::string& stationId);

}  // namespace talvenor::testing
