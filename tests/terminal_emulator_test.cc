// A real terminal emulator (libvterm) shown what callers typed, through the
// byte streams that go to terminals: the .ans of a run's bulletin, the
// console of a run written to a file (a later `cat run.log`), and the
// output of layouts over records of hostile bytes. The terminal must obey
// none of the callers' bytes: its screen (every cell's colours and
// attributes, and its text but where the callers' bytes stand), its title
// and the replies it would send are those of the same streams made from
// the same text with each of the callers' bytes a plain character (see
// plainLetters).

#include <gtest/gtest.h>

#ifdef TALVENOR_HAVE_VTERM
#include <vterm.h>
#endif

#include <random>
#include <string>
#include <vector>

#include "board/caller_record.h"
#include "bulletin/ansi_output.h"
#include "bulletin/bulletin_codes.h"
#include "bulletin/layout.h"
#include "platform/run_failure.h"
#include "test_support.h"

namespace talvenor::testing {
namespace {

#ifdef TALVENOR_HAVE_VTERM

// What a caller's byte becomes in the stream to compare with: a plain
// character that makes no board code with the text beside it, as a letter
// would with an "@" of the layout's.
constexpr char kPlainLetter = '.';

struct Cell {
  std::u32string chars;
  VTermScreenCellAttrs attrs{};
  VTermColor fg{}, bg{};
};

// What the terminal shows and says once it has taken `bytes`.
struct TerminalState {
  std::vector<std::vector<Cell>> cells;
  std::string title;
  std::string iconName;
  std::string replies;
  int bells = 0;
  VTermPos cursor{};
};

constexpr int kRows = 120;
constexpr int kColumns = 80;

int onTermProp(VTermProp prop, VTermValue* value, void* user) {
  auto* state = static_cast<TerminalState*>(user);
  if (prop == VTERM_PROP_TITLE && value->string != nullptr) state->title += value->string;
  if (prop == VTERM_PROP_ICONNAME && value->string != nullptr) state->iconName += value->string;
  return 1;
}

int onBell(void* user) {
  ++static_cast<TerminalState*>(user)->bells;
  return 1;
}

void onOutput(const char* bytes, std::size_t len, void* user) {
  static_cast<TerminalState*>(user)->replies.append(bytes, len);
}

TerminalState shownBy(const std::string& bytes) {
  TerminalState state;
  VTerm* vt = vterm_new(kRows, kColumns);
  vterm_set_utf8(vt, 1);
  vterm_output_set_callback(vt, onOutput, &state);
  VTermScreen* screen = vterm_obtain_screen(vt);
  VTermScreenCallbacks callbacks{};
  callbacks.settermprop = onTermProp;
  callbacks.bell = onBell;
  vterm_screen_set_callbacks(screen, &callbacks, &state);
  vterm_screen_reset(screen, 1);
  vterm_input_write(vt, bytes.data(), bytes.size());
  vterm_screen_flush_damage(screen);
  for (int row = 0; row < kRows; ++row) {
    std::vector<Cell> line;
    for (int col = 0; col < kColumns; ++col) {
      VTermScreenCell c{};
      vterm_screen_get_cell(screen, VTermPos{row, col}, &c);
      Cell cell;
      for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i] != 0; ++i)
        cell.chars += c.chars[i];
      cell.attrs = c.attrs;
      cell.fg = c.fg;
      cell.bg = c.bg;
      line.push_back(cell);
    }
    state.cells.push_back(line);
  }
  vterm_state_get_cursorpos(vterm_obtain_state(vt), &state.cursor);
  vterm_free(vt);
  return state;
}

bool sameLook(const Cell& a, const Cell& b) {
  return a.attrs.bold == b.attrs.bold && a.attrs.underline == b.attrs.underline &&
         a.attrs.italic == b.attrs.italic && a.attrs.blink == b.attrs.blink &&
         a.attrs.reverse == b.attrs.reverse && a.attrs.strike == b.attrs.strike &&
         a.attrs.font == b.attrs.font && vterm_color_is_equal(&a.fg, &b.fg) &&
         vterm_color_is_equal(&a.bg, &b.bg);
}

