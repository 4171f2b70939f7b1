#include "bulletin/bulletin_codes.h"

#include "board/board_codes.h"

namespace talvenor::bulletin {
namespace {

void addText(std::vector<BulletinPiece>& pieces, std::string_view bytes) {
  if (bytes.empty()) return;
  if (!pieces.empty() && pieces.back().kind == BulletinPiece::Kind::kText) {
    pieces.back().text += bytes;
  } else {
    pieces.push_back({BulletinPiece::Kind::kText, std::string(bytes), 0});
  }
}

}  // namespace

std::vector<BulletinPiece> readBulletinCodes(std::string_view bytes) {
  std::vector<BulletinPiece> pieces;
  std::size_t textStart = 0;
  std::size_t i = 0;
  const auto flushText = [&] { addText(pieces, bytes.substr(textStart, i - textStart)); };
  while (i < bytes.size()) {
    const char c = bytes[i];
    if (c == '\r' || c == '\n') {
      flushText();
      pieces.push_back({BulletinPiece::Kind::kLineEnd, {}, 0});
      i += (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ? std::size_t{2}
                                                                       : std::size_t{1};
      textStart = i;
    } else if (const auto attribute =
                   board_codes::colourCodeAt(bytes, i, board_codes::ColourLetter::kUpperCase)) {
      flushText();
      pieces.push_back({BulletinPiece::Kind::kColour, {}, *attribute});
      i += 4;
      textStart = i;
    } else if (board_codes::isClearScreenAt(bytes, i)) {
      flushText();
      pieces.push_back({BulletinPiece::Kind::kClearScreen, {}, 0});
      i += board_codes::kClearScreen.size();
      textStart = i;
    } else {
      ++i;
    }
  }
  flushText();
  return pieces;
}

std::vector<BulletinPiece> shownPage(const std::vector<BulletinPiece>& pieces) {
  std::size_t start = 0;
  bool coloured = false;
  unsigned char colour = 0;
  bool colouredAtClear = false;
  unsigned char colourAtClear = 0;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (pieces[i].kind == BulletinPiece::Kind::kColour) {
      coloured = true;
      colour = pieces[i].colour;
    } else if (pieces[i].kind == BulletinPiece::Kind::kClearScreen) {
      start = i + 1;
      colouredAtClear = coloured;
      colourAtClear = colour;
    }
  }
  std::vector<BulletinPiece> page;
  if (colouredAtClear) page.push_back({BulletinPiece::Kind::kColour, {}, colourAtClear});
  page.insert(page.end(), pieces.begin() + static_cast<std::ptrdiff_t>(start), pieces.end());
  return page;
}

bool endsWithLineEnd(const std::vector<BulletinPiece>& pieces) {
  return pieces.empty() || pieces.back().kind == BulletinPiece::Kind::kLineEnd;
}

}  // namespace talvenor::bulletin
