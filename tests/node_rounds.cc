/*
 * Makes caller logs and configurations for a number of nodes, starts one run of the real binary
 * per node at once, and reads back what the runs leave in their shared directory. The parsers turn
 * the count, the history and the bulletins into plain values, with -1 or an empty result for what
 * does not match. runRounds compares those values after each round and once more at the end, and
 * gathers the figures that report prints. Its checks are non-fatal gtest expectations, so a failed
 * round does not end the later ones and the figures cover the whole series.
 */
#include "node_rounds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace talvenor::testing {

std::string callerLog(const std::string& lastCaller, int node) {
  const std::string n = std::to_string(node);
  // The first call is the same in every log; only the second carries the name and node that
  // recordOf expects back.
  return crlf({
      "*************************************************",
      "  Caller Number 1",
      "12-22-26  09:30  (" + n + ") EARLY BIRD (2400) (X) PORT OFFICE, ME",
      "  Minutes on line:  12",
      "  Call ended Normally",
      "*************************************************",
      "  Caller Number 2",
      "12-22-26  11:08  (" + n + ") " + lastCaller + " (14400) (X) ELM CREEK, IL",
      "  (D) GAMES.ZIP",
      "  Minutes on line:  23",
      "  Call ended Normally",
  });
}

// The lines of a history that end in CR LF; a cut-off last line is no record.
std::vector<std::string> wholeLines(const std::string& bytes) {
  return testing::splitLines(bytes, OpenLine::kDropped);
}

// The first field of a record line.
std::string nameOf(const std::string& line) {
  if (line.size() < 2 || line[0] != '"') return {};
  // The second quote's position less one is the length: in "AL", it is at 3, which gives 2.
  // Without a closing quote the rest of the line is the name.
  return line.substr(1, line.find('"', 1) - 1);
}

// A record line of eleven fields: texts quoted, numbers bare, commas between.
bool isRecordLine(const std::string& line) {
  // Four texts, a number, a text, three numbers and two texts make the eleven. The line is matched
  // as a whole, not split at commas, since a text such as "ELM CREEK, IL" holds one.
  static const std::regex kRecord(
      R"(("[^"\r\n]*",){4}-?[0-9.E+]+,"[^"\r\n]*",(-?[0-9.E+]+,){3}"[^"\r\n]*","[^"\r\n]*")");
  return std::regex_match(line, kRecord);
}

// Nothing but whole record lines, each ended by CR LF.
bool isWholeHistory(const std::string& bytes) {
  // An empty history passes this test; one that ends in the middle of a record fails here, before
  // wholeLines would drop the cut-off line.
  if (!bytes.empty() && (bytes.size() < 2 || bytes.compare(bytes.size() - 2, 2, "\r\n") != 0)) {
    return false;
  }
  const std::vector<std::string> lines = wholeLines(bytes);
  std::size_t total = 0;
  for (const auto& line : lines) {
    if (!isRecordLine(line)) return false;
    total += line.size() + 2;
  }
  // Each line was counted with two bytes for its CR LF, so a sum that differs means bytes that
  // belong to no record.
  return total == bytes.size();
}

// The daily count of a whole count.dat, or -1.
long countOf(const std::string& bytes) {
  static const std::regex kCounter("[0-9]{2}-[0-9]{2}-[0-9]{4}\r\n ([0-9]+) \r\n");
  std::smatch match;
  if (!std::regex_match(bytes, match, kCounter)) return -1;
  return std::stol(match[1].str());
}

// Leftovers of replacements that a kill interrupted (".count.dat.talvenor-XXXXXX").
int hiddenLeftovers(const std::string& dir) {
  int n = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    // The iterator leaves out "." and "..", so they never add to the number.
    if (entry.path().filename().string().front() == '.') ++n;
  }
  return n;
}

// The record line that callerLog(name, node) gives for its last call.
std::string recordOf(const std::string& name, int node) {
  // The node has a space before it inside its quotes, so node 3 is " 3"; the other fields repeat
  // the fixed second call of callerLog.
  return "\"" + name + "\",\"14400\",\" " + std::to_string(node) +
         "\",\"12-22-26\",23,\"N\",0,1,0,\"ELM CREEK, IL\",\"11:08\"";
}

