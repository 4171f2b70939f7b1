// The manual pages and the sysop's manual against the programs they
// describe: the options each program's --help lists, the version each
// reports, and how long a run waits for the lock. An option added to --help, a new version or
// another wait must be written into the page as well, and the page may not keep one that the
// program dropped. The configuration file is described once, in the sysop's manual: its
// example is read as the run reads it, and the manual page and the Windows README are held to
// it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/run_failure.h"
#include "run/config_reader.h"
#include "run/run_driver.h"
#include "test_support.h"

namespace talvenor::testing {
namespace {

// The page's source as words: the escapes that stand for plain characters
// undone, font changes dropped.
std::string pageText(const std::string& name) {
  std::string page = readFile(std::string(TALVENOR_SOURCE_DIR) + "/doc/" + name);
  static const std::pair<const char*, const char*> kEscapes[] = {
      {"\\-", "-"}, {"\\fB", ""}, {"\\fI", ""}, {"\\fR", ""}, {"\\fP", ""}, {"\\(dq", "\""}};
  for (const auto& [from, to] : kEscapes) {
    for (std::size_t at = page.find(from); at != std::string::npos; at = page.find(from, at)) {
      page.replace(at, std::string(from).size(), to);
      at += std::string(to).size();
    }
  }
  return page;
}

// From the heading `mark` NAME to the next heading of that mark: a page's
// ".SH NAME", the manual's "## NAME".
std::string sectionOf(const std::string& text, const std::string& mark, const std::string& name) {
  const std::string head = "\n" + mark + name + "\n";
  const std::size_t start = text.find(head);
  if (start == std::string::npos) return "";
  const std::size_t body = start + head.size();
  const std::size_t end = text.find("\n" + mark, body);
  return text.substr(body, end == std::string::npos ? end : end - body);
}

std::string section(const std::string& page, const std::string& name) {
  return sectionOf(page, ".SH ", name);
}

// The words of `text` that are options: a dash or two, then a letter.
std::set<std::string> optionWords(const std::string& text) {
  static const std::regex kOption(R"((?:^|[\s,"\[\]|(])(--?[A-Za-z][-A-Za-z0-9]*))");
  std::set<std::string> words;
  for (std::sregex_iterator it(text.begin(), text.end(), kOption), end; it != end; ++it) {
    words.insert((*it)[1]);
  }
  return words;
}

// The options the page describes: the tags of its OPTIONS section.
std::set<std::string> pageOptions(const std::string& page) {
  std::set<std::string> options;
  std::istringstream lines(section(page, "OPTIONS"));
  for (std::string line; std::getline(lines, line);) {
    if (line != ".TP") continue;
    std::string tag;
    std::getline(lines, tag);
    options.merge(optionWords(tag));
  }
  return options;
}

// The options --help lists: the first column of its indented lines.
std::set<std::string> helpOptions(const std::string& help) {
  std::set<std::string> options;
  std::istringstream lines(help);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("  ", 0) != 0) continue;
    const std::size_t start = line.find_first_not_of(' ');
    if (start == std::string::npos) continue;
    options.merge(optionWords(line.substr(start, line.find("  ", start) - start)));
  }
  return options;
}

