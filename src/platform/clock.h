#pragma once

// The clock seam: a run reads the local date and time through a Clock, the
// system's in a board's run, a fixed one in tests.

namespace talvenor::platform {

struct LocalTime {
  int year = 0;
  int month = 0;       // 1 to 12
  int day = 0;         // 1 to 31
  int hour = 0;        // 0 to 23
  int minute = 0;      // 0 to 59
  int second = 0;      // 0 to 59
  int hundredths = 0;  // 0 to 99
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual LocalTime now() = 0;
};

// The local time of the operating system.
class SystemClock : public Clock {
 public:
  LocalTime now() override;
};

// A clock that always reads the same moment.
class FixedClock : public Clock {
 public:
  explicit FixedClock(LocalTime time) : time_(time) {}
  LocalTime now() override { return time_; }

 private:
  LocalTime time_;
};

}  // namespace talvenor::platform
