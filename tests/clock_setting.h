#pragma once

// The moment that the tests' builds of talvenor take from their
// environment instead of the system clock.

#include <optional>
#include <string_view>

#include "platform/clock.h"

namespace talvenor::testing {

inline constexpr const char* kClockVariable = "TALVENOR_TEST_CLOCK";

// "MM-DD-YYYY HH:MM:SS.hh" as a local time; nothing for any other text.
std::optional<platform::LocalTime> parseClockSetting(std::string_view text);

}  // namespace talvenor::testing
