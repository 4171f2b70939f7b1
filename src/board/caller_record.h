#pragma once

#include <string>

namespace talvenor {

// The facts of one call, in the order of the record line on file. Every
// field has its initializer, so that a record written with designated
// initializers may leave out any field: an empty text or 0.
struct CallerRecord {
  std::string name{};
  std::string speed{};
  std::string node{};
  std::string date{};
  float minutes = 0.0f;
  std::string status{};  // "A" abnormal end, "N" normal end, or empty
  float uploads = 0.0f;
  float downloads = 0.0f;
  float messages = 0.0f;
  std::string city{};
  std::string time{};
};

}  // namespace talvenor