// Each option of `text` with the names of the values that follow it,
// lower case: "--lock-test[=SECONDS] CONFIG" and the page's
// "--lock-test [=seconds] config" both give --lock-test "seconds config".
void addOptionValues(const std::string& text, std::map<std::string, std::string>& values) {
  std::string words;
  for (const char c : text) {
    const bool apart = c == '[' || c == ']' || c == '=' || c == '"' || c == ',';
    words += apart ? ' ' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  std::istringstream in(words);
  std::string* current = nullptr;
  for (std::string word; in >> word;) {
    if (word.size() > 1 && word[0] == '-' &&
        std::isalpha(static_cast<unsigned char>(word.back()))) {
      current = &values[word];
    } else if (current != nullptr) {
      *current += current->empty() ? word : " " + word;
    }
  }
}

// The values of the options of the page's OPTIONS, from their tags.
std::map<std::string, std::string> pageOptionValues(const std::string& page) {
  std::map<std::string, std::string> values;
  std::istringstream lines(section(page, "OPTIONS"));
  for (std::string line; std::getline(lines, line);) {
    if (line != ".TP") continue;
    std::string tag;
    std::getline(lines, tag);
    addOptionValues(tag.substr(tag.find(' ') + 1), values);
  }
  return values;
}

// The values of the options --help lists, from the lines that begin an
// option: its names, then the values in capitals, up to the first word of
// its help.
std::map<std::string, std::string> helpOptionValues(const std::string& help) {
  std::map<std::string, std::string> values;
  std::istringstream lines(help);
  for (std::string line; std::getline(lines, line);) {
    if (line.size() < 3 || line.rfind("  ", 0) != 0 || line[2] == ' ') continue;
    std::istringstream words(line);
    std::string names;
    bool optionSeen = false;
    for (std::string word; words >> word;) {
      const bool isOption = word[0] == '-';
      const bool isValue =
          std::none_of(word.begin(), word.end(), [](char c) { return std::islower(c) != 0; });
      if (optionSeen && !isOption && !isValue) break;
      optionSeen = optionSeen || isOption;
      names += word + " ";
    }
    addOptionValues(names, values);
  }
  return values;
}

struct Program {
  std::string name;
  std::string binary;
};

std::vector<Program> programs() {
  std::vector<Program> list = {{"talvenor", TALVENOR_BINARY}};
  if (std::string(TALVENOR_COMPANIONS).find("talvenor-view") != std::string::npos) {
#ifdef _WIN32
    const char* const suffix = ".exe";
#else
    const char* const suffix = "";
#endif
    list.push_back({"talvenor-view", std::string(TALVENOR_BINARY_DIR) + "/talvenor-view" + suffix});
  }
  return list;
}

class ManualPage : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef _WIN32
    GTEST_SKIP() << "no manual pages ship on Windows; the usage names README.TXT there";
#endif
  }
  RunResult run(const Program& program, const std::string& option) {
    return runProgramAlone(program.binary, dir_.path(), {option}, {});
  }
  TempDir dir_;
};

TEST_F(ManualPage, DescribesTheOptionsTheProgramLists) {
  for (const Program& program : programs()) {
    const RunResult help = run(program, "--help");
    ASSERT_EQ(help.exitStatus, 0) << program.name;
    const std::set<std::string> listed = helpOptions(help.out);
    EXPECT_FALSE(listed.empty()) << program.name;
    EXPECT_EQ(pageOptions(pageText(program.name + ".1")), listed) << program.name;
    // And each with the same values: an option that comes to take another
    // value, or a value of another name, is written into the page too.
    EXPECT_EQ(pageOptionValues(pageText(program.name + ".1")), helpOptionValues(help.out))
        << program.name;
  }
}

// Why: the viewer's --colour and --no-colour worked for years while no
// document named them. The sysop's manual names every long option of both
// programs' usage too (on Windows, where no page ships, it is MANUAL.TXT).
TEST(Manual, NamesEveryLongOptionTheProgramsList) {
  const std::string manual = readFile(std::string(TALVENOR_SOURCE_DIR) + "/docs/manual.md");
  // The manual names an option in backquotes, often with its argument.
  const auto names = [&manual](const std::string& option) {
    const std::regex word("(^|[^-A-Za-z0-9])" + option + "([^-A-Za-z0-9]|$)");
    return std::regex_search(manual, word);
  };
  TempDir dir;
  for (const Program& program : programs()) {
    const RunResult help = runProgramAlone(program.binary, dir.path(), {"--help"}, {});
    ASSERT_EQ(help.exitStatus, 0) << program.name;
    for (const std::string& option : helpOptions(help.out)) {
      if (option.rfind("--", 0) != 0) continue;
      EXPECT_TRUE(names(option)) << program.name << " " << option;
    }
  }
}

