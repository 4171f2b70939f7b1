#include "view/view_command.h"

#include "bulletin/form_writer.h"
#include "bulletin/publication.h"
#include "platform/console_streams.h"
#include "platform/path_trust.h"
#include "platform/process.h"
#include "platform/run_failure.h"
#include "textio/message_line.h"
#include "version.h"
#include "view/view_input.h"

namespace talvenor::view {

// The outputs and the layouts are the bulletin layer's, shared with the run.
using namespace bulletin;

namespace {

// The form a format writes: the terminal without colours shows the plain
// text.
WrittenForm writtenForm(ViewFormat format, bool colour, int refreshSeconds) {
  WrittenForm form;
  form.refreshSeconds = refreshSeconds;
  switch (format) {
    case ViewFormat::kTerminal:
      form.colourTerminal = colour;
      form.form = OutputForm::kText;
      break;
    case ViewFormat::kHtml: form.form = OutputForm::kHtml; break;
    case ViewFormat::kHtmlFragment: form.form = OutputForm::kHtmlFragment; break;
    case ViewFormat::kAns: form.form = OutputForm::kAns; break;
    case ViewFormat::kPipe: form.form = OutputForm::kPipe; break;
    case ViewFormat::kCtrlA: form.form = OutputForm::kCtrlA; break;
    case ViewFormat::kText: form.form = OutputForm::kText; break;
    case ViewFormat::kPng: form.form = OutputForm::kPng; break;
    case ViewFormat::kJson: form.form = OutputForm::kJson; break;
    case ViewFormat::kBoard: form.form = OutputForm::kBoard; break;
  }
  return form;
}

// Names and fields come from the command line and the input: the terminal
// shows their bytes and never obeys them, and a report stays one line.
void report(const std::string& what) {
  platform::writeStderr("talvenor-view: " + text::messageLineText(what) + "\n");
}

int usageError(const std::string& why) {
  report(why);
  platform::writeStderr("try 'talvenor-view --help'\n");
  return kExitUsage;
}

}  // namespace

int runView(const std::vector<std::string>& args, const ViewEnvironment& environment) {
  std::string error;
  const ViewRequest request = parseViewArguments(args, error);
  if (!error.empty()) return usageError(error);
  if (request.help) {
    platform::writeStdout(viewUsage());
    return kExitDone;
  }
  if (request.version) {
    platform::writeStdout(std::string("talvenor-view ") + kVersion + "\n");
    return kExitDone;
  }
  if (outputIsInput(request.input, request.output)) {
    return usageError("-o " + request.output + " names the input file");
  }
  if (!request.layout.layoutPath.empty() &&
      outputIsInput(request.layout.layoutPath, request.output)) {
    return usageError("-o " + request.output + " names the layout file");
  }
  if (!request.layout.entryList.empty() &&
      outputIsInput(request.layout.entryList, request.output)) {
    return usageError("-o " + request.output + " names the publication list");
  }
  try {
    // The page lands where only the viewer's account or root may write, by
    // the same rules as a run's bulletin.
    if (!request.output.empty()) {
      platform::requireTrustedPath(request.output, platform::TrustedPart::kDirectories);
    }
    platform::SystemClock systemClock;
    platform::Clock& clock = environment.clock != nullptr ? *environment.clock : systemClock;
    OutputDestination destination(request.output);
    // An entry of a publication list, the board's own codes and a page that
    // refreshes itself are made as a run publishes them, and their files
    // read in the run's order.
    if (!request.layout.entryList.empty()) {
      writeListEntry(request.layout, request.input, clock, destination);
      return kExitDone;
    }
    if (request.format == ViewFormat::kBoard || request.refreshSeconds > 0) {
      writePublishedForm(request.layout, request.input,
                         writtenForm(request.format, false, request.refreshSeconds), clock,
                         destination);
      return kExitDone;
    }
    ViewSource input = ViewSource::open(request.input);
    if (request.format == ViewFormat::kJson) {
      writeHistoryJsonTo([&input] { return input.channel(); }, destination);
      return kExitDone;
    }
    const bool colour = request.format == ViewFormat::kTerminal &&
                        terminalShowsColour(request.colour, environment.standardOutput);
    const WrittenForm form = writtenForm(request.format, colour, 0);
    if (request.layout.layoutPath.empty()) {
      writeInForm([&input](const BoardCodeFeed& feed) { readBulletinFile(input, feed); }, form,
                  destination);
    } else {
      LayoutBulletin made(
          request.layout, request.input, input, clock, [&request](const Layout& layout) {
            if (request.format == ViewFormat::kAns) {
              refuseWhatFormCannotShow(layout, OutputForm::kAns, request.layout.layoutPath);
            }
          });
      writeInForm([&made](const BoardCodeFeed& feed) { made.make(feed); }, form, destination);
    }
    return kExitDone;
  } catch (const std::exception& failure) {
    // RunFailure from the files, or the JSON writer's own: one line either way.
    report(failure.what());
    return kExitFileFailure;
  }
}

}  // namespace talvenor::view
