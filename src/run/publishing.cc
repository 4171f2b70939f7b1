/*
 * Works in two steps that the run keeps apart, joined only by the Publications value passed
 * between them. Before the scan, the list's text becomes ready entries, checked against the names
 * of the board's own files. After the bulletin, the history, bulletin, count, statistics and time
 * are gathered into one set of sources for those entries. A list or history that cannot be read
 * becomes a warning here, so the run goes on.
 */
#include "run/publishing.h"

#include <utility>

#include "board/log_position.h"
#include "platform/file.h"
#include "platform/path_trust.h"
#include "platform/run_failure.h"
#include "textio/clock_text.h"
#include "textio/whole_file.h"

namespace talvenor {
namespace {

// A history of the most callers a configuration may keep is some 4 MB.
constexpr std::size_t kMaxSourceBytes = std::size_t{64} * 1024 * 1024;

}  // namespace

std::vector<bulletin::KeptFile> keptFiles(const std::string& configPath, const RunConfig& config,
                                          const WorkFiles& files, const std::string& listPath) {
  std::vector<bulletin::KeptFile> kept = {
      {SharedFiles::kHistory, "the history"},
      {SharedFiles::kCounter, "the daily counter"},
      {SharedFiles::kLock, "the run lock"},
      {LogPosition::kFile, "the history's place in the caller log"},
      {config.bulletinPath, "the bulletin"},
      {configPath, "the configuration"},
      {config.callerLogPath, "the caller log"},
      {listPath, "the publication list"}};
  for (const std::string* work :
       {&files.bullFile, &files.lcFile, &files.tiFile, &files.buFile, &files.tmpFile}) {
    kept.push_back({*work, "a work file of the run"});
  }
  return kept;
}

Publications readPublications(const std::string& configPath, const RunConfig& config,
                              const WorkFiles& files, const WarningSink& fault) {
  Publications publications;
  publications.listPath = bulletin::publicationListPath(configPath);
  std::string list;
  try {
    list = readSmallFile(publications.listPath, bulletin::kMaxPublicationListBytes);
    // The list names files the run replaces: only the run's account or root
    // may have written it. A missing list is no list, looked at no further.
    platform::requireTrustedPath(publications.listPath, platform::TrustedPart::kFileAndDirectories);
  } catch (const platform::MissingFile&) {
    // Caught ahead of RunFailure, so a missing list stays silent while other failures are told.
    return publications;
  } catch (const RunFailure& failure) {
    // This also catches a failed trust check, after the text was read: the text is dropped before
    // parsing.
    fault(std::string(failure.what()) + "; nothing of it is published");
    return publications;
  }
  publications.entries =
      bulletin::readyEntries(bulletin::readPublicationList(list, publications.listPath),
                             keptFiles(configPath, config, files, publications.listPath), fault);
  return publications;
}

void publish(const Publications& publications, const std::string* newHistory,
             const std::string& bulletin, float dailyCount, const LogStatistics* statistics,
             platform::Clock& clock, const WarningSink& warn) {
  // Leaving here spares a board with no ready entries the history read and its possible warning.
  if (publications.entries.empty()) return;
  bulletin::PublicationSources sources;
  sources.historyName = SharedFiles::kHistory;
  // Null means the replacement failed: the old history is read, which lacks this run's call
  // although the bulletin and count include it.
  if (newHistory != nullptr) {
    sources.history = *newHistory;
  } else {
    try {
      sources.history = readSmallFile(SharedFiles::kHistory, kMaxSourceBytes);
    } catch (const RunFailure& failure) {
      warn(shownName(publications.listPath) + ": nothing was published: " + failure.what());
      return;
    }
  }
  sources.bulletin = bulletin;
  sources.callsToday = dailyCount;
  sources.statistics = statistics;
  // The run passes a fixed clock, so these two readings cannot fall on either side of midnight.
  sources.renderDate = dateText(clock);
  sources.renderTime = timeText(clock);
  bulletin::publishEntries(publications.entries, sources, warn);
}

}  // namespace talvenor
