#include "bulletin/html_output.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace talvenor::bulletin {
namespace {

using talvenor::testing::visible;

const std::string kPre =
    "<pre class=\"talvenor-bulletin\" style=\"display:inline-block;margin:0;padding:16px;"
    "background:#000000;color:#AAAAAA;font-family:'DejaVu Sans Mono','Liberation Mono',Consolas,"
    "monospace;font-size:16px;line-height:20px\">\n";

std::string span(int width, const char* fg, const char* bg, const std::string& text) {
  return "<span style=\"display:inline-block;vertical-align:top;width:" + std::to_string(width) +
         "ch;color:" + fg + ";background:" + bg + "\">" + text + "</span>";
}

TEST(HtmlOutput, FragmentOfTheShownPage) {
  const std::string bulletin = "@X0F @CLS@ @X09<&>\x1d\r\n\r\n@X8Ex@X8E\xc4@X3E";
  const std::string expected = kPre + span(1, "#FFFFFF", "#000000", " ") +
                               span(4, "#5555FF", "#000000", "&lt;&amp;&gt;\u2194") + "\n\n" +
                               span(2, "#FFFF55", "#555555", "x\u2500") + "\n</pre>\n";
  EXPECT_EQ(visible(htmlFragment(readBulletinCodes(bulletin))), visible(expected));
}

TEST(HtmlOutput, TextBeforeAnyCodeInThePcsColours) {
  EXPECT_EQ(htmlFragment(readBulletinCodes("plain\r\n")),
            kPre + span(5, "#AAAAAA", "#000000", "plain") + "\n</pre>\n");
  EXPECT_EQ(htmlFragment({}), kPre + "</pre>\n");
}

TEST(HtmlOutput, PageHoldsTheFragmentAndNothingExternal) {
  const std::string expected =
      "<!DOCTYPE html>\n"
      "<html lang=\"en\">\n"
      "<head>\n"
      "<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<title>ok</title>\n"
      "</head>\n"
      "<body style=\"margin:0;background:#000000\">\n" +
      kPre + span(2, "#00AA00", "#0000AA", "ok") + "\n</pre>\n</body>\n</html>\n";
  EXPECT_EQ(visible(htmlPage(readBulletinCodes("@X12ok\r\n"))), visible(expected));
}

// The title is the banner as the screen shows it: after the clear, without
// its codes and the spaces around it, its glyphs as UTF-8, its markup
// escaped.
TEST(HtmlOutput, TitleFromTheBannerLine) {
  const struct {
    std::string bulletin;
    std::string title;
  } cases[] = {
      {"@X0F @CLS@ @X09" + std::string(8, ' ') + "         TALVENOR VERSION 1.1\r\n" +
           "                     @X07credits\r\n",
       "TALVENOR VERSION 1.1"},
      {"old screen\r\n@CLS@@X0A  \xcd\xcd J\x9aRGEN's <BBS> & more @X0B \x1d\r\nrow\r\n",
       "\u2550\u2550 J\u00DCRGEN's &lt;BBS&gt; &amp; more  \u2194"},
      {"@X0F   @X07  \r\nrow\r\n", kUntitled},
      {"\r\nrow\r\n", kUntitled},
      {"", kUntitled},
      {"no line end", "no line end"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pageTitle(readBulletinCodes(c.bulletin)), c.title) << visible(c.bulletin);
  }
}

// The page as the viewer writes a large one: a survey of the pieces first,
// then the page written block by block.
std::string writtenAsItGoes(const std::vector<BulletinPiece>& pieces, HtmlWriter::Form form) {
  HtmlWriter::Survey survey;
  ViewOutput unused;
  HtmlWriter surveyor(HtmlWriter::Surveying{}, survey, unused);
  ShownPage surveyed(surveyor, -1);
  sendPieces(pieces, surveyed);
  std::string written;
  ViewOutput out([&written](std::string_view bytes) { written += bytes; });
  HtmlWriter writer(form, out, &survey);
  ShownPage page(writer, surveyed.clears());
  sendPieces(pieces, page);
  return written;
}

TEST(HtmlOutput, WrittenAsItGoesAsWhenHeld) {
  // A page after two clears with a title, a run of one colour longer than
  // is held (its box's width from the survey), and more runs after it.
  const std::string longRun(HtmlWriter::kRunHeld + 5, 'L');
  const std::string bulletin = "@X1Fgone\r\n@CLS@gone too@CLS@@X2E  <Title> &\r\n@X1F" + longRun +
                               "@X1F" + longRun + "@X4Fend\r\n@X07last";
  const std::vector<BulletinPiece> pieces = readBulletinCodes(bulletin);
  for (const auto form : {HtmlWriter::Form::kPage, HtmlWriter::Form::kFragment}) {
    const std::string held =
        form == HtmlWriter::Form::kPage ? htmlPage(pieces) : htmlFragment(pieces);
    ASSERT_NE(held.find("width:" + std::to_string(2 * longRun.size()) + "ch"), std::string::npos);
    EXPECT_TRUE(writtenAsItGoes(pieces, form) == held);
  }
}

}  // namespace
}  // namespace talvenor::bulletin
