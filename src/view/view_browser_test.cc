// The HTML page of a bulletin made by a real run, rendered by headless
// Chromium: the pixels at known cells have the bulletin's colours.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "bulletin/html_output.h"
#include "png_image.h"
#include "view_support.h"

namespace talvenor::testing {
namespace {

// The full path of `program` on PATH, or empty.
std::string findOnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    const std::size_t end = std::min(dirs.find(':', start), dirs.size());
    const std::string candidate = dirs.substr(start, end - start) + "/" + program;
    if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

bool near(const Rgb& p, const Rgb& want, int tolerance = 24) {
  return std::abs(p.r - want.r) <= tolerance && std::abs(p.g - want.g) <= tolerance &&
         std::abs(p.b - want.b) <= tolerance;
}

std::string show(const Rgb& p) {
  return "(" + std::to_string(p.r) + "," + std::to_string(p.g) + "," + std::to_string(p.b) + ")";
}

constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kCyan{0x00, 0xAA, 0xAA};
constexpr Rgb kYellow{0xFF, 0xFF, 0x55};
constexpr Rgb kWhite{0xFF, 0xFF, 0xFF};

// Pixels of one character cell.
struct Cell {
  int left;
  int top;
  int width;
  int height;
};

int countNear(const PngImage& image, const Cell& cell, const Rgb& colour, int tolerance = 24) {
  int n = 0;
  for (int y = cell.top; y < cell.top + cell.height; ++y) {
    for (int x = cell.left; x < cell.left + cell.width; ++x)
      n += near(image.at(x, y), colour, tolerance);
  }
  return n;
}

// The page at `page` as headless Chromium shows it in a window of 900 by
// 340 pixels; skips the test where there is no Chromium.
std::optional<PngImage> screenshot(const TempDir& dir, const std::string& page) {
  const std::string chromium = findOnPath("chromium");
  if (chromium.empty()) return std::nullopt;
  TempDir profile;
  const std::string shot = dir / "shot.png";
  std::string command = "'" + chromium +
                        "' --headless --disable-gpu --no-first-run --disable-background-networking"
                        " --disable-component-update --disable-sync --hide-scrollbars"
                        " --force-device-scale-factor=1 --user-data-dir='" +
                        profile.path() + "' --screenshot='" + shot + "' --window-size=900,340";
  if (::geteuid() == 0) command += " --no-sandbox";  // Chromium's sandbox refuses root
  command += " 'file://" + (dir / page) + "' >'" + (dir / "chromium.log") + "' 2>&1";
  if (std::system(command.c_str()) != 0) {
    ADD_FAILURE() << readFile(dir / "chromium.log");
    return std::nullopt;
  }
  return PngImage::decode(readFile(shot));
}

TEST(ViewInABrowser, PageShowsTheBulletinsColoursAtItsCells) {
  if (findOnPath("chromium").empty()) {
    GTEST_SKIP() << "no chromium on PATH (apt-get install chromium)";
  }
  TempDir board;
  makeExampleBulletin(board);
  const RunResult page = runView(board.path(), {"--html", "-o", "lastcall.html", "LASTCALL.BBS"});
  ASSERT_EQ(page.exitStatus, 0) << page.err;
  const std::optional<PngImage> shot = screenshot(board, "lastcall.html");
  ASSERT_TRUE(shot);
  const PngImage& image = *shot;
  ASSERT_EQ(image.width(), 900);

  // The shown page starts after the clear: line 1 the banner, line 6 the
  // separator, lines 7 to 10 the four rows, line 11 the separator again.
  const int pad = bulletin::HtmlCells::kPaddingPx;
  const int lineHeight = bulletin::HtmlCells::kLineHeightPx;
  const auto lineTop = [&](int line) { return pad + (line - 1) * lineHeight; };

  // The cell width from the rows' cyan background, 77 cells wide: along
  // some pixel line of the rows no glyph touches the right end.
  int cyanEnd = pad;
  for (int y = lineTop(7); y < lineTop(11); ++y) {
    int x = pad;
    while (x < image.width() && near(image.at(x, y), kCyan)) ++x;
    cyanEnd = std::max(cyanEnd, x);
  }
  ASSERT_GT(cyanEnd - pad, 77 * 6)
      << "no cyan rows; at their first cell: " << show(image.at(pad + 2, lineTop(7) + 1));
  const double cellWidth = (cyanEnd - pad) / 77.0;
  const auto cell = [&](int line, int column) {
    const int left = pad + static_cast<int>((column - 1) * cellWidth + 0.5);
    const int right = pad + static_cast<int>(column * cellWidth + 0.5);
    return Cell{left, lineTop(line), right - left, lineHeight};
  };

  // Every row: the node's digit in column 2, yellow on cyan.
  for (int line = 7; line <= 10; ++line) {
    const Cell node = cell(line, 2);
    EXPECT_GT(countNear(image, node, kYellow), 4) << "line " << line;
    EXPECT_GT(countNear(image, node, kCyan), node.width * node.height / 2) << "line " << line;
    EXPECT_EQ(countNear(image, node, kBlack, 40), 0) << "line " << line;
  }

  // Both separators: white glyphs on black in every tenth cell.
  for (const int line : {6, 11}) {
    for (int column = 5; column <= 75; column += 10) {
      const Cell glyph = cell(line, column);
      EXPECT_GT(countNear(image, glyph, kWhite, 40), 0) << "line " << line << " column " << column;
      EXPECT_GT(countNear(image, glyph, kBlack), glyph.width * glyph.height / 2)
          << "line " << line << " column " << column;
    }
  }

  // The black page around the bulletin: the padding, right of the rows and
  // below the footer.
  for (const auto& [x, y] : {std::pair{2, 2},
                             {pad / 2, lineTop(8) + 5},
                             {cyanEnd + 40, lineTop(8) + 5},
                             {image.width() - 3, image.height() - 3},
                             {pad + 5, lineTop(14) + 5}}) {
    EXPECT_TRUE(near(image.at(x, y), kBlack, 8)) << x << "," << y << " is " << show(image.at(x, y));
  }
}

// A layout's page: the 40-column list, its rows in two colours.
TEST(ViewInABrowser, ALayoutsPageShowsItsRowsColours) {
  if (findOnPath("chromium").empty()) {
    GTEST_SKIP() << "no chromium on PATH (apt-get install chromium)";
  }
  TempDir board;
  makeExampleBulletin(board);
  const RunResult page =
      runView(board.path(),
              {"--layout", std::string(TALVENOR_SOURCE_DIR) + "/examples/layouts/compact.layout",
               "--html", "-o", "compact.html", "MORVELT.TMP"});
  ASSERT_EQ(page.exitStatus, 0) << page.err;
  const std::optional<PngImage> shot = screenshot(board, "compact.html");
  ASSERT_TRUE(shot);
  const PngImage& image = *shot;

  // Line 1 the title, line 2 a rule of 39 light blue lines, then a row a
  // line: odd rows' numbers yellow, even rows' brown.
  const int pad = bulletin::HtmlCells::kPaddingPx;
  const int lineHeight = bulletin::HtmlCells::kLineHeightPx;
  const auto lineTop = [&](int line) { return pad + (line - 1) * lineHeight; };
  const Rgb lightBlue{0x55, 0x55, 0xFF};
  const Rgb brown{0xAA, 0x55, 0x00};
  int ruleEnd = pad;
  for (int y = lineTop(2); y < lineTop(3); ++y) {
    int x = pad;
    while (x < image.width() && near(image.at(x, y), lightBlue, 40)) ++x;
    ruleEnd = std::max(ruleEnd, x);
  }
  ASSERT_GT(ruleEnd - pad, 39 * 6)
      << "no rule; at its first cell: " << show(image.at(pad + 2, lineTop(2) + 10));
  const double cellWidth = (ruleEnd - pad) / 39.0;
  const auto cell = [&](int line, int column) {
    const int left = pad + static_cast<int>((column - 1) * cellWidth + 0.5);
    const int right = pad + static_cast<int>(column * cellWidth + 0.5);
    return Cell{left, lineTop(line), right - left, lineHeight};
  };
  for (int line = 3; line <= 6; ++line) {
    const Rgb& colour = line % 2 == 1 ? kYellow : brown;
    const Rgb& other = line % 2 == 1 ? brown : kYellow;
    EXPECT_GT(countNear(image, cell(line, 2), colour), 4) << "line " << line;
    EXPECT_EQ(countNear(image, cell(line, 2), other, 8), 0) << "line " << line;
  }
}

}  // namespace
}  // namespace talvenor::testing