TEST_F(ManualPage, GivesTheVersionTheProgramReports) {
  for (const Program& program : programs()) {
    const RunResult version = run(program, "--version");
    const std::string prefix = program.name + " ";
    ASSERT_EQ(version.out.rfind(prefix, 0), 0u) << version.out;
    const std::string number =
        version.out.substr(prefix.size(), version.out.size() - prefix.size() - 1);
    EXPECT_EQ(version.out, prefix + number + "\n");

    // Every version the page names, its title line's among them.
    const std::string page = pageText(program.name + ".1");
    static const std::regex kVersion(R"(talvenor ([0-9]+\.[0-9]+\.[0-9]+))");
    std::set<std::string> named;
    for (std::sregex_iterator it(page.begin(), page.end(), kVersion), end; it != end; ++it) {
      named.insert((*it)[1]);
    }
    EXPECT_EQ(named, std::set<std::string>{number}) << program.name;
  }
}

TEST_F(ManualPage, GivesTheLockWaitTheRunUses) {
  ASSERT_EQ(std::floor(kRunLockWaitSeconds), kRunLockWaitSeconds);
  const std::string seconds = std::to_string(static_cast<long>(kRunLockWaitSeconds));
  const std::string page = pageText("talvenor.1");
  // What the page says each time it names the wait: in LOCKING and in the
  // stop line of DIAGNOSTICS.
  static const std::regex kWait(R"((waits up to|held by another run for) (\S+) seconds)");
  std::vector<std::string> stated;
  for (std::sregex_iterator it(page.begin(), page.end(), kWait), end; it != end; ++it) {
    stated.push_back((*it)[1].str() + " " + (*it)[2].str());
  }
  EXPECT_EQ(stated, (std::vector<std::string>{"waits up to " + seconds,
                                              "held by another run for " + seconds}));
}

std::string manualSection(const std::string& name) {
  return sectionOf(readFile(std::string(TALVENOR_SOURCE_DIR) + "/docs/manual.md"), "## ", name);
}

// One line of the configuration file as the manual's table gives it.
struct ConfigLine {
  std::string line;  // "1" ... "5 on"
  std::string value;
  std::string example;
};

std::vector<ConfigLine> manualConfigLines() {
  static const std::regex kRow(R"(^\| ([0-9][^|]*) \| ([^|]*) \| `([^`]*)` \|$)");
  std::vector<ConfigLine> lines;
  std::istringstream text(manualSection("The configuration file"));
  for (std::string line; std::getline(text, line);) {
    std::smatch row;
    if (std::regex_match(line, row, kRow)) lines.push_back({row[1], row[2], row[3]});
  }
  return lines;
}

// The first block of a ``` fence in `text`, its lines with LF.
std::string firstFencedBlock(const std::string& text) {
  const std::size_t open = text.find("```\n");
  if (open == std::string::npos) return "";
  const std::size_t body = open + 4;
  return text.substr(body, text.find("```", body) - body);
}

std::string largestCountNamed(const std::string& text) {
  static const std::regex kLargest(R"(at most ([0-9]+))");
  std::smatch found;
  return std::regex_search(text, found, kLargest) ? found[1].str() : "";
}

