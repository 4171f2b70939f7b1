#include "bulletin/bulletin_writer.h"

#include <cstdint>
#include <optional>
#include <string_view>

#include "board/date_colour.h"
#include "board/history_file.h"
#include "board/work_files.h"
#include "bulletin/caller_text.h"
#include "platform/run_failure.h"
#include "textio/clock_text.h"
#include "textio/text_ops.h"
#include "version.h"

namespace talvenor {
namespace {

void writeSeparator(OutputChannel& out) {
  out.writeText("@X0F");
  out.writeText(text::repeatChar(77, text::charFromCode(29)));
  out.endLine();
}

// The banner names the release by its major and minor version ("1.1" of
// 1.1.0), so that a release of fixes leaves every bulletin's bytes as they
// were.
std::string bannerVersion() {
  const std::string_view version = kVersion;
  const std::size_t major = version.find('.');
  const std::size_t minor =
      major == std::string_view::npos ? std::string_view::npos : version.find('.', major + 1);
  return std::string(version.substr(0, minor));
}

void writeHeader(OutputChannel& out) {
  out.writeText("@X0F @CLS@ @X09");
  out.tabTo(24);
  out.writeText("         TALVENOR VERSION " + bannerVersion());
  out.endLine();
  out.tabTo(22);
  out.writeText(std::string("@X07") + BulletinWriter::kCreditText);
  out.endLine();
  out.endLine();
  // The column titles, over two lines.
  out.writeText("@X0ENd");
  out.tabTo(50);
  out.writeText("@X03Logon");
  out.tabTo(60);
  out.writeText("@X04Time");
  out.tabTo(69);
  out.writeText("@X05Connect");
  out.tabTo(81);
  out.writeText("@X06Msgs");
  out.tabTo(92);
  out.writeText("@X07Files   ");
  out.endLine();
  out.writeText("@X0E#");
  out.tabTo(9);
  out.writeText("@X09Date");
  out.tabTo(19);
  out.writeText("@X0AUser");
  out.tabTo(41);
  out.writeText("@X0BCalling From");
  out.tabTo(62);
  out.writeText("@X03Time");
  out.tabTo(73);
  out.writeText("@X04On");
  out.tabTo(82);
  out.writeText("@X05Speed");
  out.tabTo(93);
  out.writeText("@X06Left");
  out.tabTo(102);
  out.writeText("@X0F Up");
  out.tabTo(111);
  out.writeText(" @X0CDn");
  out.endLine();
  writeSeparator(out);
}

void writeFooter(OutputChannel& out, float dailyCount, platform::Clock& clock) {
  writeSeparator(out);
  // The clock is read as the line is written.
  out.tabTo(20);
  out.writeText("@X0ELast Processed at ");
  out.writeText(timeText(clock));
  out.writeText(" On ");
  out.writeText(dateText(clock));
  out.endLine();
  out.tabTo(20);
  out.writeText("@X0A  ");
  out.writeNumber(dailyCount);
  out.tabTo(31);
  out.writeText("Calls Received Since Midnight");
  out.endLine();
}

// Writes an item of caller text after its colour code, as shown (see
// shownCallerText). The item that follows starts at a tab to `nextTab` with
// a colour code of its own; where that tab adds no space, its "@" follows
// the caller text directly.
void writeCallerItem(OutputChannel& out, const char* colour, std::string_view callerText,
                     int nextTab) {
  // Once shown, every byte of the item takes a column, so the column where
  // it ends is known before it is written (eight bits, as the channel
  // counts).
  const std::size_t itemLength = std::string_view(colour).size() + callerText.size();
  const auto endColumn =
      static_cast<std::uint8_t>(static_cast<std::size_t>(out.column()) + itemLength);
  const bool atSignFollows = endColumn == (nextTab - 1) % 255;
  out.writeText(text::joinText(colour, shownCallerText(callerText, atSignFollows)));
}

}  // namespace

void BulletinWriter::writeRow(OutputChannel& out, const CallerRecord& r) {
  const char* dateItemColour = dateColourCode(r.date);
  writeCallerItem(out, "@X3E", r.node, dateItemColour != nullptr ? 8 : 18);
  if (dateItemColour != nullptr) {
    out.tabTo(8);
    writeCallerItem(out, dateItemColour, text::firstChars(r.date, 5), 18);
  }
  out.tabTo(18);
  writeCallerItem(out, "@X30", text::firstChars(r.name, 20), 41);
  out.tabTo(41);
  writeCallerItem(out, "@X31", text::firstChars(r.city, 16), 62);
  out.tabTo(62);
  writeCallerItem(out, "@X3A", r.time, 72);
  out.tabTo(72);
  out.writeText("@X3F");
  out.writeThreeDigit(r.minutes);
  out.tabTo(81);
  writeCallerItem(out, "@X35", text::lastChars(text::joinText("     ", r.speed), 6), 93);
  out.tabTo(93);
  out.writeText("@X38");
  out.writeThreeDigit(r.messages);
  out.tabTo(102);
  out.writeText("@X31");
  out.writeThreeDigit(r.uploads);
  out.tabTo(111);
  out.writeText("@X34");
  out.writeThreeDigit(r.downloads);
  out.endLine();
}

void BulletinWriter::writeBulletin(InputChannel& list, OutputChannel& out, float dailyCount,
                                   platform::Clock& clock, const HistoryListing& listing) {
  writeHeader(out);
  for (int row = 1; !list.atEnd(); ++row) {
    // A record that cannot be read is named where the sysop can mend it:
    // its line in the history, when the history holds it.
    const std::optional<int> historyLine = listing.historyLineOf(row);
    const CallerRecord record =
        historyLine ? HistoryFile::readRecord(list, SharedFiles::kHistory, *historyLine)
                    : HistoryFile::readRecord(list);
    writeRow(out, record);
  }
  writeFooter(out, dailyCount, clock);
}

void BulletinWriter::make(const std::string& newestFirst, const std::string& listName,
                          float dailyCount, platform::Clock& clock, const HistoryListing& listing,
                          std::string& bulletin) {
  InputChannel list = InputChannel::fromBytes(newestFirst, listName);
  OutputChannel out = OutputChannel::toMemory(&bulletin);
  writeBulletin(list, out, dailyCount, clock, listing);
  out.close();
}

}  // namespace talvenor
