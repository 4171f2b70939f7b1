/*
 * Renders a bulletin's shown screen as HTML, one inline box for each run of a colour. sendPieces
 * drives a ShownPage, which calls text, colour, lineEnd and end on an HtmlWriter; bytes gather in
 * run_ until the colour changes or the line ends, since a box states its width before its glyphs.
 * Held output collects the banner on the way and puts the page head in front at the end. Output
 * written as it goes needs an earlier pass over the same pieces by a surveying writer, whose
 * Survey supplies the title and the widths of long runs, in order.
 */
#include "bulletin/html_output.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "bulletin/pc_colour.h"
#include "textio/cp437.h"

namespace talvenor::bulletin {
namespace {

// Quotes stay as they are, so the result fits element text such as a title, not an attribute
// value.
void appendEscaped(std::string& out, std::string_view utf8) {
  for (const char c : utf8) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
}

// Each byte's glyph as the page writes it: its UTF-8 form, escaped where
// HTML needs it (no UTF-8 form of a glyph above ASCII holds an ASCII byte).
struct PageGlyphs {
  PageGlyphs() {
    for (unsigned byte = 0; byte < 256; ++byte) {
      std::string glyph;
      appendEscaped(glyph, cp437ToUtf8(static_cast<unsigned char>(byte)));
      glyphs[byte] = glyph;
      // An "A" is plain, while "&" (five bytes once escaped) and 0x1D (an arrow of three UTF-8
      // bytes) are not.
      plain[byte] = glyph.size() == 1 && glyph[0] == static_cast<char>(byte);
    }
  }
  std::array<std::string, 256> glyphs;
  std::array<bool, 256> plain{};  // shown as the byte itself
};

// Copies each stretch of plain bytes with one append and looks up only the bytes between: "ab&c"
// goes out as "ab", then the escape, then "c".
void appendPageGlyphs(std::string& out, std::string_view bytes) {
  static const PageGlyphs table;
  std::size_t i = 0;
  while (i < bytes.size()) {
    const std::size_t start = i;
    while (i < bytes.size() && table.plain[static_cast<unsigned char>(bytes[i])]) ++i;
    out.append(bytes.data() + start, i - start);
    // The stretch may have run to the end, so there may be no byte left to look up. The i++ here
    // is what moves past a byte that is not plain.
    if (i < bytes.size()) out += table.glyphs[static_cast<unsigned char>(bytes[i++])];
  }
}

// The box of a run: its width, then its colours, written once for each.
struct RunColours {
  RunColours() {
    for (unsigned colour = 0; colour < 256; ++colour) {
      const auto attribute = static_cast<unsigned char>(colour);
      after[colour] =
          std::string("ch;color:") +
          PcColour::kRgb[static_cast<unsigned>(PcColour::foreground(attribute))] +
          ";background:" + PcColour::kRgb[static_cast<unsigned>(PcColour::background(attribute))] +
          "\">";
    }
  }
  std::array<std::string, 256> after;  // what follows the width
};

void appendRunStart(std::string& out, unsigned char colour, std::size_t width) {
  static const RunColours colours;
  out += "<span style=\"display:inline-block;vertical-align:top;width:";
  // The largest 64-bit width has 20 digits, so to_chars has room for any value and its error is
  // not looked at.
  char digits[24];
  const auto [end, error] = std::to_chars(digits, digits + sizeof digits, width);
  out.append(digits, static_cast<std::size_t>(end - digits));
  out += colours.after[colour];
}

// The width is the count of code page bytes, not of the HTML written for them: "&" takes five
// bytes in the page but one column.
void appendRun(std::string& out, unsigned char colour, const std::string& bytes) {
  appendRunStart(out, colour, bytes.size());
  appendPageGlyphs(out, bytes);
  out += "</span>";
}

std::string fragmentStart() {
  return "<pre class=\"talvenor-bulletin\" style=\"display:inline-block;margin:0;padding:" +
         std::to_string(HtmlCells::kPaddingPx) + "px;background:" + PcColour::kRgb[0] +
         ";color:" + PcColour::kRgb[7] +
         ";font-family:'DejaVu Sans Mono','Liberation Mono',Consolas,monospace;font-size:" +
         std::to_string(HtmlCells::kFontSizePx) +
         "px;line-height:" + std::to_string(HtmlCells::kLineHeightPx) + "px\">\n";
}

// The viewport is the phone's own width: the 80 columns and more then
// scroll sideways rather than shrink to an unreadable size or be cut.
// A page that refreshes itself says so right after the viewport.
std::string pageStart(const std::string& title, int refreshSeconds) {
  return pageHeadBefore(refreshSeconds) + title + pageHeadAfter();
}

// What a title shows as blank: a NUL shows blank as a space does.
constexpr std::string_view kBlank(" \0", 2);

// The banner's bytes without the spaces around them, as the title shows
// them.
std::string titleOf(std::string_view banner) {
  const std::size_t first = banner.find_first_not_of(kBlank);
  // An empty banner ends here too, as there is no byte in it to find.
  if (first == std::string::npos) return kUntitled;
  const std::size_t last = banner.find_last_not_of(kBlank);
  std::string title;
  appendEscaped(title, cp437TextToUtf8(banner.substr(first, last - first + 1)));
  return title;
}

std::string written(const std::vector<BulletinPiece>& pieces, HtmlWriter::Form form,
                    int refreshSeconds = 0) {
  ViewOutput out = ViewOutput::whole();
  HtmlWriter writer(form, out, nullptr, refreshSeconds);
  ShownPage page(writer, -1);
  sendPieces(pieces, page);
  return out.text();
}

}  // namespace

HtmlWriter::HtmlWriter(Form form, ViewOutput& out, Survey* survey, int refreshSeconds)
    : form_(form), out_(out), survey_(survey), refreshSeconds_(refreshSeconds) {
  // A long title's page head is written before, by the reading of it.
  if (!out_.held() && form_ == Form::kPage && !survey_->longTitle) {
    // The head has to go out before begin() writes the pre element, as output already passed on
    // cannot get anything put in front of it.
    out_.bytes() += pageStart(survey_->title, refreshSeconds_);
  }
  begin();
}

// The form given here has no effect: with surveying_ set, end() returns before it looks at form_,
// and nothing is written to `unused`.
HtmlWriter::HtmlWriter(Surveying, Survey& survey, ViewOutput& unused)
    : form_(Form::kFragment), out_(unused), survey_(&survey), surveying_(true) {
  begin();
}

void HtmlWriter::begin() {
  colour_ = PcColour::kStart;
  run_.clear();
  runLength_ = 0;
  runOpen_ = false;
  banner_.clear();
  bannerLength_ = 0;
  bannerShown_ = false;
  bannerEnded_ = false;
  endsLine_ = true;
  if (surveying_) {
    // Lengths found on a screen that was then cleared must go, or the writing pass would take them
    // for its own first long runs.
    survey_->longRuns.clear();
  } else {
    out_.bytes() += fragmentStart();
  }
}

// The held bytes are dropped first, because begin() writes the opening of the new fragment into
// the same output.
void HtmlWriter::beginAgain() {
  out_.dropHeld();
  begin();
}

void HtmlWriter::text(std::string_view bytes) {
  endsLine_ = false;
  // Written as it goes, the title is the survey's.
  if (!bannerEnded_ && surveying_) surveyBanner(bytes);
  if (!bannerEnded_ && !surveying_ && out_.held()) banner_ += bytes;
  // Counts the whole run, also where run_ does not keep its bytes; for a survey this is the only
  // record of the run.
  runLength_ += bytes.size();
  if (surveying_) return;
  if (runOpen_) {
    appendPageGlyphs(out_.bytes(), bytes);
    out_.spill();
    return;
  }
  run_ += bytes;
  // The run waits here for endRun(). endRun() compares with the same limit when it surveys, so the
  // runs that get past this line are the ones with an entry in longRuns, and the queue stays in
  // step with them.
  if (run_.size() <= kRunHeld || out_.holdsAll()) return;
  // Without a surveyed width the box cannot be begun, as its final length is not known yet.
  if (survey_ == nullptr || survey_->longRuns.empty()) throw OutputNotHeld();
  std::string& out = out_.bytes();
  // The run's box with the width the survey found.
  appendRunStart(out, colour_, survey_->longRuns.front());
  survey_->longRuns.pop_front();
  appendPageGlyphs(out, run_);
  run_.clear();
  runOpen_ = true;
  out_.spill();
}

// Offsets count from the banner's start across calls. For "  " and then "AB ", the second call
// begins at 2, so titleFrom is 2 and titleTo is 2 + 1 + 1 = 4.
void HtmlWriter::surveyBanner(std::string_view bytes) {
  const std::size_t first = bytes.find_first_not_of(kBlank);
  if (first != std::string_view::npos) {
    if (!bannerShown_) survey_->titleFrom = bannerLength_ + first;
    bannerShown_ = true;
    survey_->titleTo = bannerLength_ + bytes.find_last_not_of(kBlank) + 1;
  }
  bannerLength_ += bytes.size();
  // Past the limit banner_ is incomplete; end() then does not read it, as the title is either long
  // or blank.
  if (bannerLength_ <= kTitleHeld) banner_ += bytes;
}

// An empty run writes no box. A long run already has its box open and only needs it closed; a
// shorter one is written here in one go.
void HtmlWriter::endRun() {
  if (surveying_) {
    if (runLength_ > kRunHeld) survey_->longRuns.push_back(runLength_);
  } else if (runOpen_) {
    out_.bytes() += "</span>";
  } else if (!run_.empty()) {
    appendRun(out_.bytes(), colour_, run_);
  }
  // A line of many colours is many runs: it is written as they end.
  if (!surveying_) out_.spill();
  run_.clear();
  runLength_ = 0;
  runOpen_ = false;
}

void HtmlWriter::colour(unsigned char attribute) {
  endsLine_ = false;
  // Repeating the current colour keeps the run going, so it stays one box. The run must end before
  // colour_ changes, because endRun() writes it in colour_.
  if (attribute != colour_) endRun();
  colour_ = attribute;
}

void HtmlWriter::lineEnd() {
  endRun();
  bannerEnded_ = true;
  endsLine_ = true;
  if (surveying_) return;
  out_.bytes() += '\n';
  out_.spill();
}

void HtmlWriter::end() {
  endRun();
  if (surveying_) {
    survey_->longTitle = bannerLength_ > kTitleHeld && bannerShown_;
    survey_->title = survey_->longTitle ? std::string()
                     : bannerShown_     ? titleOf(banner_)
                                        : kUntitled;
    return;
  }
  std::string& out = out_.bytes();
  // A last line without a line end gets one here. endsLine_ starts out true, so a page without
  // pieces gets none.
  if (!endsLine_) out += '\n';
  out += "</pre>\n";
  if (form_ == Form::kPage) {
    out += "</body>\n</html>\n";
    // Only now is the title certain: a clear could have replaced the banner at any point before.
    if (out_.held()) out_.prepend(pageStart(titleOf(banner_), refreshSeconds_));
  }
  out_.finish();
}

std::string pageHeadBefore(int refreshSeconds) {
  return "<!DOCTYPE html>\n"
         "<html lang=\"en\">\n"
         "<head>\n"
         "<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n" +
         (refreshSeconds > 0
              ? "<meta http-equiv=\"refresh\" content=\"" + std::to_string(refreshSeconds) + "\">\n"
              : std::string()) +
         "<title>";
}

std::string pageHeadAfter() {
  return std::string(
             "</title>\n"
             "</head>\n"
             "<body style=\"margin:0;background:") +
         PcColour::kRgb[0] + "\">\n";
}

// Clips each stretch to the surveyed range. With titleFrom 3 and titleTo 10, five bytes that start
// at 8 give from 8 and to 10, so the first two are written.
void HtmlTitleWriter::text(std::string_view bytes) {
  const std::uint64_t start = at_;
  at_ += bytes.size();
  if (at_ <= survey_.titleFrom || start >= survey_.titleTo) return;
  const std::uint64_t from = std::max(start, survey_.titleFrom);
  const std::uint64_t to = std::min(at_, survey_.titleTo);
  appendEscaped(out_.bytes(), cp437TextToUtf8(bytes.substr(static_cast<std::size_t>(from - start),
                                                           static_cast<std::size_t>(to - from))));
  out_.spill();
}

std::string htmlFragment(const std::vector<BulletinPiece>& pieces) {
  return written(pieces, HtmlWriter::Form::kFragment);
}

// Finds the title without writing any HTML: the texts up to the first line end are joined and
// colours between them are passed over.
std::string pageTitle(const std::vector<BulletinPiece>& pieces) {
  std::string banner;
  for (const BulletinPiece& piece : shownPage(pieces)) {
    if (piece.kind == BulletinPiece::Kind::kLineEnd) break;
    if (piece.kind == BulletinPiece::Kind::kText) banner += piece.text;
  }
  return titleOf(banner);
}

std::string htmlPage(const std::vector<BulletinPiece>& pieces, int refreshSeconds) {
  return written(pieces, HtmlWriter::Form::kPage, refreshSeconds);
}

}  // namespace talvenor::bulletin
