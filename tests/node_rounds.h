#pragma once

// Rounds of simultaneous runs of the real binary in one board directory, as
// the nodes of a multi-node board make them, and what the tests read back
// from the files they leave: record lines, counts and bulletin rows.

#include <string>
#include <vector>

#include "test_support.h"

namespace talvenor::testing {

// A caller log of two calls, the last of them `lastCaller`'s on `node`.
std::string callerLog(const std::string& lastCaller, int node);

// The lines of a history that end in CR LF; a cut-off last line is no record.
std::vector<std::string> wholeLines(const std::string& bytes);

// The first field of a record line.
std::string nameOf(const std::string& line);

// A record line of eleven fields: texts quoted, numbers bare, commas between.
bool isRecordLine(const std::string& line);

// Nothing but whole record lines, each ended by CR LF.
bool isWholeHistory(const std::string& bytes);

// The daily count of a whole count.dat, or -1.
long countOf(const std::string& bytes);

// Leftovers of replacements that a kill interrupted (".count.dat.talvenor-XXXXXX").
int hiddenLeftovers(const std::string& dir);

// The record line that callerLog(name, node) gives for its last call.
std::string recordOf(const std::string& name, int node);

// The callers' names on a bulletin's rows, newest first.
std::vector<std::string> bulletinNames(const std::string& bytes);

// The calls received since midnight as a bulletin's footer gives them, or -1.
// A count of four digits or more puts the words on a line of their own.
long bulletinCount(const std::string& bytes);

// The callers' names in a history, oldest first.
std::vector<std::string> historyNames(const std::string& bytes);

// The file's bytes, or "(missing)".
std::string readIfThere(const std::string& path);

// Whole runs take turns, so one bulletin shared by many nodes ends as that
// of the run that counted last.
enum class Sharing { kOwnStationIds, kOneStationIdAndBulletin };

struct RoundFigures {
  int runs = 0;
  int stopLines = 0;
  int lostCalls = 0;
  int lostCounts = 0;
  int staleBulletins = 0;
};

// `rounds` rounds of `nodes` runs started at once, each node with its own
// caller log; after every round the newest call must head the bulletin its
// run published, with the daily count of all runs so far. The board is a
// fresh directory, or `board` with node n running in machines[(n - 1) mod
// their number]: the board itself or another way to it (a mount).
RoundFigures runRounds(Sharing sharing, int nodes, int rounds);
// `option`, when not empty, goes before each run's configuration (a share
// whose modes are not the server's needs --trust-share).
RoundFigures runRounds(Sharing sharing, int nodes, int rounds, const TempDir& board,
                       const std::vector<std::string>& machines, const std::string& option = "");

// The figures on the test's output and in its XML report.
void report(const char* what, int nodes, const RoundFigures& figures);

}  // namespace talvenor::testing
