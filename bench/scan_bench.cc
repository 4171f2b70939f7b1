// Throughput of the work every run repeats: reading the whole caller log
// line by line and scanning it, the number rules, and the history update.
// A board's caller log grows by every call for years, so the log cases are
// sized in megabytes and report bytes per second and time per line.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "board/call_listener.h"
#include "board/caller_record.h"
#include "board/console.h"
#include "board/history_file.h"
#include "board/run_config.h"
#include "board/work_files.h"
#include "history/history_updater.h"
#include "scan/log_scanner.h"
#include "scan/statistics_gatherer.h"
#include "textio/input_channel.h"
#include "textio/number_text.h"
#include "textio/output_channel.h"

namespace talvenor {
namespace {

// A fresh directory made the current one for the life of the object, so
// that the ti file, MORVELT.TMP and the work files never land in the
// directory the benchmark was started from.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "talvenor-bench-XXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (::mkdtemp(name.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = name.data();
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
};

// A small deterministic generator, so every run scans the same bytes.
class Dice {
 public:
  std::uint32_t next() {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::uint32_t>(state_ >> 33);
  }
  std::uint32_t below(std::uint32_t n) { return next() % n; }
  template <std::size_t N>
  const char* pick(const std::array<const char*, N>& items) {
    return items[below(static_cast<std::uint32_t>(N))];
  }

