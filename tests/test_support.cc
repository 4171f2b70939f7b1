/*
 * Builds what the tests feed to the program and compare with its results: files and whole boards
 * on disk, sample callers and their log blocks, and readable renderings of bytes and records.
 * Files pass through readFile and writeFile in binary mode, so line ends stay as they were
 * written. writeBoard or copyExampleBoard sets up a board, a run is started on it, and
 * OutputCapture::collect waits for its end before reading the captured streams. The waiting rests
 * on waitFor and exitStatusIfEnded, which each platform defines for itself.
 */
#include "test_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/paths.h"
#include "platform/run_failure.h"

namespace talvenor::testing {

std::string readFile(const std::string& path) {
  std::ifstream in(platform::nativePath(path), std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(platform::nativePath(path), std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool exists(const std::string& path) {
  std::error_code ignored;
  // symlink_status looks at the link itself, so a dangling link counts as present. An error leaves
  // the status unknown, which counts as absent.
  return std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
}

std::map<std::string, std::string> snapshot(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file()) {
      // Keys are relative to `dir`, so snapshots of two directories can be compared. Empty
      // directories leave no trace.
      files[std::filesystem::relative(entry.path(), dir).string()] =
          readFile(entry.path().string());
    }
  }
  return files;
}

std::string crlf(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const auto& line : lines) bytes += line + "\r\n";
  return bytes;
}

std::vector<std::string> splitLines(const std::string& bytes, OpenLine openLine) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // "a\r\nb" gives "a", and "b" as well with kKept; "a\r\n" gives just "a" and no empty last line.
  // A lone line feed or carriage return stays inside its line.
  for (std::size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(bytes.substr(start, end - start));
  }
  if (openLine == OpenLine::kKept && start < bytes.size()) lines.push_back(bytes.substr(start));
  return lines;
}

std::string spaces(std::size_t n) { return std::string(n, ' '); }

std::string visible(std::string_view bytes, LineFeeds lineFeeds) {
  std::string shown;
  for (const char c : bytes) {
    // Where char is signed, bytes from 128 up are negative; the cast makes byte 200 show as
    // "{200}".
    const auto b = static_cast<unsigned char>(c);
    if (b == 0) {
      shown += "{NUL}";
    } else if (b == 9) {
      shown += "{TAB}";
    } else if (b == 10) {
      shown += lineFeeds == LineFeeds::kBreakAfter ? "{LF}\n" : "{LF}";
    } else if (b == 13) {
      shown += "{CR}";
    } else if (b < 32 || b >= 127) {
      shown += "{" + std::to_string(b) + "}";
    } else if (c == '{') {
      // Doubling the brace keeps the plain text "{LF}", shown as "{{LF}", apart from a real line
      // feed.
      shown += "{{";
    } else {
      shown += c;
    }
  }
  return shown;
}

std::string firstDifference(std::string_view actual, std::string_view expected) {
  if (actual == expected) return "";
  std::size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
  // "abc" against "abd" differs at byte 2, counted from 0. When one text begins the other, `at` is
  // the shorter length, and substr gives an empty string there instead of throwing.
  return std::to_string(actual.size()) + " bytes, expected " + std::to_string(expected.size()) +
         "; first difference at byte " + std::to_string(at) + ": \"" +
         visible(actual.substr(at, 40), LineFeeds::kInline) + "\" where \"" +
         visible(expected.substr(at, 40), LineFeeds::kInline) + "\" was expected";
}

std::string failureOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const RunFailure& failure) {
    // Exceptions of other kinds pass through to the test.
    return failure.what();
  }
  return "(no failure)";
}

platform::LocalTime runMoment() { return moment(2026, 12, 22, 13, 5, 9, 50); }

platform::LocalTime moment(int year, int month, int day, int hour, int minute, int second,
                           int hundredths) {
  return platform::LocalTime{.year = year,
                             .month = month,
                             .day = day,
                             .hour = hour,
                             .minute = minute,
                             .second = second,
                             .hundredths = hundredths};
}

