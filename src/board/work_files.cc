/*
 * Names the work files of a station and keeps their contents in memory until a write is asked for.
 * An entry's `written` flag marks a file this record has put on disk: a later write skips it, and
 * dropping the entry or completing the run removes the file.
 */
#include "board/work_files.h"

#include <algorithm>

#include "platform/file.h"
#include "platform/run_failure.h"
#include "textio/output_channel.h"

namespace talvenor {

WorkFiles WorkFiles::forStation(const std::string& stationId) {
  WorkFiles files;
  files.bullFile = "bull" + stationId + ".tmp";
  files.lcFile = "lc" + stationId + ".wrk";
  files.tiFile = "ti" + stationId + ".wrk";
  files.buFile = "bu" + stationId + ".tmp";
  files.tmpFile = "TMP" + stationId + ".TMP";
  return files;
}

const std::string& StopRecord::nameOf(File file) const {
  switch (file) {
    case File::kBull: return files_.bullFile;
    case File::kLc: return files_.lcFile;
    case File::kTi: return files_.tiFile;
    case File::kBu: return files_.buFile;
    case File::kTmp: break;
  }
  return files_.tmpFile;
}

StopRecord::Held* StopRecord::find(File file) {
  const auto found =
      std::find_if(held_.begin(), held_.end(), [file](const Held& h) { return h.file == file; });
  return found == held_.end() ? nullptr : &*found;
}

void StopRecord::hold(File file, std::string bytes) {
  // Dropping first keeps at most one entry per file, which `find` relies on. The new entry goes to
  // the end of the write order, while `change` leaves an entry in its place.
  drop(file);
  platform::clearForNewFile(nameOf(file));
  held_.push_back({file, std::move(bytes)});
}

void StopRecord::change(File file, std::string bytes) {
  if (Held* held = find(file)) held->bytes = std::move(bytes);
}

void StopRecord::drop(File file) {
  const auto found =
      std::find_if(held_.begin(), held_.end(), [file](const Held& h) { return h.file == file; });
  if (found == held_.end()) return;
  if (found->written) platform::removeFile(nameOf(file));
  held_.erase(found);
}

void StopRecord::pass(File file) {
  drop(file);
  platform::clearForNewFile(nameOf(file));
}

void StopRecord::write() {
  for (Held& held : held_) {
    if (held.written) continue;
    // Written as the step that made it would have written it, so a disk
    // that fills up leaves the same part of it.
    OutputChannel out = OutputChannel::openForWriting(nameOf(held.file));
    // Set before the text is written, so that a file cut short by a failing write is still known
    // and can be removed.
    held.written = true;
    out.writeText(held.bytes);
    out.close();
  }
}

void StopRecord::writeAtStop() noexcept {
  // An exception leaving a noexcept function would end the program at once.
  try {
    write();
  } catch (const std::exception&) {
    // What could be kept is kept.
  }
}

void StopRecord::removeWritten(const WarningSink& warn) {
  for (const File file : {File::kBull, File::kLc, File::kBu, File::kTi, File::kTmp}) {
    const Held* held = find(file);
    if (held == nullptr || !held->written) continue;
    // A file that cannot be removed costs only a warning, and the loop goes on to the remaining
    // ones.
    try {
      platform::removeFile(nameOf(file));
    } catch (const RunFailure& failure) {
      warn(std::string(failure.what()) + "; the run completed");
    }
  }
  held_.clear();
}

}  // namespace talvenor
