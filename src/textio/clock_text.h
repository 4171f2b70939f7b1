#pragma once

// The system's date text "MM-DD-YYYY" and time text "HH:MM:SS". Each call
// reads the clock anew.

#include <string>

#include "platform/clock.h"

namespace talvenor {

std::string dateText(platform::Clock& clock);
// Rounded to the nearest second: 50 hundredths or more go up, carrying into
// minutes and hours; an hour that reaches 24 becomes 00.
std::string timeText(platform::Clock& clock);

}  // namespace talvenor
