#pragma once

// Files for the tests: a fresh temporary directory per test, whole-file
// reads and writes, what a directory holds, and a test that works in its
// own directory.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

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

// Every name in `dir`, whatever it is (links not followed), sorted.
std::vector<std::string> namesIn(const std::string& dir);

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

}  // namespace talvenor::testing
