// talvenor CONFIG: run once after every call.

#include "platform/clock.h"
#include "run/program.h"

int main(int argc, char** argv) {
  talvenor::platform::SystemClock clock;
  return talvenor::runProgram(argc, argv, clock);
}
