#pragma once

// Bytes for the tests: lines joined and split at CR LF, runs of spaces,
// bytes shown plainly in failure messages, and the reason a run failure
// gives.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace talvenor::testing {

// Lines joined with CR LF, and CR LF after the last one too.
std::string crlf(const std::vector<std::string>& lines);

// Bytes after the last CR LF: a last line of their own, or dropped as cut off.
enum class OpenLine { kKept, kDropped };

// The lines of `bytes` without their CR LF.
std::vector<std::string> splitLines(const std::string& bytes, OpenLine openLine = OpenLine::kKept);

std::string spaces(std::size_t n);

// How `visible` shows a line feed: followed by a real line break, so that
// a mismatch of whole files or transcripts shows as a line diff, or inline,
// for a text that must stay on one line.
enum class LineFeeds { kBreakAfter, kInline };

// The bytes with each control or high byte as a tag: {NUL} {TAB} {LF} {CR}
// by name, any other by its value ({26}, {27}, {29}, {255}). A brace is
// doubled, so two texts differ exactly when their visible forms do.
std::string visible(std::string_view bytes, LineFeeds lineFeeds = LineFeeds::kBreakAfter);

// The reason of the run failure that `action` ends in, or "(no failure)".
std::string failureOf(const std::function<void()>& action);

// Empty when `actual` and `expected` are the same bytes; else where they
// first differ and the bytes there, never the whole of outputs of many
// megabytes (EXPECT_EQ(firstDifference(a, b), "")).
std::string firstDifference(std::string_view actual, std::string_view expected);

}  // namespace talvenor::testing
