/*
 * Turns a hand-written list of publications into files, each made from a layout, the bulletin or
 * its history. Lines are parsed into entries, and a line that cannot be one stays in the result
 * with its fault as text. The readying step reports those faults, loads the layouts and compares
 * places, and passes on the entries that hold. Publishing prepares an entry's material before it
 * opens the destination. Layouts must be loaded before the question about statistics and before
 * publishing, because an entry without a loaded layout counts as the bulletin.
 */
#include "bulletin/publication.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cwctype>
#include <filesystem>
#include <system_error>
#include <utility>

#include "bulletin/ansi_output.h"
#include "bulletin/board_code_output.h"
#include "bulletin/bulletin_codes.h"
#include "bulletin/history_json.h"
#include "bulletin/html_output.h"
#include "bulletin/plain_output.h"
#include "platform/file.h"
#include "platform/path_trust.h"
#include "platform/paths.h"
#include "platform/replacement.h"
#include "platform/run_failure.h"
#include "textio/cp437.h"
#include "textio/input_channel.h"
#include "textio/text_ops.h"
#include "textio/whole_file.h"
#ifdef TALVENOR_HAVE_PNG
#include "bulletin/png_output.h"
#endif

namespace talvenor::bulletin {
namespace {

// Lookups in both directions and the list in error messages use this table; a form without a row
// has an empty name.
constexpr std::array<std::pair<std::string_view, OutputForm>, 9> kFormNames = {{
    {"board", OutputForm::kBoard},
    {"pipe", OutputForm::kPipe},
    {"ctrl-a", OutputForm::kCtrlA},
    {"ans", OutputForm::kAns},
    {"text", OutputForm::kText},
    {"html", OutputForm::kHtml},
    {"html-fragment", OutputForm::kHtmlFragment},
    {"json", OutputForm::kJson},
    {"png", OutputForm::kPng},
}};

constexpr const char* kEntryShape = "LAYOUT FORM DESTINATION [refresh=SECONDS] [rows=N]";

// The fields of one line: runs of bytes between spaces or tabs, or between
// double quotes. False, with `why`, for a quote that is never closed.
bool splitFields(std::string_view line, std::vector<std::string>& fields, std::string& why) {
  std::size_t at = 0;
  while (at < line.size()) {
    if (line[at] == ' ' || line[at] == '\t') {
      ++at;
      continue;
    }
    // A quote opens a quoted field only where a field starts. Inside a bare field it is an
    // ordinary byte: a"b c" gives the two fields a"b and c".
    if (line[at] == '"') {
      const std::size_t close = line.find('"', at + 1);
      if (close == std::string_view::npos) {
        why = "a double quote at column " + std::to_string(at + 1) + " is never closed";
        return false;
      }
      // The quotes are dropped and nothing between them is an escape; "" gives an empty field,
      // which still counts toward the three an entry needs.
      fields.emplace_back(line.substr(at + 1, close - at - 1));
      at = close + 1;
      continue;
    }
    std::size_t end = at;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
    fields.emplace_back(line.substr(at, end - at));
    at = end;
  }
  return true;
}

// A whole number from `lowest` to `highest`, written in digits alone.
std::optional<int> wholeNumber(std::string_view text, int lowest, int highest) {
  int value = 0;
  // from_chars reads a leading minus, so without the sign test below -0 would pass as 0 for rows=.
  // The comparison of end refuses 30s, and a number too large for int comes back as a failure, not
  // wrapped.
  const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || text[0] == '-' || text[0] == '+' || failure != std::errc() ||
      end != text.data() + text.size() || value < lowest || value > highest) {
    return std::nullopt;
  }
  return value;
}

// The entry of one line's fields, or the reason it is none.
std::optional<PublicationEntry> entryOf(const std::vector<std::string>& fields, std::string& why) {
  if (fields.size() < 3) {
    why = "an entry is " + std::string(kEntryShape);
    return std::nullopt;
  }
  PublicationEntry entry;
  entry.layoutPath = fields[0];
  const std::optional<OutputForm> form = outputFormNamed(fields[1]);
  if (!form) {
    why = "unknown form " + fields[1] + " (the forms are " + outputFormNames() + ")";
    return std::nullopt;
  }
  entry.form = *form;
  entry.destination = fields[2];
  for (std::size_t i = 3; i < fields.size(); ++i) {
    const std::string& option = fields[i];
    if (option.starts_with("refresh=")) {
      const auto seconds = wholeNumber(option.substr(8), 1, kLongestRefreshSeconds - 1);
      if (!seconds) {
        why = option + ": refresh= takes a whole number of seconds from 1 to " +
              std::to_string(kLongestRefreshSeconds - 1);
        return std::nullopt;
      }
      entry.refreshSeconds = *seconds;
    } else if (option.starts_with("rows=")) {
      // 0 is a valid count and gives a layout no rows at all; a negative maxRows is what stands
      // for no limit.
      const auto rows = wholeNumber(option.substr(5), 0, 32767);
      if (!rows) {
        why = option + ": rows= takes a whole number of rows from 0 to 32767";
        return std::nullopt;
      }
      entry.maxRows = *rows;
    } else {
      why = "unknown option " + option + " (an entry is " + kEntryShape + ")";
      return std::nullopt;
    }
  }
  // The rules from here on join several fields, so they wait until the form and all the options
  // are read.
  if (entry.refreshSeconds > 0 && entry.form != OutputForm::kHtml) {
    why = "refresh= goes with the html form only (a page of its own)";
    return std::nullopt;
  }
  if (entry.form == OutputForm::kJson && entry.layoutPath != kBulletinItself) {
    why = "json writes the history, not a layout: give - as its layout";
    return std::nullopt;
  }
  if (entry.maxRows >= 0 && entry.layoutPath == kBulletinItself) {
    why = "rows= goes with a layout, not with - (the bulletin keeps its own rows)";
    return std::nullopt;
  }
  if (!outputFormInBuild(entry.form)) {
    why = std::string(outputFormName(entry.form)) + " is not in this build (it needs libansilove)";
    return std::nullopt;
  }
  return entry;
}

// Where a check finds a file: its path made absolute, with every link on
// the way that exists resolved, so that two names of one file through a
// link or another spelling are one place. Each name is looked up once, for
// all the comparisons.
using Place = std::filesystem::path::string_type;

Place placeOf(const std::string& path) {
  std::error_code error;
  const std::filesystem::path native = platform::nativePath(path);
  // weakly_canonical accepts a path whose last parts do not exist yet, as with a destination never
  // published before. Where it fails, the fallback tidies the spelling but resolves no links.
  std::filesystem::path place = std::filesystem::weakly_canonical(native, error);
  if (error) place = std::filesystem::absolute(native, error).lexically_normal();
  Place text = place.native();
#ifdef _WIN32
  // One name there, whatever the letter case.
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towupper(c));
#endif
  return text;
}