// Why: the configuration's format was written in the manual, the manual
// page, the Windows README and the reader's header, with nothing tying
// them. The manual's table is the description: its example is read as a
// run reads it, and gives the table's examples line by line; the largest
// caller count it names is the largest the reader takes.
TEST(ConfigurationFile, TheManualDescribesWhatTheReaderReads) {
  const std::vector<ConfigLine> lines = manualConfigLines();
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines.back().line, "5 on");
  TempDir dir;
  writeFile(dir / "talvenor.cfg", firstFencedBlock(manualSection("The configuration file")));
  const RunConfig config = readConfig(dir / "talvenor.cfg", {});
  EXPECT_EQ(config.stationId, lines[0].example);
  EXPECT_EQ(config.callerLogPath, lines[1].example);
  EXPECT_EQ(config.bulletinPath, lines[2].example);
  EXPECT_EQ(config.callerCount, std::stof(lines[3].example));
  ASSERT_EQ(config.exclusionNames.size(), 1u);
  EXPECT_TRUE(config.excludes(lines[4].example)) << lines[4].example;

  const std::string largest = largestCountNamed(lines[3].value);
  ASSERT_FALSE(largest.empty()) << lines[3].value;
  const auto withCount = [&dir](const std::string& count) {
    writeFile(dir / "count.cfg", "1\nC\nB\n" + count + "\n");
    return readConfig(dir / "count.cfg", {}).callerCount;
  };
  EXPECT_EQ(withCount(largest), std::stof(largest));
  EXPECT_THROW(withCount(std::to_string(std::stol(largest) + 1)), RunFailure);
}

// The manual page's CONFIGURATION FILE says the same of each line as the
// manual: the same lines in the same order, the same paths for example
// and the same largest count.
TEST_F(ManualPage, DescribesTheConfigurationAsTheManualDoes) {
  const std::vector<ConfigLine> lines = manualConfigLines();
  ASSERT_FALSE(lines.empty());
  const std::string page = section(pageText("talvenor.1"), "CONFIGURATION FILE");
  std::vector<std::string> tags;
  std::istringstream text(page);
  for (std::string line; std::getline(text, line);) {
    if (line == ".TP" && std::getline(text, line)) tags.push_back(line);
  }
  std::vector<std::string> expected;
  for (const ConfigLine& line : lines) expected.push_back(".B line " + line.line);
  EXPECT_EQ(tags, expected);
  for (const std::size_t path : {1u, 2u}) {
    EXPECT_NE(page.find(".BR " + lines[path].example + " ."), std::string::npos)
        << lines[path].example;
  }
  EXPECT_EQ(largestCountNamed(page), largestCountNamed(lines[3].value));
}

// The Windows README shows the fixed lines of a configuration with Windows
// paths and sends the sysop to the manual's section for the rest: its
// example is one the reader takes, one value for each fixed line of the
// manual's table.
TEST(ConfigurationFile, TheWindowsReadmePointsToTheManual) {
  const std::string readme =
      readFile(std::string(TALVENOR_SOURCE_DIR) + "/contrib/windows/README.TXT");
  EXPECT_NE(readme.find("(MANUAL.TXT, \"The\n   configuration file\")"), std::string::npos);
  EXPECT_FALSE(manualSection("The configuration file").empty());
  const std::size_t start = readme.find("Write the configuration file");
  ASSERT_NE(start, std::string::npos);
  // The example's lines: a value, then its note after two spaces or more.
  static const std::regex kExampleLine(R"(^     (\S+)  +\S.*$)");
  std::string config;
  std::istringstream text(readme.substr(start));
  std::string line;
  std::getline(text, line);
  std::getline(text, line);
  while (std::getline(text, line) && !line.empty()) {
    std::smatch value;
    ASSERT_TRUE(std::regex_match(line, value, kExampleLine)) << line;
    config += value[1].str() + "\r\n";
  }
  const std::vector<ConfigLine> lines = manualConfigLines();
  const auto fixedLines = std::count_if(lines.begin(), lines.end(), [](const ConfigLine& entry) {
    return entry.line.find(' ') == std::string::npos;
  });
  EXPECT_EQ(std::count(config.begin(), config.end(), '\n'), fixedLines);
  TempDir dir;
  writeFile(dir / "NODE1.CFG", config);
  const RunConfig read = readConfig(dir / "NODE1.CFG", {});
  EXPECT_EQ(read.callerLogPath, "C:\\BBS\\LOGS\\CALLERS.LOG");
  EXPECT_GT(read.callerCount, 0.0f);
}

}  // namespace
}  // namespace talvenor::testing
