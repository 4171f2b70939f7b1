#include "history/daily_counter.h"

#include "platform/platform.h"
#include "platform/run_failure.h"
#include "textio/clock_text.h"
#include "textio/input_channel.h"
#include "textio/output_channel.h"
#include "textio/text_ops.h"

namespace talvenor {
namespace {

// The first run of a board finds no counter; the stop says how to make one.
InputChannel openCounter(const std::string& path) {
  try {
    return InputChannel::openForReading(path);
  } catch (const platform::MissingFile& failure) {
    throw RunFailure(std::string(failure.what()) +
                     " (on a new board, create it with: printf '0\\r\\n0\\r\\n' > " +
                     shownName(path) + "; on a share, check first that it is mounted)");
  }
}

}  // namespace

float DailyCounter::countThisCall(platform::Clock& clock, const std::string& path) {
  const float count = countAfter(clock, 1.0f, path);
  store(clock, count, path);
  return count;
}

float DailyCounter::countAfter(platform::Clock& clock, float calls, const std::string& path) {
  // 1. The stored date and count. A sysop writes the first one by hand, with
  // whatever editor is at hand.
  InputChannel in = openCounter(path);
  in.skipByteOrderMark();
  in.setLfEndsLine();
  const std::string storedDate = in.readTextField();
  float count = in.readNumberField();
  in.close();

  // 2. A new date starts again.
  if (!text::textEquals(dateText(clock), storedDate)) count = 0;

  // 3. These calls, one by one as runs after each would count them.
  for (float call = 0; call < calls; call = call + 1) count = count + 1;
  return count;
}

void DailyCounter::store(platform::Clock& clock, float count, const std::string& path) {
  // 4. The date is read from the clock again for the new file.
  OutputChannel out = OutputChannel::openForReplacing(path);
  out.writeText(dateText(clock));
  out.endLine();
  out.writeNumber(count);
  out.endLine();
  out.close();
}

}  // namespace talvenor
