#include "run/config_reader.h"

#include <cerrno>
#include <cmath>
#include <cstring>

#include "platform/file.h"
#include "platform/paths.h"
#include "platform/run_failure.h"
#include "textio/input_channel.h"
#include "textio/number_text.h"
#include "textio/text_ops.h"

namespace talvenor {
namespace {

// The tables of the history update use the caller count plus two as a slot.
constexpr float kLargestCallerCount = 32765.0f;

}  // namespace

std::string configPathFromCommandLine(std::string_view commandLine) {
  return text::upperCase(text::in_place::trimLeading(commandLine));
}

std::string locateConfigFile(std::string_view commandLine) {
  const std::string upper = configPathFromCommandLine(commandLine);
  if (upper.empty()) {
    throw RunFailure("no configuration file given (usage: talvenor CONFIG)");
  }
  if (platform::fileExists(upper)) return platform::pathAsStored(upper);
  const std::string typed(text::in_place::trimLeading(commandLine));
  if (platform::fileExists(typed)) return platform::pathAsStored(typed);
  const std::string matched = platform::findPathIgnoringCase(typed);
  if (!matched.empty()) return matched;
  // Let the opening say why, in the system's words.
  return typed;
}

RunConfig readConfig(const std::string& path, const WarningSink& warn) {
  // Written by hand: an editor's byte-order mark would land in the station
  // id and so in every work-file name, and a Unix editor ends lines with LF.
  InputChannel in = InputChannel::openHandWritten(path);
  RunConfig config;
  config.stationId = in.readTextField();
  config.callerLogPath = in.readTextField();
  config.bulletinPath = in.readTextField();
  const int countLine = in.lineNumber();
  const InputChannel::NumberField count = in.readNumberFieldAsTyped();
  config.callerCount = count.parsed.value;
  while (!in.atEnd()) config.exclusionNames.push_back(in.readTextField());
  in.close();

  const auto fail = [&path](int line, const std::string& what) {
    throw RunFailure(linePlace(shownName(path), line), what);
  };
  if (!platform::isPlainFileName(config.stationId)) {
    fail(1,
         "the station id holds a path separator or a NUL byte; work files stay in the "
         "current directory");
  }
  const float c = config.callerCount;
  if (!(c >= 0.0f) || std::floor(c) != c) {
    fail(countLine, "the caller count " + std::string(c < 0.0f ? "-" : "") +
                        numbers::numberText(c) + " is not a whole number of 0 or more");
  }
  if (c > kLargestCallerCount) {
    fail(countLine, "the caller count " + numbers::numberText(c) + " is larger than 32765");
  }
  if (count.parsed.noNumber && warn) {
    warn(linePlace(shownName(path), countLine) + ": the caller count \"" + count.raw +
         "\" is not a number; read as 0");
  }
  return config;
}

}  // namespace talvenor
