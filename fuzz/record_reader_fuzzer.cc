// History lines of any bytes, read record by record as the history update
// and the bulletin read them. Every record that reads is written again and
// read back, as every run rewrites the history: its texts come back as
// written (a double quote stored as an apostrophe), and from the second
// writing on its line stays the same. (A number may move once, within its
// seventh significant digit, to the value its text names.)

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "board/history_file.h"
#include "platform/run_failure.h"
#include "textio/input_channel.h"
#include "textio/output_channel.h"

namespace {

std::string texts(talvenor::CallerRecord r) {
  std::string all;
  for (std::string* t : {&r.name, &r.speed, &r.node, &r.date, &r.status, &r.city, &r.time}) {
    for (char& c : *t) {
      if (c == '"') c = '\'';
    }
    all += std::to_string(t->size()) + ":" + *t;
  }
  return all;
}

std::string lineOf(const talvenor::CallerRecord& record) {
  std::string bytes;
  talvenor::OutputChannel out = talvenor::OutputChannel::toMemory(&bytes);
  talvenor::HistoryFile::writeRecordLine(out, record);
  out.close();
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using talvenor::InputChannel;
  InputChannel in = InputChannel::fromBytes(std::string(reinterpret_cast<const char*>(data), size),
                                            "MORVELT.TMP", 120);
  for (;;) {
    talvenor::CallerRecord read;
    try {
      if (in.atEnd()) return 0;
      read = talvenor::HistoryFile::readRecord(in);
    } catch (const talvenor::RunFailure&) {
      return 0;
    }
    // Lines of our own writing must read back without a stop.
    InputChannel first = InputChannel::fromBytes(lineOf(read), "first");
    const talvenor::CallerRecord rewritten = talvenor::HistoryFile::readRecord(first);
    if (!first.atEnd() || texts(rewritten) != texts(read)) std::abort();
    const std::string second = lineOf(rewritten);
    InputChannel again = InputChannel::fromBytes(second, "second");
    if (lineOf(talvenor::HistoryFile::readRecord(again)) != second || !again.atEnd()) std::abort();
  }
}