std::string rowText(const std::vector<Cell>& row) {
  std::string text;
  for (const Cell& c : row) {
    for (const char32_t ch : c.chars) text += ch < 128 ? static_cast<char>(ch) : '#';
    if (c.chars.empty()) text += ' ';
  }
  return text;
}

// Empty when `hostile` shows as `plain` does, else where it differs.
std::string differences(const TerminalState& hostile, const TerminalState& plain) {
  if (hostile.title != plain.title) return "the title was set: " + visible(hostile.title);
  if (hostile.iconName != plain.iconName) return "the icon name was set";
  if (hostile.replies != plain.replies) return "the terminal replied " + visible(hostile.replies);
  if (hostile.bells != plain.bells) return "the bell rang";
  if (hostile.cursor.row != plain.cursor.row || hostile.cursor.col != plain.cursor.col) {
    return "the cursor ends at row " + std::to_string(hostile.cursor.row) + " column " +
           std::to_string(hostile.cursor.col) + ", not row " + std::to_string(plain.cursor.row) +
           " column " + std::to_string(plain.cursor.col);
  }
  for (std::size_t row = 0; row < hostile.cells.size(); ++row) {
    for (std::size_t col = 0; col < hostile.cells[row].size(); ++col) {
      const Cell& h = hostile.cells[row][col];
      const Cell& p = plain.cells[row][col];
      const bool callers = p.chars == std::u32string(1, kPlainLetter);
      if (!sameLook(h, p) || (!callers && h.chars != p.chars)) {
        return "row " + std::to_string(row) + " column " + std::to_string(col) + ":\n" +
               rowText(hostile.cells[row]) + "\nnot\n" + rowText(plain.cells[row]);
      }
    }
  }
  return {};
}

// Hostile text a caller could type: sequences that set the title, clear
// the screen, ask for the cursor's place and the terminal's kind (so that
// it answers into its input), in 7-bit ESC form and as C1 controls written
// in UTF-8 (C2 9B CSI, C2 9D OSC, C2 90 DCS, C2 9C ST), with board codes.
const std::vector<std::string> kHostileTexts = {
    "\x1b]0;owned\x07\x1b[2J",
    "\xc2\x9d"
    "2;owned\xc2\x9c\xc2\x9b"
    "6n",
    "\xc2\x9b"
    "c\x1b[5n\x1b[c\x07",
    "\xc2\x90qX\xc2\x9c\x1b[31;1m",
    "@X1F@CLS@|14\x7f\x1b"
    "c",
};

// Each byte a plain character, but a UTF-8 lead byte (C2 and up), which stays:
// a terminal then decodes the text into as many characters, each in its
// place (a lead byte that no continuation follows is one replacement
// character, wherever the terminal puts it).
std::string plainLetters(std::string text) {
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0xC0) c = kPlainLetter;
  }
  return text;
}

// A board whose caller log holds one call, typed with `name` and `city`.
struct RunOutputs {
  std::string console;
  std::string ans;
};

RunOutputs runWith(const std::string& name, const std::string& city) {
  TempDir board;
  writeBoard(board.path(),
             {.callerLog = crlf({"12-22-26  11:08  (1) " + name + " (14400) (X) " + city,
                                 "  Minutes on line:  12", "  Call ended Normally"}),
              .countDat = crlf({"12-22-2026", " 4 "})});
  const RunResult run = runBinary(board.path(), {"talvenor.cfg"});
  EXPECT_EQ(run.err, "") << visible(name);
  const std::string bulletin = readFile(board / "LASTCALL.BBS");
  return {run.out, bulletin::ansFile(bulletin::readBulletinCodes(bulletin))};
}
#endif

// Why: the .ans passed a caller's C2 9B unchanged, and `cat` of it on a
// UTF-8 terminal set the title, cleared the screen and made the terminal
// answer into its input; a console log written to a file did the same.
TEST(TerminalEmulator, ObeysNoCallerByteOfARunsAnsOrItsConsoleLog) {
#ifndef TALVENOR_HAVE_VTERM
  GTEST_SKIP() << "libvterm is missing (apt-get install libvterm-dev)";
#else
  for (const std::string& text : kHostileTexts) {
    const RunOutputs hostile = runWith(text, "ELM " + text);
    const RunOutputs plain = runWith(plainLetters(text), "ELM " + plainLetters(text));
    EXPECT_EQ(shownBy(hostile.ans).title, "");
    EXPECT_EQ(shownBy(hostile.console).replies, "");
    EXPECT_EQ(differences(shownBy(hostile.ans), shownBy(plain.ans)), "")
        << ".ans of " << visible(text);
    EXPECT_EQ(differences(shownBy(hostile.console), shownBy(plain.console)), "")
        << "console log of " << visible(text);
  }
#endif
}

