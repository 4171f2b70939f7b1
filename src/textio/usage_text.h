#pragma once

// The two columns of both programs' --help: an option's names, then its
// help, each further line of the help in the help's column.

#include <cstddef>
#include <string>
#include <string_view>

namespace talvenor::text {

// Appends the names and the help's lines (LF between them) to `usage`.
// The help begins after the names, in `column` (one space at least), or on
// the line below them when `below`.
void appendOptionUsage(std::string& usage, std::string_view names, std::string_view help,
                       std::size_t column, bool below);

}  // namespace talvenor::text