RunResult runBinary(const std::string& dir, const std::vector<std::string>& args,
                    const std::string& clock) {
  // The program a board runs has no clock seam; the tests' own build of it
  // reads the moment from the environment.
  if (clock.empty()) return runBinaryWith(dir, args, {.binary = TALVENOR_BINARY, .clock = ""});
  return runBinaryWith(dir, args, {.clock = clock});
}

ScopedCurrentDir::ScopedCurrentDir(const std::string& dir)
    : previous_(std::filesystem::current_path().string()) {
  // The current directory belongs to the whole process, so other threads see the change too.
  // previous_ is already set, as initialisers run before the body.
  std::filesystem::current_path(dir);
}

ScopedCurrentDir::~ScopedCurrentDir() {
  std::error_code ignored;
  std::filesystem::current_path(previous_, ignored);
}

// The sink keeps `this`, so the object must stay at its address as long as the console lives.
CapturedConsole::CapturedConsole(bool terminal)
    : console_(std::make_unique<Console>(
          terminal, [this](std::string_view bytes) { bytes_.append(bytes); })) {}

const std::string& CapturedConsole::flushed() {
  console_->flush();
  return bytes_;
}

std::string CapturedConsole::close() {
  // Whatever the console still writes while it is destroyed lands in bytes_ before the copy is
  // made. flushed() must not be called afterwards, as no console is left.
  console_.reset();
  return bytes_;
}

std::string processingScreen(std::string_view logonLine) {
  // The line as a file or a pipe shows a caller's bytes: no control byte,
  // no C1 control in UTF-8 (C2 80 to C2 9F), each "?".
  std::string shown(logonLine);
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const auto byte = static_cast<unsigned char>(shown[i]);
    // C2 85 becomes C2 and "?", as the C2 itself is kept. In E2 80 93 neither 80 nor 93 follows a
    // C2, so both stay.
    const bool c1 = byte >= 0x80 && byte <= 0x9F && i > 0 && logonLine[i - 1] == '\xC2';
    if (byte < 32 || byte == 127 || c1) shown[i] = '?';
  }
  return "PROCESSING" + std::string(9, '.') + "\n\n" + shown + "\n";
}

CallerRecord janeRoe() {
  return CallerRecord{.name = "JANE Q ROE",
                      .speed = "14400",
                      .node = " 3",
                      .date = "03-14-94",
                      .minutes = 45,
                      .status = "N",
                      .uploads = 0,
                      .downloads = 2,
                      .messages = 1,
                      .city = "ELM CREEK, IL",
                      .time = "21:07"};
}

std::vector<std::string> alSmithCall() {
  return {
      "*************************************************",
      "  Caller Number 40",
      "03-14-94  20:31  (1) AL SMITH (2400) (X) RIVERTON",
      "  (U) NOTES.TXT",
      "  Minutes on line:  12",
      "  Call ended Abnormally",
  };
}

std::vector<std::string> janeRoeCall() {
  return {
      "*************************************************",
      "  Caller Number 41",
      "03-14-94  21:07  (3) JANE Q ROE (14400) (X) ELM CREEK, IL",
      "  (D) GAMES.ZIP",
      "  (D) Offers.TXT",
      "  (D) TOOLS.ZIP",
      "  Message Left: To AL SMITH",
      "  Minutes on line:  45",
      "  Call ended Normally",
  };
}

std::string describe(const CallerRecord& r) {
  const auto text = [](const std::string& t) { return "[" + visible(t, LineFeeds::kInline) + "]"; };
  // Nine significant digits tell every two single-precision values apart.
  const auto number = [](float v) {
    // 45 prints as "45" and the float nearest to 0.1 as "0.100000001".
    char digits[32];
    std::snprintf(digits, sizeof digits, "%.9g", static_cast<double>(v));
    return std::string(digits);
  };
  return "name=" + text(r.name) + " speed=" + text(r.speed) + " node=" + text(r.node) +
         " date=" + text(r.date) + " minutes=" + number(r.minutes) + " status=" + text(r.status) +
         " uploads=" + number(r.uploads) + " downloads=" + number(r.downloads) +
         " messages=" + number(r.messages) + " city=" + text(r.city) + " time=" + text(r.time);
}

