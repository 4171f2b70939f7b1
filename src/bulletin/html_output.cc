#include "bulletin/html_output.h"

#include "bulletin/pc_colour.h"
#include "textio/cp437.h"

namespace talvenor::bulletin {
namespace {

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

void appendRun(std::string& out, unsigned char colour, const std::string& bytes) {
  out += "<span style=\"display:inline-block;vertical-align:top;width:";
  out += std::to_string(bytes.size());
  out += "ch;color:";
  out += PcColour::kRgb[static_cast<unsigned>(PcColour::foreground(colour))];
  out += ";background:";
  out += PcColour::kRgb[static_cast<unsigned>(PcColour::background(colour))];
  out += "\">";
  appendEscaped(out, cp437TextToUtf8(bytes));
  out += "</span>";
}

}  // namespace

std::string htmlFragment(const std::vector<BulletinPiece>& pieces) {
  std::string out =
      "<pre class=\"talvenor-bulletin\" style=\"display:inline-block;margin:0;padding:" +
      std::to_string(HtmlCells::kPaddingPx) + "px;background:" + PcColour::kRgb[0] +
      ";color:" + PcColour::kRgb[7] +
      ";font-family:'DejaVu Sans Mono','Liberation Mono',Consolas,monospace;font-size:" +
      std::to_string(HtmlCells::kFontSizePx) +
      "px;line-height:" + std::to_string(HtmlCells::kLineHeightPx) + "px\">\n";
  unsigned char colour = PcColour::kStart;
  std::string run;  // the bytes of one colour not yet written
  const auto flushRun = [&] {
    if (!run.empty()) appendRun(out, colour, run);
    run.clear();
  };
  const std::vector<BulletinPiece> page = shownPage(pieces);
  for (const BulletinPiece& piece : page) {
    switch (piece.kind) {
      case BulletinPiece::Kind::kColour:
        if (piece.colour != colour) flushRun();
        colour = piece.colour;
        break;
      case BulletinPiece::Kind::kText: run += piece.text; break;
      case BulletinPiece::Kind::kClearScreen:  // none left on the shown page
        break;
      case BulletinPiece::Kind::kLineEnd:
        flushRun();
        out += '\n';
        break;
    }
  }
  flushRun();
  if (!endsWithLineEnd(page)) out += '\n';
  out += "</pre>\n";
  return out;
}

std::string pageTitle(const std::vector<BulletinPiece>& pieces) {
  std::string banner;
  for (const BulletinPiece& piece : shownPage(pieces)) {
    if (piece.kind == BulletinPiece::Kind::kLineEnd) break;
    if (piece.kind == BulletinPiece::Kind::kText) banner += piece.text;
  }
  // A NUL shows blank as a space does.
  const std::size_t first = banner.find_first_not_of(std::string_view(" \0", 2));
  if (first == std::string::npos) return kUntitled;
  const std::size_t last = banner.find_last_not_of(std::string_view(" \0", 2));
  std::string title;
  appendEscaped(title, cp437TextToUtf8(std::string_view(banner).substr(first, last - first + 1)));
  return title;
}

std::string htmlPage(const std::vector<BulletinPiece>& pieces) {
  // The viewport is the phone's own width: the 80 columns and more then
  // scroll sideways rather than shrink to an unreadable size or be cut.
  return "<!DOCTYPE html>\n"
         "<html lang=\"en\">\n"
         "<head>\n"
         "<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
         "<title>" +
         pageTitle(pieces) +
         "</title>\n"
         "</head>\n"
         "<body style=\"margin:0;background:" +
         PcColour::kRgb[0] + "\">\n" + htmlFragment(pieces) + "</body>\n</html>\n";
}

}  // namespace talvenor::bulletin