// Layouts of fields and the layout's own codes and text side by side, over
// records of hostile bytes: the .ans and the terminal form of the output.
TEST(TerminalEmulator, ObeysNoRecordByteOfAnyLayoutsOutput) {
#ifndef TALVENOR_HAVE_VTERM
  GTEST_SKIP() << "libvterm is missing (apt-get install libvterm-dev)";
#else
  std::mt19937 random(28);
  const auto pick = [&random](const auto& choices) {
    return choices[std::uniform_int_distribution<std::size_t>(0, std::size(choices) - 1)(random)];
  };
  const char* const kFields[] = {"{name}",  "{name:.3}", "{city:<5.2}", "{node:>4}",
                                 "{speed}", "{time}",    "{date:.5}",   "{status}",
                                 "{row}",   "{minutes}", "{name:<9}"};
  const char* const kLayoutText[] = {"@X1F", "@X", "@X1",  "@CLS@", "@PAUSE@", "|",  "|1",
                                     " ",    "ab", "\x01", "X1F",   "CLS@",    "9@", "\xc2"};
  const char* const kBits[] = {
      "\x1b",     "[",        "]",        ";", "0", "2", "6n", "c", "J",    "\x07", "\xc2\x9b",
      "\xc2\x9d", "\xc2\x90", "\xc2\x9c", "@", "X", "1", "F",  "|", "\x7f", "\x01", "?"};
  const auto hostileText = [&] {
    std::string text;
    const int pieces = std::uniform_int_distribution<int>(0, 8)(random);
    for (int i = 0; i < pieces; ++i) text += pick(kBits);
    return text;
  };
  int layouts = 0;
  for (int i = 0; i < 60; ++i) {
    std::string row;
    for (int k = 0; k < 6; ++k) row += k % 2 == 0 ? pick(kLayoutText) : pick(kFields);
    bulletin::Layout layout;
    try {
      layout = bulletin::Layout::parse("[before]\n[row]\n" + row + "\n[after]\n", "fuzz.layout");
    } catch (const RunFailure&) {
      continue;  // an "@" that opens a code right before a field is refused
    }
    ++layouts;
    for (int round = 0; round < 10; ++round) {
      bulletin::LayoutFacts hostile;
      bulletin::LayoutFacts plain;
      for (const bulletin::LayoutFacts* facts : {&hostile, &plain}) {
        auto& f = const_cast<bulletin::LayoutFacts&>(*facts);
        f.callsToday = 3.0f;
        f.renderDate = "12-22-2026";
        f.renderTime = "13:05:10";
      }
      for (int r = 0; r < 3; ++r) {
        CallerRecord h = janeRoe();
        for (std::string* field :
             {&h.name, &h.speed, &h.node, &h.date, &h.status, &h.city, &h.time}) {
          *field = hostileText();
        }
        CallerRecord p = h;
        for (std::string* field :
             {&p.name, &p.speed, &p.node, &p.date, &p.status, &p.city, &p.time}) {
          *field = plainLetters(*field);
        }
        hostile.rows.push_back(h);
        plain.rows.push_back(p);
      }
      const auto pieces = [&layout](const bulletin::LayoutFacts& facts) {
        return bulletin::readBulletinCodes(bulletin::renderLayout(layout, facts));
      };
      const std::string what = visible(row);
      EXPECT_EQ(differences(shownBy(bulletin::ansFile(pieces(hostile))),
                            shownBy(bulletin::ansFile(pieces(plain)))),
                "")
          << ".ans of " << what;
      EXPECT_EQ(differences(shownBy(bulletin::terminalText(pieces(hostile))),
                            shownBy(bulletin::terminalText(pieces(plain)))),
                "")
          << "terminal form of " << what;
    }
  }
  EXPECT_GT(layouts, 20);
#endif
}

}  // namespace
}  // namespace talvenor::testing
