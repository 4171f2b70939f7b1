/*
 * Puts the station id as given between each name's fixed prefix and suffix; an empty id gives
 * names such as bull.tmp.
 */
#include "board/work_files.h"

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

}  // namespace talvenor
