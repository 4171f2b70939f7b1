#pragma once

// A bulletin as HTML: what the screen shows after the last clear, in the
// PC palette on black, the code page 437 glyphs as Unicode. Each run of one
// colour is a box as many character cells wide as it has glyphs, so the
// columns stay in line even where a font lacks a glyph.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "bulletin/bulletin_codes.h"
#include "bulletin/view_output.h"

namespace talvenor::bulletin {

// The cells' geometry, for pages that place or measure them.
struct HtmlCells {
  static constexpr int kFontSizePx = 16;
  static constexpr int kLineHeightPx = 20;
  static constexpr int kPaddingPx = 16;
};

// A self-contained page: no external files, no scripts. A phone shows it
// at its own width, scrolling sideways. With `refreshSeconds` above 0 the
// browser loads it again that often, so that a page that a run replaces
// stays current.
std::string htmlPage(const std::vector<BulletinPiece>& pieces, int refreshSeconds = 0);

// The page's title: the banner, the first line of what the screen shows,
// without the spaces around it; kUntitled when that line shows nothing.
inline constexpr const char* kUntitled = "Last callers";
std::string pageTitle(const std::vector<BulletinPiece>& pieces);

// One <pre> element with its styles inline, for a board's own page.
std::string htmlFragment(const std::vector<BulletinPiece>& pieces);

// Either of them as the pieces of the shown page come (see ShownPage).
// Held, the output begins again at each clear and the page's head, which
// holds the title, is put before the rest at the end. Written as it goes,
// it needs what a first reading of the same pieces found (a Survey): the
// title, and the length of every run too long to hold, whose box's width
// comes before its glyphs.
class HtmlWriter : public ShownPageOutput {
 public:
  enum class Form { kPage, kFragment };
  // A run of one colour is held until it ends, up to this many bytes.
  static constexpr std::size_t kRunHeld = std::size_t{1} * 1024 * 1024;
  // A banner up to this long is held for the title; a longer one's title
  // is written by a reading of its own (HtmlTitleWriter).
  static constexpr std::size_t kTitleHeld = std::size_t{1} * 1024 * 1024;
  struct Survey {
    std::string title;
    std::deque<std::size_t> longRuns;
    // The title of a banner longer than kTitleHeld: its bytes [titleFrom,
    // titleTo), without the blanks around them.
    bool longTitle = false;
    std::uint64_t titleFrom = 0;
    std::uint64_t titleTo = 0;
  };

  // `out` held, and no survey; or written as it goes, with its survey. A
  // page with `refreshSeconds` above 0 loads itself again that often.
  HtmlWriter(Form form, ViewOutput& out, Survey* survey = nullptr, int refreshSeconds = 0);
  // A writer that writes nothing and fills in `survey`.
  struct Surveying {};
  HtmlWriter(Surveying, Survey& survey, ViewOutput& unused);

  void text(std::string_view bytes) override;
  void colour(unsigned char attribute) override;
  void clearScreen() override {}  // none on the shown page
  void lineEnd() override;
  void end() override;
  void beginAgain() override;

 private:
  void begin();
  void endRun();

  Form form_;
  ViewOutput& out_;
  Survey* survey_;
  int refreshSeconds_ = 0;
  bool surveying_ = false;
  unsigned char colour_ = 0;
  std::string run_;  // the bytes of one colour not yet written
  std::size_t runLength_ = 0;
  bool runOpen_ = false;  // a long run's box begun, its glyphs written as they come
  void surveyBanner(std::string_view bytes);

  std::string banner_;
  std::uint64_t bannerLength_ = 0;
  bool bannerShown_ = false;  // a byte of it shows more than a blank
  bool bannerEnded_ = false;
  bool endsLine_ = true;
};

// The page's head before its title (to "<title>") and after it, for a
// page whose title is written as it is read.
std::string pageHeadBefore(int refreshSeconds);
std::string pageHeadAfter();

// The title of a banner longer than what is held, written from a reading
// of the shown page's pieces as a survey found it. The reading may stop at
// the banner's end: the writer throws Ended there.
class HtmlTitleWriter : public ShownPageOutput {
 public:
  struct Ended {};
  HtmlTitleWriter(const HtmlWriter::Survey& survey, ViewOutput& out) : survey_(survey), out_(out) {}
  void text(std::string_view bytes) override;
  void colour(unsigned char) override {}
  void clearScreen() override {}
  void lineEnd() override { throw Ended{}; }
  void end() override {}
  void beginAgain() override {}

 private:
  const HtmlWriter::Survey& survey_;
  ViewOutput& out_;
  std::uint64_t at_ = 0;
};

}  // namespace talvenor::bulletin