std::string recordLine(const RecordFields& f) {
  const auto q = [](const std::string& t) { return "\"" + t + "\""; };
  // The quotes keep the comma in "ELM CREEK, IL" from splitting the field. Quotes within a text
  // are not doubled, the number fields go out bare as given, and no line end is added.
  return q(f.name) + "," + q(f.speed) + "," + q(f.node) + "," + q(f.date) + "," + f.minutes + "," +
         q(f.status) + "," + f.uploads + "," + f.downloads + "," + f.messages + "," + q(f.city) +
         "," + q(f.time);
}

std::string configBytes(const ConfigLines& config) {
  // The lines carry no labels: position alone tells the four settings from one another and from
  // the excluded names after them.
  std::vector<std::string> lines = {config.stationId, config.callerLog, config.bulletin,
                                    config.callerCount};
  lines.insert(lines.end(), config.excluded.begin(), config.excluded.end());
  return crlf(lines);
}

void writeBoard(const std::string& dir, const BoardFiles& board) {
  writeFile(dir + "/" + board.configName, configBytes(board.config));
  writeFile(dir + "/" + board.config.callerLog, board.callerLog);
  // An unset optional writes no file, while an empty string writes an empty one.
  if (board.countDat) writeFile(dir + "/count.dat", *board.countDat);
  if (board.history) writeFile(dir + "/MORVELT.TMP", *board.history);
}

std::string exampleFile(const std::string& name) {
  return readFile(std::string(TALVENOR_SOURCE_DIR) + "/examples/board/" + name);
}

void copyExampleBoard(const TempDir& board) {
  for (const char* name : {"talvenor.cfg", "CALLERS.LOG", "count.dat"}) {
    writeFile(board / name, exampleFile(name));
  }
}

std::string inDirectory(std::string text, const TempDir& board) {
  // canonical resolves symbolic links, so on POSIX the path matches what getcwd gives a program
  // started in the board's directory.
  const std::string dir = std::filesystem::canonical(board.path()).string();
  for (auto at = text.find("{dir}"); at != std::string::npos; at = text.find("{dir}", at)) {
    text.replace(at, 5, dir);
    // The search goes on behind the inserted path; a directory with "{dir}" in its own name would
    // otherwise be replaced without end.
    at += dir.size();
  }
  return text;
}

std::vector<std::string> namesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  // directory_iterator promises no order, so sorting is what makes the list comparable.
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> workFileNames(const std::string& stationId) {
  return {"bull" + stationId + ".tmp", "lc" + stationId + ".wrk", "ti" + stationId + ".wrk",
          "bu" + stationId + ".tmp", "TMP" + stationId + ".TMP"};
}

std::vector<std::string> workFilesIn(const std::string& dir, const std::string& stationId) {
  std::vector<std::string> found;
  for (const auto& name : workFileNames(stationId)) {
    if (exists(dir + "/" + name)) found.push_back(name);
  }
  return found;
}

std::optional<int> exitStatusWithin(ChildProcess child, std::chrono::milliseconds within) {
  constexpr std::chrono::milliseconds kLook(10);
  std::optional<int> status = exitStatusIfEnded(child);
  // With 25 ms it looks at once, after 10 and after 20; with zero it looks once. The sum of the
  // sleeps is counted, not the clock, so a busy machine may take longer.
  for (auto waited = kLook; !status && waited <= within; waited += kLook) {
    std::this_thread::sleep_for(kLook);
    status = exitStatusIfEnded(child);
  }
  return status;
}

RunResult OutputCapture::collect(ChildProcess child) const {
  RunResult result;
  // The wait comes first, as the files may be incomplete until the program has ended. It also uses
  // up the child, so collect can be called once for it.
  result.exitStatus = waitFor(child);
  result.out = readFile(outPath);
  result.err = readFile(errPath);
  return result;
}

}  // namespace talvenor::testing