constexpr const char* kSeparators =
#ifdef _WIN32
    "/\\:";
#else
    "/";
#endif

// The directory part of a path, as its bytes give it; "." for a bare name.
std::string directoryOf(const std::string& path) {
  // out/calls.txt gives out, calls.txt gives . and /calls.txt gives /: the root keeps its
  // separator, since an empty string would name no directory.
  const std::size_t last = path.find_last_of(kSeparators);
  if (last == std::string::npos) return ".";
  if (last == 0) return path.substr(0, 1);
  return path.substr(0, last);
}

// An entry with the places of its destination and its layout (none for
// "-").
struct PlacedEntry {
  Place destination;
  std::optional<Place> layout;
};

// Why the destination of `entry` cannot be published, or nothing.
std::optional<std::string> destinationFault(const PublicationEntry& entry,
                                            const PlacedEntry& placed,
                                            const std::vector<KeptFile>& keptFiles,
                                            const std::vector<Place>& keptPlaces,
                                            const std::vector<PublicationEntry>& earlier,
                                            const std::vector<PlacedEntry>& earlierPlaces) {
  // keptPlaces matches keptFiles index by index, and earlierPlaces matches earlier. The first
  // fault found is the one returned.
  const std::string& destination = entry.destination;
  for (std::size_t i = 0; i < keptFiles.size(); ++i) {
    if (placed.destination == keptPlaces[i]) {
      return destination + " is " + keptFiles[i].what + "; publish under another name";
    }
  }
  for (std::size_t i = 0; i < earlier.size(); ++i) {
    if (placed.destination == earlierPlaces[i].destination) {
      return destination + " is also the destination of " + earlier[i].place +
             "; give each entry a file of its own";
    }
    // The layout is optional, and an empty one equals no place, so an earlier entry made from -
    // cannot match here. Without this test, publishing would overwrite a file that another entry
    // has as its layout.
    if (placed.destination == earlierPlaces[i].layout) {
      return destination + " is the layout of " + earlier[i].place + "; publish under another name";
    }
  }
  if (placed.destination == placed.layout) {
    return destination + " is the entry's own layout; publish under another name";
  }
  const std::string directory = directoryOf(destination);
  std::error_code error;
  const auto status = std::filesystem::status(platform::nativePath(directory), error);
  if (status.type() == std::filesystem::file_type::not_found) {
    return "the directory " + directory + " of " + destination +
           " does not exist; create it or publish elsewhere";
  }
  // With another error the type is unknown and says nothing about the directory, so the trust
  // check below still has its turn.
  if (!error && status.type() != std::filesystem::file_type::directory) {
    return directory + " of " + destination + " is no directory; publish elsewhere";
  }
  // The destination is replaced whole, as the bulletin is: every directory
  // on its way must be the run's account's or root's alone.
  if (const auto untrusted =
          platform::untrustedReason(destination, platform::TrustedPart::kDirectories)) {
    return *untrusted + "; publish into a directory that only the board's account may write";
  }
  return std::nullopt;
}

}  // namespace

