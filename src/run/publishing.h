#pragma once

// The run's part in the sysop's publication list: the list beside the
// configuration read and its entries made ready before the scan (a fault
// is a warning naming the entry; the rest go on), then every ready entry
// published after the bulletin. A board without the list does neither.

#include <string>
#include <vector>

#include "board/log_statistics.h"
#include "board/run_config.h"
#include "board/work_files.h"
#include "bulletin/publication.h"
#include "platform/clock.h"
#include "platform/warning.h"

namespace talvenor {

struct Publications {
  std::string listPath;
  std::vector<bulletin::PublicationEntry> entries;  // the ready ones
};

// The board's own files, which no entry may replace: the history, the
// counter, the lock, the bulletin, the configuration, the caller log, the
// list itself and the station's work files.
std::vector<bulletin::KeptFile> keptFiles(const std::string& configPath, const RunConfig& config,
                                          const WorkFiles& files, const std::string& listPath);

// The list of the configuration at `configPath`, its faults told to
// `fault`; no entries when there is no list.
Publications readPublications(const std::string& configPath, const RunConfig& config,
                              const WorkFiles& files, const WarningSink& fault);

// Publishes the entries from the history (`newHistory`, the history just
// written; when it could not be, what MORVELT.TMP still holds), the
// bulletin just made, the calls counted today and the log's statistics
// that the scan gathered (none when no entry shows them).
void publish(const Publications& publications, const std::string* newHistory,
             const std::string& bulletin, float dailyCount, const LogStatistics* statistics,
             platform::Clock& clock, const WarningSink& warn);

}  // namespace talvenor
