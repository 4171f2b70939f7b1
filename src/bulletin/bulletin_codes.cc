/*
 * Splits a bulletin's bytes into text, colour, clear screen and line end pieces and gives them to
 * a sink in order. The reader accepts bytes in parts of any size: it holds back an unfinished code
 * or CR in pending_ and unsent text in text_, and finish must be called to release both. A vector
 * of pieces is made by the same reader through a collecting sink. The last page can be picked out
 * either from such a vector or piece by piece as a filter in front of another sink.
 */
#include "bulletin/bulletin_codes.h"

#include "board/board_codes.h"

namespace talvenor::bulletin {
namespace {

// Joining to a text piece at the back undoes the reader's cuts, so a long text ends up as one
// piece here.
void addText(std::vector<BulletinPiece>& pieces, std::string_view bytes) {
  if (bytes.empty()) return;
  if (!pieces.empty() && pieces.back().kind == BulletinPiece::Kind::kText) {
    pieces.back().text += bytes;
  } else {
    pieces.push_back({BulletinPiece::Kind::kText, std::string(bytes), 0});
  }
}

// The pieces as one vector, the texts that come in parts joined again.
class PieceCollector : public PieceSink {
 public:
  explicit PieceCollector(std::vector<BulletinPiece>& pieces) : pieces_(pieces) {}
  void text(std::string_view bytes) override { addText(pieces_, bytes); }
  void colour(unsigned char attribute) override {
    pieces_.push_back({BulletinPiece::Kind::kColour, {}, attribute});
  }
  void clearScreen() override { pieces_.push_back({BulletinPiece::Kind::kClearScreen, {}, 0}); }
  void lineEnd() override { pieces_.push_back({BulletinPiece::Kind::kLineEnd, {}, 0}); }
  void end() override {}

 private:
  std::vector<BulletinPiece>& pieces_;
};

// Where a long text may be cut: the bytes on either side of no output's
// rule.
bool isPlainByte(char c) {
  return c == ' ' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The bytes that may begin a piece other than text.
bool mayBeginCode(char c) { return c == '\r' || c == '\n' || c == '@'; }

}  // namespace

void sendPieces(const std::vector<BulletinPiece>& pieces, PieceSink& sink) {
  for (const BulletinPiece& piece : pieces) {
    switch (piece.kind) {
      case BulletinPiece::Kind::kText: sink.text(piece.text); break;
      case BulletinPiece::Kind::kColour: sink.colour(piece.colour); break;
      case BulletinPiece::Kind::kClearScreen: sink.clearScreen(); break;
      case BulletinPiece::Kind::kLineEnd: sink.lineEnd(); break;
    }
  }
  sink.end();
}

// With nothing held back the caller's bytes are read in place. Otherwise they are joined in a
// buffer of their own, because read assigns pending_ while it still looks at its input.
void BulletinCodeReader::feed(std::string_view bytes) {
  if (pending_.empty()) {
    read(bytes, false);
    return;
  }
  joined_.assign(pending_);
  joined_.append(bytes);
  pending_.clear();
  read(joined_, false);
}

void BulletinCodeReader::finish() {
  // Moved out first, since read writes to pending_. With `last` set nothing waits any more, so a
  // cut-off "@X0" goes out as text.
  const std::string rest = std::move(pending_);
  pending_.clear();
  read(rest, true);
  sendText();
  sink_.end();
}

void BulletinCodeReader::sendText() {
  if (!text_.empty()) sink_.text(text_);
  text_.clear();
}

// As readBulletinCodes reads: a code is told from text by the bytes at it
// and the four after it, so a code or CR that the bytes may yet complete
// waits for the next ones.
void BulletinCodeReader::read(std::string_view bytes, bool last) {
  std::size_t textStart = 0;
  std::size_t i = 0;
  // Sends the text from textStart up to i, so it must run before i moves past the code. When no
  // earlier text is held, the bytes go to the sink without a copy.
  const auto endText = [&] {
    if (text_.empty()) {
      if (i > textStart) sink_.text(bytes.substr(textStart, i - textStart));
    } else {
      text_.append(bytes.substr(textStart, i - textStart));
      sendText();
    }
  };
  while (i < bytes.size()) {
    const char c = bytes[i];
    if (!mayBeginCode(c)) {
      ++i;
    } else if (c == '\r' || c == '\n') {
      // The LF may open the next part; ending the line now would make two line ends of one CR LF.
      if (c == '\r' && i + 1 == bytes.size() && !last) break;
      endText();
      sink_.lineEnd();
      i += (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ? std::size_t{2}
                                                                       : std::size_t{1};
      // Fewer bytes than "@CLS@" are left, so the choice waits. This holds even for a whole "@X0F"
      // at the end of a part, which is sent once more bytes come or at the finish.
      textStart = i;
    } else if (bytes.size() - i < board_codes::kClearScreen.size() && !last) {
      break;
    } else if (const auto attribute =
                   board_codes::colourCodeAt(bytes, i, board_codes::ColourLetter::kUpperCase)) {
      endText();
      sink_.colour(*attribute);
      i += 4;
      textStart = i;
    } else if (board_codes::isClearScreenAt(bytes, i)) {
      endText();
      sink_.clearScreen();
      i += board_codes::kClearScreen.size();
      textStart = i;
    } else {
      ++i;
    }
  }
  // The text before i is settled and kept; what lies from i on is read again together with the
  // next bytes.
  text_.append(bytes.substr(textStart, i - textStart));
  pending_.assign(bytes.substr(i));
  if (text_.size() < kTextPart) return;
  // Looks back from the end for the latest place after two plain bytes. With text ending in "ab|"
  // the cut falls after "b" and the "|" stays, to be seen with the bytes that follow it. If there
  // is no such place, the text stays whole and grows until a later read finds one.
  for (std::size_t cut = text_.size(); cut >= 2; --cut) {
    if (isPlainByte(text_[cut - 1]) && isPlainByte(text_[cut - 2])) {
      sink_.text(std::string_view(text_).substr(0, cut));
      text_.erase(0, cut);
      return;
    }
  }
}

std::vector<BulletinPiece> readBulletinCodes(std::string_view bytes) {
  std::vector<BulletinPiece> pieces;
  PieceCollector collector(pieces);
  BulletinCodeReader reader(collector);
  reader.feed(bytes);
  reader.finish();
  return pieces;
}

// Remembered even while pieces are dropped, because the page may have to open with a colour set
// before it.
void ShownPage::colour(unsigned char attribute) {
  coloured_ = true;
  colour_ = attribute;
  if (showing()) out_.colour(attribute);
}

void ShownPage::clearScreen() {
  // Counted before showing() is asked, so with clearsBefore_ at 2 the second clear itself opens
  // the page and sends the colour in effect. The output begins again before that colour, or the
  // colour would be lost with the old page.
  ++clears_;
  if (clearsBefore_ < 0) out_.beginAgain();
  if (showing() && coloured_) out_.colour(colour_);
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
      // Kept apart from the running colour, which codes on the page go on changing.
      // "@X1Fa@CLS@b@X07c" gives colour 0x1F, "b", colour 0x07, "c". Without a clear the start
      // stays 0 and the pieces come back unchanged.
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