std::optional<OutputForm> outputFormNamed(std::string_view name) {
  for (const auto& [formName, form] : kFormNames) {
    if (formName == name) return form;
  }
  return std::nullopt;
}

std::string_view outputFormName(OutputForm form) {
  for (const auto& [formName, f] : kFormNames) {
    if (f == form) return formName;
  }
  return {};
}

std::string outputFormNames() {
  std::string names;
  for (const auto& entry : kFormNames) {
    if (!names.empty()) names += ", ";
    names += entry.first;
  }
  return names;
}

// png keeps its name in every build, so an entry that asks for it where it is left out is told so
// instead of being called an unknown form.
bool outputFormInBuild(OutputForm form) {
#ifdef TALVENOR_HAVE_PNG
  (void)form;
  return true;
#else
  return form != OutputForm::kPng;
#endif
}

std::string boardCodesInForm(std::string_view boardCodes, OutputForm form, int refreshSeconds) {
  if (form == OutputForm::kJson) throw RunFailure("no json of board codes here");
  std::string text;
  OutputDestination destination = OutputDestination::into(text);
  writeInForm([boardCodes](const BoardCodeFeed& feed) { feed(boardCodes); }, {form, refreshSeconds},
              destination);
  return text;
}

Layout readLayout(const std::string& path) {
  // The layout's own reading refuses one over its most, and says so.
  return Layout::parse(readFileUpTo(path, Layout::kMaxBytes + 1), path);
}

// Gives the records from the last in the history back to the first, without the callers in
// hiddenNames, whatever the letter case. With maxRows 0 the history is still read.
std::vector<CallerRecord> layoutRows(std::string history, const std::string& historyName,
                                     const std::vector<std::string>& hiddenNames, int maxRows) {
  std::vector<std::string> hidden;
  hidden.reserve(hiddenNames.size());
  for (const std::string& name : hiddenNames) hidden.push_back(text::upperCase(name));
  InputChannel in = InputChannel::fromBytes(std::move(history), historyName);
  std::vector<CallerRecord> calls = historyRecords(in);
  std::vector<CallerRecord> shown;
  for (auto call = calls.rbegin(); call != calls.rend(); ++call) {
    // The limit counts shown rows, so a hidden caller uses none up: with maxRows 2, calls A B C D
    // and D hidden, the result is C, B.
    if (maxRows >= 0 && shown.size() >= static_cast<std::size_t>(maxRows)) break;
    const std::string name = text::upperCase(call->name);
    bool isHidden = false;
    for (const std::string& h : hidden) isHidden = isHidden || h == name;
    if (!isHidden) shown.push_back(std::move(*call));
  }
  return shown;
}

