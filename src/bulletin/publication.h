#pragma once

// The sysop's own bulletins, published by every run after the bulletin and
// rendered on demand by talvenor-view, through the same functions.
//
// The publication list is a text file beside the configuration, with the
// configuration's name and ".pub" in place of its extension. Each line that
// is not blank and does not start with "#" is one entry:
//
//   LAYOUT FORM DESTINATION [refresh=SECONDS] [rows=N]
//
// LAYOUT is a layout file, or "-" for the bulletin itself (for the json
// form, "-" is the history, the only thing it writes). FORM is one of the
// output forms below. DESTINATION is the file the entry replaces, in one
// step, at every run. A field holding spaces is written in double quotes.
// Paths are taken from the current directory, the board's, as the
// configuration's are.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board/caller_record.h"
#include "board/log_statistics.h"
#include "bulletin/form_writer.h"
#include "bulletin/layout.h"
#include "platform/file.h"
#include "platform/warning.h"
#include "textio/input_channel.h"

namespace talvenor::bulletin {

// The form of a list's name ("ans"), none for a name that is no form.
std::optional<OutputForm> outputFormNamed(std::string_view name);
std::string_view outputFormName(OutputForm form);
// Every form's name, for a message: "board, pipe, ctrl-a, ...".
std::string outputFormNames();

// True when this build can write `form` (a PNG needs libansilove).
bool outputFormInBuild(OutputForm form);

// A web page that loads itself again after at most this long is current
// enough; a refresh of a day or more is no refresh.
inline constexpr int kLongestRefreshSeconds = 86400;

// Board codes in `form` (any but json). `refreshSeconds` above 0 makes an
// HTML page load itself again that often.
std::string boardCodesInForm(std::string_view boardCodes, OutputForm form, int refreshSeconds = 0);

// The layout file at `path`, read and made ready; a fault names its file,
// line and column.
Layout readLayout(const std::string& path);

// A layout's rows: the history's records newest first, without the callers
// named in `hiddenNames` (letter case ignored), at most `maxRows` of them
// (-1: every one). A line that is no record names its line of
// `historyName`.
std::vector<CallerRecord> layoutRows(std::string history, const std::string& historyName,
                                     const std::vector<std::string>& hiddenNames, int maxRows);

// The layout entry's "-": the bulletin itself, or for json the history.
inline constexpr const char* kBulletinItself = "-";

struct PublicationEntry {
  int line = 0;            // its line in the list
  std::string place;       // "talvenor.pub line 3", for every message of the entry
  std::string layoutPath;  // kBulletinItself, or a layout file
  OutputForm form = OutputForm::kBoard;
  std::string destination;
  int refreshSeconds = 0;        // html: 0, or the page's refresh
  int maxRows = -1;              // a layout's rows: -1 every one
  std::optional<Layout> layout;  // the layout, once read (loadLayout)
  std::string fault;             // a line that is no entry: why
};

// A file of the board's own, which no entry may replace, and what it is
// ("the history").
struct KeptFile {
  std::string path;
  std::string what;
};

// A publication list is a few lines; anything near this is no such list.
inline constexpr std::size_t kMaxPublicationListBytes = 64 * 1024;

// The publication list of the configuration at `configPath`: its name with
// the extension (whatever follows the last "." of the file's own name, if
// anything does) replaced by "pub", in capitals when the extension is
// written in capitals ("TALVENOR.CFG", "TALVENOR.PUB").
std::string publicationListPath(const std::string& configPath);

// The entries of a list, in its order. A line that is no entry is an entry
// with its fault, so that every fault can be told in the list's order.
std::vector<PublicationEntry> readPublicationList(std::string_view bytes,
                                                  const std::string& listName);

// Refuses a layout whose own bytes `form` cannot show: a control byte of
// the layout's text in a .ans file, which terminals act on, is a failure
// naming its line and column.
void refuseWhatFormCannotShow(const Layout& layout, OutputForm form, const std::string& layoutPath);

// Reads the entry's layout into it (none for "-"), refused where its form
// cannot show it. A fault is a RunFailure naming the entry and the layout's
// file, line and column.
void loadLayout(PublicationEntry& entry);

// Whether any entry's layout shows the caller log's statistics, which the
// run's scan then gathers.
bool showStatistics(const std::vector<PublicationEntry>& entries);

// The entries a run can publish: each layout read, each destination
// checked (its directory exists and no other account may write it, no two
// entries share one, none is one of `keptFiles`, the board's own files
// such as the history and the bulletin). An entry that fails, or a line
// that is none, is told to `fault` in one line ("talvenor.pub line 3:
// why") and left out.
std::vector<PublicationEntry> readyEntries(std::vector<PublicationEntry> entries,
                                           const std::vector<KeptFile>& keptFiles,
                                           const WarningSink& fault);

// What the entries are made from.
struct PublicationSources {
  std::string history;  // the history's bytes (for a layout and for json)
  std::string historyName;
  std::string bulletin;  // the bulletin's board codes (for "-")
  float callsToday = 0.0f;
  std::string renderDate;  // "MM-DD-YYYY"
  std::string renderTime;  // "HH:MM:SS"
  // The caller log's statistics, for a layout that shows them.
  const LogStatistics* statistics = nullptr;
  // Callers left out of a layout's rows (the viewer's --hide beside
  // --layout); a run leaves out none.
  std::vector<std::string> hiddenRows;
};

// Where an entry's bytes come from, each made again as often as it is
// asked for.
struct EntryMaterial {
  // The board codes of the entry's layout over the history, or for "-"
  // the bulletin's.
  BoardCodeBytes boardCodes;
  // For json: a channel over the history from its start.
  std::function<InputChannel()> history;
};

// The entry (its layout loaded) in its form to `destination`.
void writeEntry(const PublicationEntry& entry, const EntryMaterial& material,
                OutputDestination& destination);
// Each entry rendered and its destination replaced in one step, by the rules
// of the bulletin's own replacement. An entry that cannot be published is
// one line to `warn`, naming it; the others are published all the same.
void publishEntries(const std::vector<PublicationEntry>& entries, const PublicationSources& sources,
                    const WarningSink& warn);

}  // namespace talvenor::bulletin
