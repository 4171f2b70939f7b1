/*
 * Checks the gatherer's figures against a second, much plainer way of getting them. Random calls
 * are written out as a log by logLines() and then read back through LogScanner into a
 * StatisticsGatherer, while the recount functions add up the same calls straight from memory,
 * never looking at the log's text. Both sides turn their top lists into strings of one form, so
 * that names, sums and order are compared in one step. Other tests pin down date reading, period
 * edges, the bound on callers, unreadable logon lines and a scan that stops. A gatherer gives its
 * statistics with take(), which moves them out, so it is called once, after the scan.
 */
#include "scan/statistics_gatherer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "board/call_listener.h"
#include "board/log_statistics.h"
#include "board/run_config.h"
#include "platform/run_failure.h"
#include "scan/log_scanner.h"
#include "test_support.h"
#include "textio/input_channel.h"

namespace talvenor {
namespace {

// The run's date has a four-digit year and the log's dates have two: this day is "01-02-27" in a
// log line and day number 20820 in the recounts.
constexpr const char* kToday = "01-02-2027";

// A call as the log's writer meant it, and so as a plain recount sees it.
struct LoggedCall {
  std::string name;
  // Goes into the log unpadded, as "(1)" or "(12)", but is looked up in the statistics as the text
  // nodeText() makes of it.
  int node = 1;
  long day = 0;  // day number
  int hour = 0;
  int minute = 0;
  int minutes = 0;
  int uploads = 0;
  int downloads = 0;
  int messages = 0;
};

// Names of every kind a caller types, board codes and control bytes in
// them; one differs from another in letter case only.
const std::vector<std::string> kNames = {"MARTA KOIVU",
                                         "DAVE OKAFOR",
                                         "AL",
                                         "JANE Q ROE",
                                         "SYSOP",
                                         "Sysop",
                                         "RUTH @X1FELLISON",
                                         "PIPE|04MAN",
                                         "CTRL\x01"
                                         "A",
                                         "ESC\x1b[2JER",
                                         "A VERY LONG NAME OF A CALLER"};

std::string logLines(const LoggedCall& call, int number) {
  // The recount works from call.day alone, so a date written here that reads back as another day
  // shows up as a wrong period figure. The date tests below hold both directions against fixed
  // numbers.
  const std::string date = logDateOfDay(call.day);
  char head[128];
  std::snprintf(head, sizeof head, "%s  %02d:%02d  (%d) ", date.c_str(), call.hour, call.minute,
                call.node);
  std::string lines = std::string(49, '*') + "\r\n  Caller Number " + std::to_string(number) +
                      "\r\n" + head + call.name + " (14400) (X) ELM CREEK, IL\r\n";
  // The counted lines in an order of their own.
  for (int i = 0; i < call.downloads; ++i) lines += "  (D) GAMES.ZIP\r\n";
  for (int i = 0; i < call.messages; ++i) lines += "  Message Left: To SYSOP\r\n";
  for (int i = 0; i < call.uploads; ++i) lines += "  (U) TOOLS.ZIP\r\n";
  char minutes[64];
  std::snprintf(minutes, sizeof minutes, "  Minutes on line: %4d\r\n", call.minutes);
  lines += minutes;
  // 14 minutes ends abnormally, 15 normally. LoggedCall keeps no trace of the ending, so the
  // recount expects a call to count the same either way.
  lines += call.minutes % 7 == 0 ? "  Call ended Abnormally\r\n" : "  Call ended Normally\r\n";
  return lines;
}

std::vector<LoggedCall> randomCalls(std::mt19937& random, long today, std::size_t count) {
  // A plain remainder of the generator's output, which the standard fixes for a given seed. The
  // library's distributions may differ between implementations, and a failing round could then not
  // be repeated elsewhere.
  const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  std::vector<LoggedCall> calls(count);
  for (LoggedCall& call : calls) {
    call.name = kNames[static_cast<std::size_t>(pick(static_cast<int>(kNames.size())))];
    // One call in five or so comes from nodes 10 to 12, the rest from 1 to 3, so that node texts
    // with and without padding both occur.
    call.node = pick(5) == 0 ? 10 + pick(3) : 1 + pick(3);
    // Most calls in the last 40 days; some long ago, some dated after today.
    const int when = pick(10);
    // The oldest call lies 365 * 40 = 14600 days back. From day 20820 that is day 6220, still
    // after 3652, the first day of the two-digit years' window, so its date reads back as the same
    // day. Going much further back would wrap into the next century. The recent calls reach 39
    // days back, past the month's edge at 29.
    call.day = when == 0   ? today - 365 * (1 + pick(40))
               : when == 1 ? today + 1 + pick(3)
                           : today - pick(40);
    call.hour = pick(24);
    call.minute = pick(60);
    call.minutes = 1 + pick(120);
    call.uploads = pick(3) == 0 ? pick(3) : 0;
    call.downloads = pick(4);
    call.messages = pick(2);
  }
  return calls;
}

bool inPeriod(const LoggedCall& call, StatPeriod period, long today) {
  // Negative for a call dated after today, which the lower bounds of week and month keep out: such
  // a call belongs to kAll only.
  const long back = today - call.day;
  switch (period) {
    case StatPeriod::kToday: return back == 0;
    case StatPeriod::kYesterday: return back == 1;
    case StatPeriod::kWeek: return back >= 0 && back < 7;
    case StatPeriod::kMonth: return back >= 0 && back < 30;
    case StatPeriod::kAll: return true;
  }
  return false;
}

// Figures are small whole numbers, so their sums are exact in a double and the tests can compare
// them without a tolerance.
double figureOf(const LoggedCall& call, StatFigure figure) {
  switch (figure) {
    case StatFigure::kCalls: return 1;
    case StatFigure::kMinutes: return call.minutes;
    case StatFigure::kUploads: return call.uploads;
    case StatFigure::kDownloads: return call.downloads;
    case StatFigure::kMessages: return call.messages;
  }
  return 0;
}

std::string nodeText(int node) {
  // Pads to two columns, 3 to " 3" and 12 to "12". The text must match the node key of the
  // statistics exactly, since the recount's maps are looked up by it.
  return node < 10 ? " " + std::to_string(node) : std::to_string(node);
}

// The gatherer and recountTop() both ask this one function, so a difference between their lists
// cannot come from what counts as excluded.
bool excluded(std::string_view name) {
  RunConfig config;
  config.exclusionNames = {"sysop"};
  return config.excludes(name);
}

constexpr StatPeriod kPeriods[] = {StatPeriod::kToday, StatPeriod::kYesterday, StatPeriod::kWeek,
                                   StatPeriod::kMonth, StatPeriod::kAll};
constexpr StatFigure kFigures[] = {StatFigure::kCalls, StatFigure::kMinutes, StatFigure::kUploads,
                                   StatFigure::kDownloads, StatFigure::kMessages};

// "NAME=VALUE, ..." of a top list, most first, ties to the caller seen first.
std::string recountTop(const std::vector<LoggedCall>& calls, StatFigure figure, StatPeriod period,
                       std::size_t n, bool withExcluded, long today) {
  std::vector<std::string> order;
  std::map<std::string, double> sums;
  for (const LoggedCall& call : calls) {
    if (!sums.contains(call.name)) order.push_back(call.name);
    // A call outside the period adds 0 but still makes the name's entry. The order of names is
    // thus that of their first calls in the whole log, not in the period.
    sums[call.name] += inPeriod(call, period, today) ? figureOf(call, figure) : 0;
  }
  std::vector<std::string> top;
  for (const std::string& name : order) {
    if (sums[name] > 0 && (withExcluded || !excluded(name))) top.push_back(name);
  }
  // Must be stable, as that is what settles ties: sums of 2, 5 and 2 for A, B and C, seen in that
  // order, give B, A, C.
  std::stable_sort(top.begin(), top.end(),
                   [&](const std::string& a, const std::string& b) { return sums[a] > sums[b]; });
  std::string shown;
  for (std::size_t i = 0; i < std::min(n, top.size()); ++i) {
    shown += top[i] + "=" + std::to_string(sums[top[i]]) + ", ";
  }
  return shown;
}

std::string gatheredTop(const LogStatistics& s, StatFigure figure, StatPeriod period, std::size_t n,
                        bool withExcluded) {
  // Has to build exactly the text recountTop() does, such as "AL=5.000000, ", for the two to
  // compare equal.
  std::string shown;
  for (const CallerStats* caller : s.topCallers(figure, period, n, withExcluded)) {
    shown +=
        std::string(caller->name) + "=" + std::to_string(caller->figures[period][figure]) + ", ";
  }
  return shown;
}

class StatisticsGathererTest : public testing::InTempDirTest {
 protected:
  // The log scanned once, told to a catch-up stand-in and the gatherer
  // together.
  LogStatistics gather(const std::string& log) {
    struct Counter : CallListener {
      int calls = 0;
      void callEnded(const EndedCall&) override { ++calls; }
      // The log's last call is told here and not through callEnded(), so both must count for the
      // number to be that of the whole log.
      void lastCallEnded(const CallerRecord&, const CallPlace&) override { ++calls; }
    } counter;
    StatisticsGatherer gatherer(kToday, excluded, "CALLERS.LOG",
                                [this](const std::string& line) { warnings_.push_back(line); });
    CallListeners both{&counter, &gatherer};
    testing::CapturedConsole screen(false);
    LogScanner scanner(screen.console(), nullptr, [](const std::string&) {});
    InputChannel in = InputChannel::fromBytes(log, "CALLERS.LOG");
    CallerRecord call;
    scanner.scan(in, call, &both);
    // Not reached when the scan throws: the gatherer is then destroyed on the way out, and its
    // destructor ends the thread.
    calls_ = counter.calls;
    return gatherer.take();
  }