 private:
  std::uint64_t state_ = 20261221;
};

constexpr std::array<const char*, 12> kFirstNames = {"MARTA", "DAVE", "RUTH",  "JANE Q",
                                                     "PEKKA", "AL",   "SUSAN", "OLLI",
                                                     "NGOZI", "HANS", "LIISA", "TOM"};
constexpr std::array<const char*, 12> kLastNames = {"KOIVU",    "OKAFOR",  "ELLISON", "ROE",
                                                    "VIRTANEN", "SMITH",   "BAKER",   "LAINE",
                                                    "EZE",      "MUELLER", "NIEMI",   "HARDY"};
constexpr std::array<const char*, 7> kSpeeds = {"2400",  "9600",  "14400", "28800",
                                                "33600", "57600", "2400E"};
constexpr std::array<const char*, 10> kCities = {
    "TAMPERE, FI", "LAGOS",       "LOCAL",     "ELM CREEK, IL", "RIVERTON",
    "OULU, FI",    "HAMBURG, DE", "TURKU, FI", "PORTLAND, OR",  "LEEDS, UK"};
constexpr std::array<const char*, 12> kFiles = {
    "ANSIPACK.ZIP", "TELEGARD.TXT", "GAMES.ZIP",  "TOOLS.ZIP",    "FIDONEWS.TXT", "PKZ204G.EXE",
    "NODELIST.ARC", "DOOMV12.ZIP",  "QMODEM.ZIP", "ALLFILES.TXT", "MODEMFAQ.TXT", "ARJ241.EXE"};

void appendLine(std::string& log, std::string_view line) {
  log.append(line);
  log.append("\r\n");
}

// A caller log of `calls` calls in the board's layout: separator, call
// header, logon line, a few file lines, sometimes a message, the minutes
// and the end status; every line ends with CR LF. About 230 bytes a call.
std::string makeCallerLog(int calls) {
  Dice dice;
  std::string log;
  log.reserve(static_cast<std::size_t>(calls) * 240);
  char buffer[160];
  for (int i = 0; i < calls; ++i) {
    appendLine(log, "*************************************************");
    std::snprintf(buffer, sizeof buffer, "  Caller Number %d", i + 1);
    appendLine(log, buffer);
    std::snprintf(buffer, sizeof buffer, "%02u-%02u-%02u  %02u:%02u  (%u) %s %s (%s) (X) %s",
                  dice.below(12) + 1, dice.below(28) + 1, dice.below(100), dice.below(24),
                  dice.below(60), dice.below(4) + 1, dice.pick(kFirstNames), dice.pick(kLastNames),
                  dice.pick(kSpeeds), dice.pick(kCities));
    appendLine(log, buffer);
    const std::uint32_t downloads = dice.below(5);
    for (std::uint32_t d = 0; d < downloads; ++d) {
      std::snprintf(buffer, sizeof buffer, "  (D) %s", dice.pick(kFiles));
      appendLine(log, buffer);
    }
    if (dice.below(6) == 0) {
      std::snprintf(buffer, sizeof buffer, "  (U) %s", dice.pick(kFiles));
      appendLine(log, buffer);
    }
    if (dice.below(4) == 0) appendLine(log, "  Message Left: To SYSOP");
    std::snprintf(buffer, sizeof buffer, "  Minutes on line: %3u", dice.below(90) + 1);
    appendLine(log, buffer);
    appendLine(log, dice.below(10) == 0 ? "  Call ended Abnormally" : "  Call ended Normally");
  }
  return log;
}

// 20,000 calls, about 4.5 MB: large enough that a pass is dominated by the
// per-line work, small enough to sit in the cache hierarchy's outer levels
// like the tail of a real log does.
constexpr int kBenchCalls = 20000;

const std::string& benchLog() {
  static const std::string log = makeCallerLog(kBenchCalls);
  return log;
}

void reportLog(benchmark::State& state, std::int64_t linesPerPass) {
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(benchLog().size()));
  state.counters["lines"] = static_cast<double>(linesPerPass);
  // Shown as a time: the seconds one line costs.
  state.counters["per_line"] = benchmark::Counter(
      static_cast<double>(linesPerPass),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

std::int64_t readAllLines(InputChannel& log) {
  std::int64_t lines = 0;
  while (!log.atEnd()) {
    std::string line = log.readLine();
    benchmark::DoNotOptimize(line.data());
    ++lines;
  }
  return lines;
}

// The scan's own way: each line a view into the channel's block.
std::int64_t viewAllLines(InputChannel& log) {
  std::int64_t lines = 0;
  while (!log.atEnd()) {
    const InputChannel::LineView line = log.readLineView();
    benchmark::DoNotOptimize(line.text.data());
    ++lines;
  }
  return lines;
}

void writeBenchLog(const char* path) {
  std::FILE* file = std::fopen(path, "wb");
  if (file == nullptr) throw std::runtime_error("cannot write the caller log");
  const std::string& bytes = benchLog();
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  if (std::fclose(file) != 0 || !written) throw std::runtime_error("cannot write the caller log");
}

// The log's lines read from memory by `readAll` (copied or as views).
void readFromMemory(benchmark::State& state, std::int64_t (*readAll)(InputChannel&)) {
  const std::string& bytes = benchLog();
  std::int64_t lines = 0;
  for (auto _ : state) {
    state.PauseTiming();
    InputChannel log = InputChannel::fromBytes(bytes, "CALLERS.LOG");
    state.ResumeTiming();
    lines = readAll(log);
  }
  reportLog(state, lines);
}

void BM_ReadLineFromMemory(benchmark::State& state) { readFromMemory(state, readAllLines); }
BENCHMARK(BM_ReadLineFromMemory)->Unit(benchmark::kMillisecond);

void BM_ReadLineViewFromMemory(benchmark::State& state) { readFromMemory(state, viewAllLines); }
BENCHMARK(BM_ReadLineViewFromMemory)->Unit(benchmark::kMillisecond);

// The run's own path: a file opened with the caller log's record length.
void BM_ReadLineFromFile(benchmark::State& state) {
  const ScratchDir dir;
  writeBenchLog("CALLERS.LOG");
  std::int64_t lines = 0;
  for (auto _ : state) {
    InputChannel log = InputChannel::openForReading("CALLERS.LOG", 100);
    lines = readAllLines(log);
  }
  reportLog(state, lines);
}
BENCHMARK(BM_ReadLineFromFile)->Unit(benchmark::kMillisecond);

void ignoreWarning(const std::string& line) { benchmark::DoNotOptimize(line.data()); }

std::int64_t countLines(std::string_view bytes) {
  std::int64_t lines = 0;
  for (const char byte : bytes) lines += byte == '\r' ? 1 : 0;
  return lines;
}

// The whole scan as a run makes it, the PROCESSING screens included; the
// console is not a terminal and its output goes nowhere. The first minutes
// line clears the ti file's name, so the scan works in a scratch directory.
void BM_LogScan(benchmark::State& state) {
  const ScratchDir dir;
  const std::string& bytes = benchLog();
  Console console(false, [](std::string_view shown) { benchmark::DoNotOptimize(shown.data()); });
  StopRecord record(WorkFiles::forStation("1"));
  for (auto _ : state) {
    state.PauseTiming();
    InputChannel log = InputChannel::fromBytes(bytes, "CALLERS.LOG");
    CallerRecord call;
    LogScanner scanner(console, &record, ignoreWarning);
    state.ResumeTiming();
    scanner.scan(log, call);
    benchmark::DoNotOptimize(call);
  }
  reportLog(state, countLines(bytes));
}
BENCHMARK(BM_LogScan)->Unit(benchmark::kMillisecond);

void BM_LogScanFromFile(benchmark::State& state) {
  const ScratchDir dir;
  writeBenchLog("CALLERS.LOG");
  Console console(false, [](std::string_view shown) { benchmark::DoNotOptimize(shown.data()); });
  StopRecord record(WorkFiles::forStation("1"));
  for (auto _ : state) {
    InputChannel log = InputChannel::openForReading("CALLERS.LOG", 100);
    CallerRecord call;
    LogScanner scanner(console, &record, ignoreWarning);
    scanner.scan(log, call);
    benchmark::DoNotOptimize(call);
  }
  reportLog(state, countLines(benchLog()));
}
BENCHMARK(BM_LogScanFromFile)->Unit(benchmark::kMillisecond);

// The scan told of every call, as the run's catch-up is, by a listener that
// does nothing; with statistics, the gatherer told too. The two side by
// side are what statistics add to a run's scan.
struct IdleListener : CallListener {
  void callEnded(const EndedCall& call) override { benchmark::DoNotOptimize(call.lastLine); }
  void lastCallEnded(const CallerRecord& call, const CallPlace&) override {
    benchmark::DoNotOptimize(call);
  }
};

void BM_LogScanTellingCalls(benchmark::State& state) {
  const ScratchDir dir;
  const std::string& bytes = benchLog();
  Console console(false, [](std::string_view shown) { benchmark::DoNotOptimize(shown.data()); });
  StopRecord record(WorkFiles::forStation("1"));
  const bool withStatistics = state.range(0) != 0;
  for (auto _ : state) {
    state.PauseTiming();
    InputChannel log = InputChannel::fromBytes(bytes, "CALLERS.LOG");
    CallerRecord call;
    LogScanner scanner(console, &record, ignoreWarning);
    IdleListener idle;
    StatisticsGatherer gatherer("12-21-2026", nullptr, "CALLERS.LOG", ignoreWarning);
    CallListeners listeners{&idle, withStatistics ? &gatherer : nullptr};
    state.ResumeTiming();
    scanner.scan(log, call, &listeners);
    benchmark::DoNotOptimize(call);
    state.PauseTiming();
    LogStatistics statistics = gatherer.take();
    benchmark::DoNotOptimize(statistics);
    state.ResumeTiming();
  }
  reportLog(state, countLines(bytes));
}
BENCHMARK(BM_LogScanTellingCalls)
    ->ArgName("statistics")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);

// Values a run prints: counts, minutes, a fraction, and the large and tiny
// ones that take the exponent form.
constexpr std::array<float, 7> kPrintedValues = {0.0f,   5.0f,        23.0f,        1.5f,
                                                 -3.25f, 12345678.0f, 1.2345678e-5f};

void BM_NumberText(benchmark::State& state) {
  const float value = kPrintedValues[static_cast<std::size_t>(state.range(0))];
  state.SetLabel(numbers::numberText(value));
  for (auto _ : state) {
    std::string text = numbers::numberText(value);
    benchmark::DoNotOptimize(text.data());
  }
}
BENCHMARK(BM_NumberText)->DenseRange(0, static_cast<std::int64_t>(kPrintedValues.size()) - 1);

// Field texts as count.dat, the ti file and the bull file give them, and a
// few of the odd forms the reader accepts.
constexpr std::array<std::string_view, 8> kFieldTexts = {" 23", "5",      "1.5",    "-3.5",
                                                         "12a", "1.5e-1", "&HFFFF", "abc"};

void BM_ParseNumberField(benchmark::State& state) {
  const std::string_view raw = kFieldTexts[static_cast<std::size_t>(state.range(0))];
  state.SetLabel(std::string(raw));
  for (auto _ : state) {
    numbers::ParsedNumber parsed = numbers::parseNumberField(raw);
    benchmark::DoNotOptimize(parsed);
  }
}
BENCHMARK(BM_ParseNumberField)->DenseRange(0, static_cast<std::int64_t>(kFieldTexts.size()) - 1);

CallerRecord benchCall(std::int64_t serial) {
  // Built field by field in order rather than assigned, which keeps GCC 12's
  // false -Wrestrict report on string assignment out of an -O3 build.
  return CallerRecord{"CALLER " + std::to_string(serial),
                      "33600",
                      " 1",
                      "12-21-26",
                      23.0f,
                      "N",
                      0.0f,
                      2.0f,
                      0.0f,
                      "TAMPERE, FI",
                      "19:02"};
}

// One history update in the steady state: MORVELT.TMP already holds
// `callerCount` calls and every update brings a new caller, so each run
// drops the oldest line and adds the newest, as on a board in service.
void BM_HistoryUpdate(benchmark::State& state) {
  const ScratchDir dir;
  const auto callerCount = state.range(0);
  {
    OutputChannel out = OutputChannel::openForWriting(SharedFiles::kHistory);
    for (std::int64_t i = 0; i < callerCount; ++i) HistoryFile::writeRecordLine(out, benchCall(-i));
    out.close();
  }
  RunConfig config;
  config.stationId = "1";
  config.callerLogPath = "CALLERS.LOG";
  config.bulletinPath = "LASTCALL.BBS";
  config.callerCount = static_cast<float>(callerCount);
  config.exclusionNames = {"Sysop"};

  std::int64_t serial = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const CallerRecord call = benchCall(++serial);
    state.ResumeTiming();
    // Read, updated and replaced, as a run does it.
    const HistoryUpdate update =
        HistoryUpdater::update(call, config, HistoryUpdater::readHistory());
    OutputChannel out = OutputChannel::openForReplacing(SharedFiles::kHistory);
    out.writeText(update.history);
    out.close();
  }
  state.counters["callers"] = static_cast<double>(callerCount);
}
BENCHMARK(BM_HistoryUpdate)->Arg(20)->Arg(3000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace talvenor
