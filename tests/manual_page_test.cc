// The manual pages and the sysop's manual against the programs they
// describe: the options each program's --help lists, the version each
// reports, and how long a run waits for the lock. An option added to --help, a new version or
// another wait must be written into the page as well, and the page may not keep one that the
// program dropped.

#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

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

// From ".SH NAME" to the next section.
std::string section(const std::string& page, const std::string& name) {
  const std::string head = "\n.SH " + name + "\n";
  const std::size_t start = page.find(head);
  if (start == std::string::npos) return "";
  const std::size_t body = start + head.size();
  const std::size_t end = page.find("\n.SH ", body);
  return page.substr(body, end == std::string::npos ? end : end - body);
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

}  // namespace
}  // namespace talvenor::testing