  int calls_ = 0;
  std::vector<std::string> warnings_;
};

TEST_F(StatisticsGathererTest, EveryTopListAndNodeFigureIsARecountOfTheLog) {
  const long today = *dayOfRunDate(kToday);
  std::mt19937 random(20270102);
  // Round 0 has 4096 * 6 + 7 = 24583 calls. The last goes to lastCallEnded(); the other 24582 fill
  // six batches, two more than may wait at once, and leave six calls in the batch being filled, to
  // be counted after the thread is done.
  for (int round = 0; round < 60; ++round) {
    // The first log is long enough for the counting thread and for batches
    // to wait for it; the others are counted at the end of the scan.
    const std::size_t count =
        round == 0 ? StatisticsGatherer::kBatchCalls * (StatisticsGatherer::kBatches + 2) + 7
                   : 1 + random() % 120;
    const std::vector<LoggedCall> calls = randomCalls(random, today, count);
    std::string log = "A board's heading, before any call\r\n";
    for (std::size_t i = 0; i < calls.size(); ++i) log += logLines(calls[i], int(i) + 1);
    const LogStatistics s = gather(log);
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_EQ(calls_, int(calls.size()));

    for (const StatPeriod period : kPeriods) {
      for (const StatFigure figure : kFigures) {
        const std::string what =
            "period " + std::to_string(int(period)) + " figure " + std::to_string(int(figure));
        // A list of 3 tests the cut, one as long as kNames the complete order with its ties.
        for (const std::size_t n : {std::size_t{3}, kNames.size()}) {
          for (const bool withExcluded : {false, true}) {
            EXPECT_EQ(gatheredTop(s, figure, period, n, withExcluded),
                      recountTop(calls, figure, period, n, withExcluded, today))
                << what;
          }
        }
        std::map<std::string, double> perNode;
        double total = 0;
        std::array<double, 24> perHour{};
        for (const LoggedCall& call : calls) {
          if (!inPeriod(call, period, today)) continue;
          perNode[nodeText(call.node)] += figureOf(call, figure);
          perHour[static_cast<std::size_t>(call.hour)] += figureOf(call, figure);
          total += figureOf(call, figure);
        }
        for (const NodeStats* node : s.nodesInOrder()) {
          // A node without calls in this period has no entry in perNode; the lookup makes one of
          // 0, which is what its figure should be.
          EXPECT_EQ(node->figures[period][figure], perNode[node->node]) << what << node->node;
        }
        for (std::size_t hour = 0; hour < 24; ++hour) {
          EXPECT_EQ(s.hours[hour][period][figure], perHour[hour]) << what << " hour " << hour;
        }
        EXPECT_EQ(s.totals[period][figure], total) << what;
      }
    }
    std::map<std::string, int> nodesSeen;
    std::map<std::string, int> callersSeen;
    std::array<double, LogStatistics::kDays> perDay{};
    for (const LoggedCall& call : calls) {
      ++nodesSeen[nodeText(call.node)];
      ++callersSeen[call.name];
      const long back = today - call.day;
      // Index 0 is today, index 3 three days ago. Calls dated after today have a negative distance
      // and belong to no day.
      if (back >= 0 && back < 30) perDay[static_cast<std::size_t>(back)] += 1;
    }
    // The loop over nodes above visits only those the gatherer kept, so a node it missed
    // altogether shows up here.
    EXPECT_EQ(s.nodesInOrder().size(), nodesSeen.size());
    EXPECT_EQ(s.distinctCallers(), callersSeen.size());
    for (std::size_t day = 0; day < LogStatistics::kDays; ++day) {
      EXPECT_EQ(s.days[day][StatFigure::kCalls], perDay[day]) << "day " << day;
    }
    ASSERT_TRUE(s.firstCall.has_value());
    EXPECT_EQ(s.firstCall->name, calls.front().name);
    for (const LoggedCall& call : calls) {
      const CallerStats* caller = s.caller(call.name);
      ASSERT_NE(caller, nullptr);
      // First in the log's order, which is not the earliest date: the days of these calls are
      // random.
      const LoggedCall& first = *std::find_if(
          calls.begin(), calls.end(), [&](const LoggedCall& c) { return c.name == call.name; });
      char time[8];
      std::snprintf(time, sizeof time, "%02d:%02d", first.hour, first.minute);
      EXPECT_TRUE(caller->isFirstCall(logDateOfDay(first.day), time)) << call.name;
    }
    EXPECT_TRUE(warnings_.empty());
  }
}

TEST(LogStatisticsDates, TwoDigitYearsReadInTheirWindowAndNoDateIsNone) {
  struct Case {
    const char* date;
    std::optional<long> day;
  };
  // Worked out for one: "02-29-00" is 10957 for the first day of 2000, plus 31 and 28 days, 11016.
  // Among the refused, "1-2-2026" has the eight characters of a good date, so length alone does
  // not rule it out.
  const Case cases[] = {
      {"01-01-70", 36525},  // 2070
      {"12-31-79", 40176},  // 2079, the window's last day
      {"01-01-80", 3652},   // 1980, its first
      {"01-01-00", 10957}, {"02-29-00", 11016}, {"02-29-96", 9555}, {"02-29-01", {}},
      {"13-01-26", {}},    {"00-10-26", {}},    {"04-31-26", {}},   {"1-2-2026", {}},
      {"12/21/26", {}},    {"12-2a-26", {}},    {"", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dayOfLogDate(c.date), c.day) << c.date;
    if (c.day) {
      EXPECT_EQ(logDateOfDay(*c.day), c.date);
    }
  }
  EXPECT_EQ(dayOfRunDate("01-02-2027"), 20820);
  EXPECT_EQ(dayOfRunDate("01-02-27"), std::nullopt);
  EXPECT_EQ(hourOfLogTime("23:59"), 23);
  EXPECT_EQ(hourOfLogTime("24:00"), std::nullopt);
  // Five characters long like "09:05", so it has to be refused for its form and not its length.
  EXPECT_EQ(hourOfLogTime("9:05 "), std::nullopt);
}

TEST(LogStatisticsDates, ACallCountsInThePeriodsOfItsDay) {
  const long today = 20820;
  struct Case {
    std::optional<long> day;
    std::array<bool, kStatPeriods> in;  // today, yesterday, week, month, all
  };
  // The days come in pairs around each edge: 6 back is the week's last and 7 is out of it, 29 back
  // the month's last and 30 out.
  const Case cases[] = {
      {today, {true, false, true, true, true}},
      {today - 1, {false, true, true, true, true}},
      {today - 6, {false, false, true, true, true}},
      {today - 7, {false, false, false, true, true}},
      {today - 29, {false, false, false, true, true}},
      {today - 30, {false, false, false, false, true}},
      {today + 1, {false, false, false, false, true}},
      {std::nullopt, {false, false, false, false, true}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(periodsOf(c.day, today).in, c.in) << (c.day ? *c.day - today : 9999);
  }
}

TEST(StatisticsBound, CallersPastTheBoundCountInTotalsOnlyAndAreWarnedOfOnce) {
  std::vector<std::string> warnings;
  StatisticsGatherer gatherer(kToday, nullptr, "CALLERS.LOG",
                              [&](const std::string& line) { warnings.push_back(line); });
  CallerRecord call{.node = " 1", .date = "01-02-27", .minutes = 5, .time = "10:00"};
  // The names run from "CALLER 0" to "CALLER 100001". The first 100000 are kept and the last two
  // are left untracked; with the repeated call below, the totals reach 100003.
  for (std::size_t i = 0; i < LogStatistics::kMaxCallers + 2; ++i) {
    call.name = "CALLER " + std::to_string(i);
    gatherer.count(call);
  }
  // A known caller still counts once the bound is reached.
  call.name = "CALLER 0";
  // count() only notes that the bound was passed; the warning is given here, after the last call
  // is counted, so it comes once however many callers were left out.
  gatherer.lastCallEnded(call, CallPlace{0, 0});
  const LogStatistics s = gatherer.take();
  EXPECT_EQ(s.distinctCallers(), LogStatistics::kMaxCallers);
  EXPECT_EQ(s.untrackedCalls, 2);
  EXPECT_EQ(s.totals[StatPeriod::kToday][StatFigure::kCalls], LogStatistics::kMaxCallers + 3);
  EXPECT_EQ(s.caller("CALLER 0")->figures[StatPeriod::kAll][StatFigure::kCalls], 2);
  EXPECT_EQ(s.caller("CALLER 100000"), nullptr);
  EXPECT_EQ(warnings, std::vector<std::string>{
                          "CALLERS.LOG holds more than 100,000 distinct callers; the statistics "
                          "of callers leave out the calls of the later ones"});
}

TEST_F(StatisticsGathererTest, ACallWithALineTheScanCouldNotTakeCountsForNothing) {
  // The second call's logon line is too short for the parser; the scan
  // skips it, and that call would carry the first caller's fields.
  const std::string log = testing::crlf({
      "  Caller Number 1",
      "01-02-27  10:00  (1) MARTA KOIVU (14400) (X) TAMPERE",
      "  Minutes on line:  10",
      "  Caller Number 2",
      "01-02-27  10:3",
      "  Minutes on line:  20",
      "  Caller Number 3",
      "01-02-27  11:00  (2) AL (2400) (X) LAGOS",
      "  Minutes on line:  30",
  });
  const LogStatistics s = gather(log);
  EXPECT_EQ(s.totals[StatPeriod::kAll][StatFigure::kCalls], 2);
  // Had the second call counted with the first caller's fields, this would be 10 + 20 = 30.
  EXPECT_EQ(s.caller("MARTA KOIVU")->figures[StatPeriod::kAll][StatFigure::kMinutes], 10);
  EXPECT_EQ(s.caller("AL")->figures[StatPeriod::kToday][StatFigure::kMinutes], 30);
}

TEST_F(StatisticsGathererTest, AScanThatStopsLeavesNoCountingBehind) {
  std::mt19937 random(7);
  std::string log;
  const std::vector<LoggedCall> calls =
      randomCalls(random, *dayOfRunDate(kToday), 3 * StatisticsGatherer::kBatchCalls);
  for (std::size_t i = 0; i < calls.size(); ++i) log += logLines(calls[i], int(i) + 1);
  // The last call's logon line cannot be taken: the scan stops there.
  log += "  Caller Number 0\r\n01-02-27  10:3\r\n";
  // The exception leaves gather() with a counting thread already started. Destroying a std::thread
  // that is still joinable ends the program, so reaching the end of this test also shows that the
  // gatherer's destructor joined it.
  EXPECT_THROW((void)gather(log), RunFailure);
}

TEST_F(StatisticsGathererTest, NodesComeInTheirNumbersOrder) {
  std::string log;
  // Neither in number order nor in that of their plain texts, which would put "10" and "12" before
  // "2".
  for (const char* node : {"12", "3", "1", "10", "2"}) {
    log +=
        std::string("  Caller Number 1\r\n01-02-27  10:00  (") + node + ") AL (2400) (X) LAGOS\r\n";
  }
  std::string order;
  const LogStatistics s = gather(log);
  for (const NodeStats* node : s.nodesInOrder()) order += "[" + node->node + "]";
  EXPECT_EQ(order, "[ 1][ 2][ 3][10][12]");
}

}  // namespace
}  // namespace talvenor
