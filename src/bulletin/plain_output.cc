#include "bulletin/plain_output.h"

#include "textio/cp437.h"

namespace talvenor::bulletin {

std::string plainText(const std::vector<BulletinPiece>& pieces) {
  const std::vector<BulletinPiece> page = shownPage(pieces);
  std::string out;
  for (const BulletinPiece& piece : page) {
    if (piece.kind == BulletinPiece::Kind::kText) appendCp437AsUtf8(out, piece.text);
    if (piece.kind == BulletinPiece::Kind::kLineEnd) out += '\n';
  }
  if (!endsWithLineEnd(page)) out += '\n';
  return out;
}

}  // namespace talvenor::bulletin
