/*
 * Copies a call's scanned fields, then parses its logon line into the copy.
 */
#include "board/call_listener.h"

namespace talvenor {

CallerRecord EndedCall::record() const {
  CallerRecord record = *scanned;
  if (logonLine && parseLogonLine != nullptr) parseLogonLine(*logonLine, record);
  return record;
}

}  // namespace talvenor
