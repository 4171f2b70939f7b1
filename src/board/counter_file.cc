/*
 * Keeps a day and its count as two lines of a text file, and answers for a given day from what was
 * read.
 */
#include "board/counter_file.h"

#include "textio/input_channel.h"
#include "textio/output_channel.h"
#include "textio/text_ops.h"

namespace talvenor {

CounterFile CounterFile::read(const std::string& path) {
  InputChannel in = InputChannel::openHandWritten(path);
  CounterFile stored;
  stored.date = in.readTextField();
  stored.count = in.readNumberField();
  in.close();
  return stored;
}

void CounterFile::store(const std::string& path, const std::string& date, float count) {
  OutputChannel out = OutputChannel::openForReplacing(path);
  out.writeText(date);
  out.endLine();
  out.writeNumber(count);
  out.endLine();
  out.close();
}

float CounterFile::countOn(const std::string& day) const {
  // Any other day counts as 0: with 03-14-1994 and 7 stored, 03-15-1994 gives 0.
  return text::textEquals(date, day) ? count : 0.0f;
}

}  // namespace talvenor