// The callers' names on a bulletin's rows, newest first.
std::vector<std::string> bulletinNames(const std::string& bytes) {
  std::vector<std::string> names;
  for (const auto& line : testing::splitLines(bytes)) {
    const std::size_t from = line.find("@X30");
    if (from == std::string::npos) continue;
    // The name lies between the two colour codes. With @X30 at 0 and @X31 at 15, the length is 15
    // - 0 - 4 = 11, padding included.
    std::string name = line.substr(from + 4, line.find("@X31", from) - from - 4);
    // For a field of blanks only, npos + 1 wraps to 0 and the whole name is erased.
    name.erase(name.find_last_not_of(' ') + 1);
    names.push_back(name);
  }
  return names;
}

// The calls received since midnight as a bulletin's footer gives them, or -1.
// A count of four digits or more puts the words on a line of their own.
long bulletinCount(const std::string& bytes) {
  static const std::regex kFooter(R"(@X0A +([0-9]+) +(\r\n +)?Calls Received Since Midnight\r\n$)");
  std::smatch match;
  if (!std::regex_search(bytes, match, kFooter)) return -1;
  return std::stol(match[1].str());
}

std::vector<std::string> historyNames(const std::string& bytes) {
  std::vector<std::string> names;
  for (const auto& line : wholeLines(bytes)) names.push_back(nameOf(line));
  return names;
}

std::string readIfThere(const std::string& path) {
  return testing::exists(path) ? readFile(path) : std::string("(missing)");
}

RoundFigures runRounds(Sharing sharing, int nodes, int rounds) {
  TempDir board;
  return runRounds(sharing, nodes, rounds, board, {board.path()});
}