// The list stands beside the configuration file under the same name: board.cfg gives board.pub,
// BOARD.CFG gives BOARD.PUB, and board gives board.pub.
std::string publicationListPath(const std::string& configPath) {
  const std::size_t nameStart = configPath.find_last_of(kSeparators);
  const std::size_t start = nameStart == std::string::npos ? 0 : nameStart + 1;
  // The last dot counts only when it lies inside the name: in conf.d/board it belongs to the
  // directory, so the result is conf.d/board.pub.
  const std::size_t dot = configPath.rfind('.');
  // A name's leading dot starts no extension.
  const bool hasExtension = dot != std::string::npos && dot > start;
  const std::string stem = hasExtension ? configPath.substr(0, dot) : configPath;
  const std::string extension = hasExtension ? configPath.substr(dot + 1) : std::string();
  // A letter is required because upperCase leaves digits as they are: board.1 would otherwise
  // count as capitals and give board.PUB.
  const bool capitals = !extension.empty() && text::upperCase(extension) == extension &&
                        extension.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") != std::string::npos;
  return stem + (capitals ? ".PUB" : ".pub");
}

std::vector<PublicationEntry> readPublicationList(std::string_view bytes,
                                                  const std::string& listName) {
  // Written by hand: an editor's byte-order mark is no part of the first
  // entry.
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  std::vector<PublicationEntry> entries;
  int lineNumber = 0;
  // The position lands one past the line feed, or past the end when the last line has none, which
  // ends the loop; a final line feed therefore adds no empty line.
  for (std::size_t at = 0; at < bytes.size();) {
    std::size_t end = bytes.find('\n', at);
    if (end == std::string_view::npos) end = bytes.size();
    std::string_view line = bytes.substr(at, end - at);
    at = end + 1;
    // Blank lines and comments are counted too, so that the place in a message is the line number
    // an editor shows.
    ++lineNumber;
    if (line.ends_with('\r')) line.remove_suffix(1);
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos || line[first] == '#') continue;
    const std::string place = linePlace(shownName(listName), lineNumber);
    std::vector<std::string> fields;
    std::string why;
    std::optional<PublicationEntry> entry;
    if (splitFields(line, fields, why)) entry = entryOf(fields, why);
    // The reason comes from whichever step failed. The bad line is kept as an entry, so that one
    // reading finds every bad line; readyEntries reports it and leaves it out.
    if (!entry) {
      entry.emplace();
      entry->fault = why;
    }
    entry->line = lineNumber;
    entry->place = place;
    entries.push_back(std::move(*entry));
  }
  return entries;
}

// In a .ans file a byte such as ESC acts as a control instead of showing its glyph. loadLayout
// runs this check, before any destination is opened.
void refuseWhatFormCannotShow(const Layout& layout, OutputForm form,
                              const std::string& layoutPath) {
  if (form == OutputForm::kAns) {
    layout.refuseBytesNotShown([](unsigned char b) { return cp437ByteShowsAsGlyph(b); }, layoutPath,
                               "a .ans file");
  }
}

// Leaves the layout empty for the bulletin itself, which publishEntries relies on. A layout is
// stored only after it has been parsed and checked, so a failure leaves the entry without one.
void loadLayout(PublicationEntry& entry) {
  if (entry.layoutPath == kBulletinItself) return;
  try {
    Layout layout = readLayout(entry.layoutPath);
    refuseWhatFormCannotShow(layout, entry.form, entry.layoutPath);
    entry.layout = std::move(layout);
  } catch (const RunFailure& failure) {
    throw RunFailure(entry.place + ": " + failure.what());
  }
}

// Looks only at loaded layouts, so before loadLayout it answers false. publishEntries fails an
// entry whose layout needs statistics when it is given none.
bool showStatistics(const std::vector<PublicationEntry>& entries) {
  for (const PublicationEntry& entry : entries) {
    if (entry.layout && entry.layout->needsStatistics) return true;
  }
  return false;
}

