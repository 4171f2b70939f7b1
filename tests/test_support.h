#pragma once

// Helpers for tests that use real files: a fresh temporary directory per
// test, whole-file reads and writes, and a run of the real talvenor binary
// with its console, error stream and exit status captured.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace talvenor::testing {

// A new, empty directory, removed with everything in it afterwards.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);
bool exists(const std::string& path);

// Every regular file below `dir` (relative name to content).
std::map<std::string, std::string> snapshot(const std::string& dir);

// Lines joined with CR LF, and CR LF after the last one too.
std::string crlf(const std::vector<std::string>& lines);

struct RunResult {
  int exitStatus = -1;
  std::string out;  // the console transcript (standard output is a file)
  std::string err;
};

// Runs the built talvenor in `dir` with `args`. With a non-empty `clock`
// ("MM-DD-YYYY HH:MM:SS.hh") the run's clock is fixed to that moment.
RunResult runTalvenor(const std::string& dir, const std::vector<std::string>& args,
                      const std::string& clock = "12-22-2026 13:05:09.50");

// Changes the process's current directory for the life of the object.
class ScopedCurrentDir {
 public:
  explicit ScopedCurrentDir(const std::string& dir);
  ~ScopedCurrentDir();

 private:
  std::string previous_;
};

// Working in a fresh directory as the current directory.
class InTempDirTest : public ::testing::Test {
 protected:
  InTempDirTest() : cwd_(dir_.path()) {}
  std::string path(const std::string& name) const { return dir_ / name; }
  TempDir dir_;

 private:
  ScopedCurrentDir cwd_;
};

// A clock fixed at one moment.
platform::LocalTime moment(int year, int month, int day, int hour, int minute, int second,
                           int hundredths);

}  // namespace talvenor::testing
