/*
 * Lays out one option of a help text in two columns, names and help.
 */
#include "textio/usage_text.h"

namespace talvenor::text {

void appendOptionUsage(std::string& usage, std::string_view names, std::string_view help,
                       std::size_t column, bool below) {
  usage += names;
  if (below) {
    usage += '\n';
  } else {
    // With column 20, names of 12 bytes get 8 spaces; names of 20 or more get one.
    usage.append(names.size() < column ? column - names.size() : 1, ' ');
  }
  for (bool first = !below; !help.empty(); first = false) {
    const std::size_t end = help.find('\n');
    if (!first) usage.append(column, ' ');
    usage += help.substr(0, end);
    usage += '\n';
    help = end == std::string_view::npos ? std::string_view() : help.substr(end + 1);
  }
}

}  // namespace talvenor::text