// Returns the entries that can be published, in list order. Each destination is compared with the
// entries already accepted, so of two with one destination the first stays, and an entry that was
// refused blocks no later one.
std::vector<PublicationEntry> readyEntries(std::vector<PublicationEntry> entries,
                                           const std::vector<KeptFile>& keptFiles,
                                           const WarningSink& fault) {
  std::vector<PublicationEntry> ready;
  std::vector<PlacedEntry> readyPlaces;
  std::vector<Place> keptPlaces;
  keptPlaces.reserve(keptFiles.size());
  for (const KeptFile& kept : keptFiles) keptPlaces.push_back(placeOf(kept.path));
  for (PublicationEntry& entry : entries) {
    if (!entry.fault.empty()) {
      fault(entry.place + ": " + entry.fault);
      continue;
    }
    try {
      // What a layout holds reaches every caller's screen: only the run's
      // account or root may have written it.
      if (entry.layoutPath != kBulletinItself) {
        // This inner try covers the trust check alone, since loadLayout puts the entry's place
        // before its own failures; around both, the place would appear twice.
        try {
          platform::requireTrustedPath(entry.layoutPath,
                                       platform::TrustedPart::kFileAndDirectories);
        } catch (const RunFailure& failure) {
          throw RunFailure(entry.place + ": " + failure.what());
        }
      }
      loadLayout(entry);
    } catch (const RunFailure& failure) {
      fault(failure.what());
      continue;
    }
    PlacedEntry placed{placeOf(entry.destination), std::nullopt};
    if (entry.layoutPath != kBulletinItself) placed.layout = placeOf(entry.layoutPath);
    if (const auto why =
            destinationFault(entry, placed, keptFiles, keptPlaces, ready, readyPlaces)) {
      fault(entry.place + ": " + *why);
      continue;
    }
    ready.push_back(std::move(entry));
    readyPlaces.push_back(std::move(placed));
  }
  return ready;
}

// json reads material.history and the other forms read material.boardCodes; publishEntries fills
// the one that the form needs and leaves the other empty.
void writeEntry(const PublicationEntry& entry, const EntryMaterial& material,
                OutputDestination& destination) {
  if (entry.form == OutputForm::kJson) {
    writeHistoryJsonTo(material.history, destination);
    return;
  }
  writeInForm(material.boardCodes, {entry.form, entry.refreshSeconds}, destination);
}

void publishEntries(const std::vector<PublicationEntry>& entries, const PublicationSources& sources,
                    const WarningSink& warn) {
  for (const PublicationEntry& entry : entries) {
    const std::string failed = entry.place + ": " + entry.destination + " was not published: ";
    try {
      EntryMaterial material;
      // Declared outside the branches because the boardCodes function below refers to it and runs
      // only later, inside writeEntry.
      LayoutFacts facts;
      if (entry.form == OutputForm::kJson) {
        material.history = [&sources] {
          return InputChannel::fromBytes(sources.history, sources.historyName);
        };
      } else if (!entry.layout) {
        material.boardCodes = [&sources](const BoardCodeFeed& feed) { feed(sources.bulletin); };
      } else {
        // A history fault fails the entry before its destination is touched.
        facts.rows =
            layoutRows(sources.history, sources.historyName, sources.hiddenRows, entry.maxRows);
        facts.callsToday = sources.callsToday;
        facts.renderDate = sources.renderDate;
        facts.renderTime = sources.renderTime;
        // Tested here, before the destination is opened, so that missing statistics leave an
        // already published file as it was.
        if (entry.layout->needsStatistics && sources.statistics == nullptr) {
          throw RunFailure(entry.layoutPath,
                           "the layout shows statistics of the caller log, "
                           "and none were gathered");
        }
        facts.statistics = sources.statistics;
        material.boardCodes = [&entry, &facts](const BoardCodeFeed& feed) {
          renderLayout(
              *entry.layout, facts,
              [&facts](const LayoutCall& each) {
                for (const CallerRecord& record : facts.rows) {
                  if (!each(record)) return;
                }
              },
              feed);
        };
      }
      OutputDestination destination(entry.destination);
      writeEntry(entry, material, destination);
    } catch (const platform::ReplacementNotFlushed& failure) {
      // The new content is already in place by now, so this failure has a handler of its own; the
      // last one would say that the entry was not published.
      warn(entry.place + ": " + entry.destination +
           " was published, but may not be on disk yet: " + failure.what());
    } catch (const std::bad_alloc&) {
      warn(failed + "out of memory");
    } catch (const std::exception& failure) {
      // A file's failure, a record that cannot be read, the picture's
      // library missing: this entry's alone.
      warn(failed + failure.what());
    }
  }
}

}  // namespace talvenor::bulletin