RoundFigures runRounds(Sharing sharing, int nodes, int rounds, const TempDir& board,
                       const std::vector<std::string>& machines, const std::string& option) {
  TempDir errors;
  // countOf does not accept these bytes, so if no run rewrites the file the count reads as -1 and
  // the round fails.
  writeFile(board / "count.dat", "0\r\n0\r\n");
  // Every call of the rounds stays in the history, where the test finds it.
  const std::string callerCount = std::to_string(std::max(1000, nodes * rounds));
  const auto bulletinOf = [sharing](int node) {
    return sharing == Sharing::kOneStationIdAndBulletin ? std::string("LASTCALL.BBS")
                                                        : "BUL" + std::to_string(node) + ".BBS";
  };
  for (int s = 1; s <= nodes; ++s) {
    const std::string id = std::to_string(s);
    const std::string station = sharing == Sharing::kOneStationIdAndBulletin ? "1" : "S" + id;
    writeFile(board / ("CFG" + id + ".CFG"), configBytes({.stationId = station,
                                                          .callerLog = "LOG" + id + ".LOG",
                                                          .bulletin = bulletinOf(s),
                                                          .callerCount = callerCount}));
  }

  RoundFigures figures;
  std::vector<std::string> expectedNames;
  std::map<std::string, int> nodeOf;
  for (int round = 1; round <= rounds; ++round) {
    for (int s = 1; s <= nodes; ++s) {
      // Names of one width, so that they sort by round up to 89,999 rounds.
      const std::string name = "R" + std::to_string(10000 + round) + " N" + std::to_string(s);
      expectedNames.push_back(name);
      nodeOf[name] = s;
      writeFile(board / ("LOG" + std::to_string(s) + ".LOG"), callerLog(name, s));
    }
    std::vector<testing::ChildProcess> runs;
    for (int s = 1; s <= nodes; ++s) {
      const std::string id = std::to_string(s);
      // The list must not be empty, as its size is the divisor. With two machines, nodes 1 and 3
      // use the first, 2 and 4 the second.
      const std::string& machine = machines[static_cast<std::size_t>(s - 1) % machines.size()];
      const std::string config = "CFG" + id + ".CFG";
      runs.push_back(spawnTalvenor(machine, option.empty() ? config : option + " " + config,
                                   errors / ("err" + id)));
    }
    // Waiting starts only after the last spawn, so that the runs can overlap; each error file is
    // read once its run has ended.
    for (int s = 1; s <= nodes; ++s) {
      const int status = waitFor(runs[static_cast<std::size_t>(s - 1)]);
      const std::string err = readFile(errors / ("err" + std::to_string(s)));
      // Every line on the error output counts, warnings included.
      figures.stopLines += static_cast<int>(std::count(err.begin(), err.end(), '\n'));
      EXPECT_TRUE(status == 0 && err.empty()) << "round " << round << " node " << s << ": " << err;
    }
    figures.runs += nodes;

    const long counted = countOf(readFile(board / "count.dat"));
    // The count runs on over the rounds: with 4 nodes it must be 4 after the first and 8 after the
    // second.
    EXPECT_EQ(counted, figures.runs) << "round " << round;
    const std::vector<std::string> names = historyNames(readFile(board / "MORVELT.TMP"));
    EXPECT_TRUE(isWholeHistory(readFile(board / "MORVELT.TMP"))) << "round " << round;
    // names.back() below needs at least one name. A round skipped here is a failure but adds
    // nothing to staleBulletins.
    if (names.empty()) {
      ADD_FAILURE() << "round " << round << ": no history";
      continue;
    }
    // The last history line tells whose run counted last, and so which bulletin to read. A name no
    // round wrote maps to node 0, whose BUL0.BBS no configuration names.
    const std::string bulletin = readIfThere(board / bulletinOf(nodeOf[names.back()]));
    const std::vector<std::string> rows = bulletinNames(bulletin);
    const bool fresh =
        !rows.empty() && rows.front() == names.back() && bulletinCount(bulletin) == figures.runs;
    if (!fresh) ++figures.staleBulletins;
    EXPECT_TRUE(fresh) << "round " << round << ": newest call " << names.back() << "\n" << bulletin;
    if (sharing == Sharing::kOneStationIdAndBulletin) {
      EXPECT_EQ(rows, std::vector<std::string>(names.rbegin(), names.rend())) << "round " << round;
    }
  }

  const long counted = countOf(readFile(board / "count.dat"));
  // An unreadable count is -1, so 40 runs would show 41 lost counts.
  figures.lostCounts = figures.runs - static_cast<int>(counted);
  const std::string history = readFile(board / "MORVELT.TMP");
  std::vector<std::string> names = historyNames(history);
  // Rounds follow one another, so each round's calls come after the last.
  std::vector<std::string> byRound = names;
  std::stable_sort(byRound.begin(), byRound.end(), [](const std::string& a, const std::string& b) {
    // Six characters cover "R10012" but not the node, so calls of one round compare equal and the
    // stable sort keeps them in whatever order they finished.
    return a.substr(0, 6) < b.substr(0, 6);
  });
  EXPECT_EQ(names, byRound);
  // The order check above must come first, as this sort destroys the history's order;
  // set_difference needs both lists sorted.
  std::sort(names.begin(), names.end());
  std::sort(expectedNames.begin(), expectedNames.end());
  EXPECT_EQ(names, expectedNames);
  std::vector<std::string> lost;
  std::set_difference(expectedNames.begin(), expectedNames.end(), names.begin(), names.end(),
                      std::back_inserter(lost));
  // Only absent names count here. A call recorded twice leaves this figure at 0 and fails the
  // comparison of the full lists instead.
  figures.lostCalls = static_cast<int>(lost.size());
  EXPECT_EQ(testing::workFilesIn(board.path(), "1"), std::vector<std::string>{});
  return figures;
}

void report(const char* what, int nodes, const RoundFigures& f) {
  // The property keys are fixed, so a second report within one test replaces the first one's
  // values in the XML, while both printed lines remain.
  std::cout << "[ figures  ] " << what << ": " << f.runs << " runs on " << nodes
            << " nodes at once; stop lines " << f.stopLines << ", lost calls " << f.lostCalls
            << ", lost counts " << f.lostCounts << ", stale bulletins " << f.staleBulletins << "\n";
  ::testing::Test::RecordProperty("runs", f.runs);
  ::testing::Test::RecordProperty("stop_lines", f.stopLines);
  ::testing::Test::RecordProperty("lost_calls", f.lostCalls);
  ::testing::Test::RecordProperty("lost_counts", f.lostCounts);
  ::testing::Test::RecordProperty("stale_bulletins", f.staleBulletins);
}

}  // namespace talvenor::testing
