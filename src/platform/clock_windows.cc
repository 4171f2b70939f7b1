// The system clock on Windows: the local time, to the hundredth.

#include "platform/clock.h"
#include "platform/windows_api.h"

namespace talvenor::platform {

LocalTime SystemClock::now() {
  SYSTEMTIME local{};
  ::GetLocalTime(&local);
  LocalTime t;
  t.year = local.wYear;
  t.month = local.wMonth;
  t.day = local.wDay;
  t.hour = local.wHour;
  t.minute = local.wMinute;
  t.second = local.wSecond > 59 ? 59 : local.wSecond;
  t.hundredths = local.wMilliseconds / 10;
  return t;
}

}  // namespace talvenor::platform
