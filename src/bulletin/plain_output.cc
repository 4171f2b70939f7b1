/*
 * Turns the CP437 text of the shown page into UTF-8 and passes it on as it comes, remembering
 * whether the current line is still open so that the end adds a line feed only then.
 */
#include "bulletin/plain_output.h"

#include "textio/cp437.h"

namespace talvenor::bulletin {

void PlainWriter::text(std::string_view bytes) {
  appendCp437AsUtf8(out_.bytes(), bytes);
  endsLine_ = false;
  out_.spill();
}

void PlainWriter::lineEnd() {
  out_.bytes() += '\n';
  endsLine_ = true;
  out_.spill();
}

void PlainWriter::end() {
  if (!endsLine_) out_.bytes() += '\n';
  out_.finish();
}

void PlainWriter::beginAgain() {
  out_.dropHeld();
  endsLine_ = true;
}

std::string plainText(const std::vector<BulletinPiece>& pieces) {
  ViewOutput out = ViewOutput::whole();
  PlainWriter writer(out);
  ShownPage page(writer, -1);
  sendPieces(pieces, page);
  return out.text();
}

}  // namespace talvenor::bulletin
