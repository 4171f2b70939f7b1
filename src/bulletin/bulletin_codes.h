#pragma once

// A bulletin in the board's codes, read into the pieces that every output
// converts: text, a colour code ("@X" and two hexadecimal digits, the
// background first), a clear screen ("@CLS@") and a line end. Any other
// "@" text is text. Nothing is rejected: a cut-off code is text, a lone CR
// or LF ends a line as CR LF does, a last line without its line end is
// still a line, and every other byte is a code page 437 glyph.

#include <string>
#include <string_view>
#include <vector>

namespace talvenor::bulletin {

struct BulletinPiece {
  enum class Kind { kText, kColour, kClearScreen, kLineEnd };
  Kind kind = Kind::kText;
  std::string text;          // kText: the bytes as they stand, never empty
  unsigned char colour = 0;  // kColour: the attribute byte of the code
};

std::vector<BulletinPiece> readBulletinCodes(std::string_view bytes);

// What a screen shows at the end: the pieces after the last clear screen,
// led by the colour in effect at that clear (a clear keeps the colour).
std::vector<BulletinPiece> shownPage(const std::vector<BulletinPiece>& pieces);

// True when the last piece is a line end, or there are none.
bool endsWithLineEnd(const std::vector<BulletinPiece>& pieces);

// Where an output takes the pieces one at a time, as they are read, so that
// no output holds a whole bulletin. A text piece may come in parts, each cut
// after two bytes that are plain ASCII and no "|" (so that no output's rule
// on a byte and the bytes after it ever sees a cut).
class PieceSink {
 public:
  virtual ~PieceSink() = default;
  virtual void text(std::string_view bytes) = 0;  // never empty
  virtual void colour(unsigned char attribute) = 0;
  virtual void clearScreen() = 0;
  virtual void lineEnd() = 0;
  // After the last piece.
  virtual void end() = 0;
};

// Every piece to `sink`, then its end.
void sendPieces(const std::vector<BulletinPiece>& pieces, PieceSink& sink);

// readBulletinCodes for bytes that come in parts: whatever the parts, the
// sink is given the pieces readBulletinCodes makes of all the bytes.
class BulletinCodeReader {
 public:
  // A text piece longer than this is given in parts.
  static constexpr std::size_t kTextPart = 64 * 1024;

  explicit BulletinCodeReader(PieceSink& sink) : sink_(sink) {}
  void feed(std::string_view bytes);
  // After the last bytes: what was held back for the bytes after it is
  // read as it stands, and the sink is told the end.
  void finish();

 private:
  void read(std::string_view bytes, bool last);
  void sendText();

  PieceSink& sink_;
  std::string pending_;  // a code or a CR that the next bytes may complete
  std::string text_;     // text not yet given
  std::string joined_;
};

// A sink that passes on only what the screen shows at the end: the pieces
// after the last clear screen, led by the colour in effect at that clear.
// Told which clear is the last (a count of the clears before the page), it
// drops the pieces before; told none, it has the output begin again at each
// clear. Either way the output sees no clear.
class ShownPageOutput : public PieceSink {
 public:
  virtual void beginAgain() = 0;
};

class ShownPage : public PieceSink {
 public:
  // `clearsBefore` < 0: begin the page again at every clear.
  ShownPage(ShownPageOutput& out, long clearsBefore) : out_(out), clearsBefore_(clearsBefore) {}
  void text(std::string_view bytes) override {
    if (showing()) out_.text(bytes);
  }
  void colour(unsigned char attribute) override;
  void clearScreen() override;
  void lineEnd() override {
    if (showing()) out_.lineEnd();
  }
  void end() override { out_.end(); }
  long clears() const { return clears_; }

 private:
  bool showing() const { return clearsBefore_ < 0 || clears_ == clearsBefore_; }

  ShownPageOutput& out_;
  long clearsBefore_;
  long clears_ = 0;
  bool coloured_ = false;
  unsigned char colour_ = 0;
};

}  // namespace talvenor::bulletin
