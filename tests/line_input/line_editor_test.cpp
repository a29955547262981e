// The editing keys: scripts of keys and the line, cursor and mode they leave,
// and what the screen shows of the line as it changes.
#include "runtime/console/line_editor.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "machine/sim/sim_machine.h"
#include "runtime/console/text_console.h"
#include "tests/line_input/line_keys.h"
#include "tests/support/sim_program.h"

namespace {

using namespace line_test;
using machine::Cell;
using machine::sim::SimMachine;
using tarnwick::LineEditor;

// What one key script leaves behind. The first four fields are compared with a KeyCase; accepted
// stays true once any key of the script has returned kAccepted, whatever keys come after it.
struct Outcome {
  std::string line;
  std::size_t cursor = 0;
  bool insert = false;
  int bells = 0;
  bool accepted = false;
};

// Runs the keys through an editor that starts at row 13, column 37 in
// colour 30. burst: keys come faster than they are shown (the type-ahead
// group fills); otherwise the type-ahead commits after every key.
Outcome Edit(const std::vector<KeyCode>& keys, bool burst, SimMachine& sim,
             const std::function<void(LineEditor&)>& after = nullptr) {
  Outcome out;
  testing_support::RunOnSim(sim, [&] {
    tarnwick::SetTextColour(30);
    tarnwick::SetCursorPosition(13, 37);
    LineEditor editor(true);
    for (KeyCode k : keys) {
      if (editor.Press(k) == LineEditor::Result::kAccepted) out.accepted = true;
      // In the key-by-key mode a group holds at most one character, so each key is in the line and
      // on the screen before the next is pressed.
      if (!burst) editor.CommitTypeAhead();
    }
    // The last characters of a burst may still be held back here. Without this commit line() would
    // miss them: after sixteen keys in a row it is still empty.
    editor.CommitTypeAhead();
    out.line = editor.line();
    out.cursor = editor.cursor();
    out.insert = editor.insert_mode();
    if (after) after(editor);
  });
  // The bell count belongs to the simulated display, not the editor, so it covers the whole run,
  // the final commit included.
  out.bells = sim.display.bells;
  return out;
}

// One script and the state it must leave. The cursor is an offset into the line from 0, so in
// "aXc" a cursor of 2 stands on the c and 3 would stand after it.
struct KeyCase {
  const char* name;
  std::vector<KeyCode> keys;
  std::string line;
  std::size_t cursor;
  bool insert;
  int bells;
};

// Scripts start with an empty line in overwrite mode. In "overwrite", abc puts the cursor at 3,
// two Lefts bring it to 1, and X replaces the b and leaves it at 2; with Ins before the X the b is
// pushed right instead. Tab types spaces up to the next multiple of 8: five after "abc", eight
// from offset 8, and seven over b to h when the cursor is at 1 in "abcdefghij", which leaves "ij".
std::vector<KeyCase> KeyCases() {
  return {
      {"overwrite", Script({"abc", kLeft, kLeft, "X"}), "aXc", 2, false, 0},
      {"insert", Script({"abc", kLeft, kLeft, kIns, "X"}), "aXbc", 2, true, 0},
      {"Left ends insert", Script({kIns, "abc", kLeft, kLeft, "X"}), "aXc", 2, false, 0},
      {"Ctrl+R toggles", Script({"abc", kHome, Ctrl('R'), "X", Ctrl('R'), "Y"}), "XYbc", 2, false,
       0},
      {"Ins twice", Script({kIns, kIns, "ab"}), "ab", 2, false, 0},
      {"Backspace", Script({"abc", kLeft, kBackspace}), "ac", 1, false, 0},
      {"Backspace at start", Script({"abc", kHome, kBackspace}), "bc", 0, false, 0},
      {"Backspace empty", Script({kBackspace}), "", 0, false, 0},
      {"Ctrl+H", Script({"abc", Ctrl('H')}), "ab", 2, false, 0},
      {"Backspace keeps insert", Script({kIns, "abc", kBackspace, "d"}), "abd", 3, true, 0},
      {"Del", Script({"abc", kHome, kDel}), "bc", 0, false, 0},
      {"Del at end", Script({"abc", kDel}), "abc", 3, false, 0},
      {"Del keeps insert", Script({kIns, kDel}), "", 0, true, 0},
      {"Left at start", Script({kLeft, "a"}), "a", 1, false, 0},
      {"Ctrl+]", Script({"ab", Ctrl(']'), "X"}), "aX", 2, false, 0},
      {"Right inside", Script({"abc", kHome, kRight, "X"}), "aXc", 2, false, 0},
      {"Right at end types a space", Script({"1", kRight}), "1 ", 2, false, 0},
      {"Ctrl+backslash", Script({"1", Ctrl('\\'), Ctrl('\\')}), "1  ", 3, false, 0},
      {"Right ends insert", Script({kIns, "ab", kHome, kRight, "X"}), "aX", 2, false, 0},
      {"Home End", Script({"abc", kHome, "X", kEnd, "Y"}), "XbcY", 4, false, 0},
      {"Ctrl+K Ctrl+N", Script({"abc", Ctrl('K'), "X", Ctrl('N'), "Y"}), "XbcY", 4, false, 0},
      {"Home ends insert", Script({kIns, "ab", kHome, "X"}), "Xb", 1, false, 0},
      {"End ends insert", Script({kIns, "ab", kHome, kEnd}), "ab", 2, false, 0},
      {"word left", Script({"one two three", kCtrlLeft}), "one two three", 8, false, 0},
      {"word left twice", Script({"one two three", kCtrlLeft, kCtrlLeft}), "one two three", 4,
       false, 0},
      {"word left to start", Script({"  one", kCtrlLeft, Ctrl('B'), Ctrl('B')}), "  one", 0, false,
       0},
      {"word left from a word's middle", Script({"abc def", kLeft, kLeft, kCtrlLeft}), "abc def", 4,
       false, 0},
      {"word left over signs", Script({"ab, -- cd", kLeft, kLeft, kCtrlLeft, kCtrlLeft}),
       "ab, -- cd", 0, false, 0},
      {"word right", Script({"one two three", kHome, kCtrlRight}), "one two three", 4, false, 0},
      {"word right to end", Script({"one two", kHome, Ctrl('F'), Ctrl('F'), Ctrl('F')}), "one two",
       7, false, 0},
      {"word right over signs", Script({"a,,b", kHome, kCtrlRight}), "a,,b", 3, false, 0},
      {"word right from a word's middle", Script({"abc def", kHome, kRight, kCtrlRight}), "abc def",
       4, false, 0},
      {"word moves end insert", Script({kIns, "ab cd", kCtrlLeft, "X"}), "ab Xd", 4, false, 0},
      {"Ctrl+End", Script({"abcdef", kHome, kRight, kRight, kCtrlEnd}), "ab", 2, false, 0},
      {"Ctrl+E", Script({"abcdef", kLeft, Ctrl('E')}), "abcde", 5, false, 0},
      {"Ctrl+End ends insert", Script({kIns, "ab", kCtrlEnd}), "ab", 2, false, 0},
      {"Esc", Script({"abc", kEsc}), "", 0, false, 0},
      {"Ctrl+U", Script({"abc", kLeft, Ctrl('U'), "x"}), "x", 1, false, 0},
      {"Esc ends insert", Script({kIns, "abc", kEsc}), "", 0, false, 0},
      {"Tab from start", Script({kTab}), "        ", 8, false, 0},
      {"Tab after 3", Script({"abc", Ctrl('I')}), "abc     ", 8, false, 0},
      {"Tab after 8", Script({"abcdefgh", kTab, "x"}), "abcdefgh        x", 17, false, 0},
      {"Tab overwrites", Script({"abcdefghij", kHome, kRight, kTab}), "a       ij", 8, false, 0},
      {"Tab inserts", Script({"abc", kHome, kIns, kTab}), "        abc", 8, true, 0},
      {"Ctrl+Enter ends insert", Script({kIns, "ab", kCtrlEnter, kHome, "X"}), "Xb", 1, false, 0},
      {"Ctrl+J", Script({"ab", Ctrl('J')}), "ab", 2, false, 0},
      {"Ctrl+T", Script({kIns, "ab", Ctrl('T'), "X"}), "abX", 3, true, 0},
      {"typed control codes",
       Script({Ctrl('A'), Ctrl('D'), Ctrl('O'), Ctrl('P'), Ctrl('Q'), Ctrl('S'), Ctrl('V'),
               Ctrl('W'), Ctrl('X'), Ctrl('Y'), Ctrl('Z'), kCtrlBackspace}),
       "\x01\x04\x0f\x10\x11\x13\x16\x17\x18\x19\x1a\x7f", 12, false, 0},
      {"high codes", Script({MakeKey(0, 0x82), MakeKey(0, 0xDB), MakeKey(0, 0xFF)}), "\x82\xdb\xff",
       3, false, 0},
      {"224 and 240 ignored", Script({"a", kGreyMark, MakeKey(0, 240), "b"}), "ab", 2, false, 0},
      {"F keys ignored",
       Script({"a", kF1, kF10, kF12, machine::kUnmappedKey, machine::kCtrlBreakKey}), "a", 1, false,
       0},
      {"other keys ignored", Script({"a", kAltLeft, kCtrlUp, MakeKey(0x4C, 0)}), "a", 1, false, 0},
      {"beeping keys",
       Script({"a", kUp, kDown, kCtrlHome, kCtrlPgDn, Ctrl('G'), Ctrl('L'), Ctrl('6'), Ctrl('-')}),
       "a", 1, false, 8},
      {"more beeping keys",
       Script({"a", kPgUp, kPgDn, kCtrlPgUp, kShiftTab, kCtrl2, kCtrlPrtSc, kAltX, kAlt5,
               kAltEquals, kShiftF1, kCtrlF5, kAltF12}),
       "a", 1, false, 12},
      {"beep keeps insert", Script({kIns, "a", kUp}), "a", 1, true, 1},
  };
}

TEST(LineKeys, ScriptsAndWhatTheyLeave) {
  // The expected values hold for both modes: holding characters back may change when they appear,
  // but not the line, cursor, insert mode or number of bells a script ends with.
  for (bool burst : {false, true}) {
    for (const KeyCase& c : KeyCases()) {
      // A new machine for each case, since the bells are totals for the machine and would carry
      // over.
      SimMachine sim;
      const Outcome o = Edit(c.keys, burst, sim);
      const std::string where = std::string(c.name) + (burst ? " (type-ahead)" : " (key by key)");
      EXPECT_EQ(o.line, c.line) << where;
      EXPECT_EQ(o.cursor, c.cursor) << where;
      EXPECT_EQ(o.insert, c.insert) << where;
      EXPECT_EQ(o.bells, c.bells) << where;
      // No script here holds Enter or Ctrl+M. Ctrl+Enter and Ctrl+J are among them, so this also
      // pins that character 10 does not end the line.
      EXPECT_FALSE(o.accepted) << where;
    }
  }
}

// Home has put the cursor at 0 before the key is pressed, so a line cut at the cursor would come
// back empty. The whole "abc" must be taken.
TEST(LineKeys, EnterAndCtrlMAcceptWhereverTheCursorIs) {
  for (KeyCode enter : {kEnter, Ctrl('M')}) {
    SimMachine sim;
    Outcome o;
    testing_support::RunOnSim(sim, [&] {
      LineEditor editor(true);
      for (KeyCode k : Script({kIns, "abc", kHome})) editor.Press(k);
      EXPECT_EQ(editor.Press(enter), LineEditor::Result::kAccepted);
      EXPECT_EQ(editor.line(), "abc");
      EXPECT_FALSE(editor.insert_mode());
    });
  }
}

// Home takes the cursor back to column 10, and the break must move it behind the four characters,
// to 10 + 4 = 14. What is printed next then follows the text instead of covering it.
TEST(LineKeys, CtrlCBreaksWithTheCursorAtTheEnd) {
  SimMachine sim;
  testing_support::RunOnSim(sim, [&] {
    tarnwick::SetCursorPosition(5, 10);
    LineEditor editor(true);
    for (KeyCode k : Script({"abcd", kHome})) editor.Press(k);
    EXPECT_EQ(editor.Press(Ctrl('C')), LineEditor::Result::kBreak);
    EXPECT_EQ(editor.cursor(), 4u);
    EXPECT_EQ(tarnwick::CursorRow(), 5);
    EXPECT_EQ(tarnwick::CursorCol(), 14);
  });
}

// Row text of the simulated screen, from a column on.
std::string RowText(SimMachine& sim, int row, int from = 1, int to = 80) {
  // Both ends are included, so columns 37 to 44 give eight characters. Each is the raw character
  // code of its cell in one byte, not UTF-8.
  std::string s;
  for (int c = from; c <= to; ++c) s += static_cast<char>(sim.display.screen().at(row, c).code);
  return s;
}

// The six letters fill columns 37 to 42. Home and Right put the cursor on the b, and Ctrl+End cuts
// the line to "a", so columns 38 to 42 must be overwritten with spaces or the old letters would
// stay visible.
TEST(LineScreen, TheLineIsShownFromTheAnchorAndShorterLinesAreBlanked) {
  SimMachine sim;
  Edit(Script({"abcdef", kHome, kRight, kCtrlEnd}), false, sim);
  const auto& s = sim.display.screen();
  EXPECT_EQ(RowText(sim, 13, 37, 44), "a       ");
  // Colour 30 is 14 plus 16 for blinking, which makes the attribute 0x80 | 0x0E = 0x8E. The
  // blanked cells carry it as well as the one letter left.
  for (int c = 37; c <= 42; ++c) EXPECT_EQ(s.at(13, c).attr, 0x8E) << "column " << c;
  EXPECT_EQ(s.cursor_row(), 13);
  EXPECT_EQ(s.cursor_col(), 38);
}

// From column 37 to column 80 there are 44 cells. Offset 43 therefore lands on column 80 and
// offset 44 on column 1 of the next row, with the cursor one cell further on.
TEST(LineScreen, ALineOf45WrapsAfterIts44thCharacter) {
  SimMachine sim;
  std::string text(45, 'x');
  text[43] = 'A';
  text[44] = 'B';
  Edit(Script({text.c_str()}), false, sim);
  EXPECT_EQ(sim.display.screen().at(13, 80).code, 'A');
  EXPECT_EQ(sim.display.screen().at(14, 1).code, 'B');
  EXPECT_EQ(sim.display.screen().cursor_row(), 14);
  EXPECT_EQ(sim.display.screen().cursor_col(), 2);
}

// Of the 50 characters 44 fit on the starting row and 6 go to the next, so the screen scrolls once
// and the cursor ends at column 7. The editor has to move its anchor along with the text; an
// anchor left at row 24 would make later redraws start one row too low.
TEST(LineScreen, ALineRunningPastTheLastRowScrollsWithTheScreen) {
  SimMachine sim;
  testing_support::RunOnSim(sim, [&] {
    tarnwick::SetCursorPosition(24, 37);
    LineEditor editor(true);
    std::string text;
    for (int i = 0; i < 50; ++i) text += static_cast<char>('a' + i % 26);
    for (KeyCode k : Script({text.c_str()})) {
      editor.Press(k);
      editor.CommitTypeAhead();
    }
    EXPECT_EQ(tarnwick::CursorRow(), 24);
    EXPECT_EQ(tarnwick::CursorCol(), 7);
    // The anchor moved up with the scroll: Home goes to row 23.
    editor.Press(kHome);
    EXPECT_EQ(tarnwick::CursorRow(), 23);
    EXPECT_EQ(tarnwick::CursorCol(), 37);
    editor.Press(kDel);  // everything shifts left by one, across the wrap
  });
  // With the a deleted, 49 characters remain: 44 on row 23 and 5 on row 24. The t crosses from the
  // start of the wrap's second part to column 1, and column 6, where the last x stood, must be
  // blank again.
  EXPECT_EQ(RowText(sim, 23, 37), "bcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrs");
  EXPECT_EQ(RowText(sim, 24, 1, 7), "tuvwx  ");
}

// The 44 characters fit the row exactly, yet the cursor needs a 45th cell. That alone scrolls the
// screen, so the text is on row 23 while row 24 holds nothing but the cursor.
TEST(LineScreen, ALineFillingTheLastRowScrollsForTheCursorCell) {
  SimMachine sim;
  testing_support::RunOnSim(sim, [&] {
    tarnwick::SetCursorPosition(24, 37);
    LineEditor editor(true);
    for (KeyCode k : Script({std::string(44, 'z').c_str()})) editor.Press(k);
    editor.CommitTypeAhead();
    EXPECT_EQ(tarnwick::CursorRow(), 24);
    EXPECT_EQ(tarnwick::CursorCol(), 1);
    editor.Press(kHome);
    EXPECT_EQ(tarnwick::CursorRow(), 23);
    EXPECT_EQ(tarnwick::CursorCol(), 37);
  });
  EXPECT_EQ(RowText(sim, 23, 37), std::string(44, 'z'));
}

// Characters typed while more keys wait are held back, sixteen at most, and
// reach the line and the screen together: a group goes in as the next
// character comes, the last, short one when no key waits.
TEST(TypeAhead, CharactersGoInAndShowInGroupsOfSixteen) {
  SimMachine sim;
  std::vector<std::size_t> line_sizes;
  std::vector<std::string> shown;
  testing_support::RunOnSim(sim, [&] {
    tarnwick::SetCursorPosition(5, 1);
    LineEditor editor(true);
    for (int i = 0; i < 40; ++i) {
      // The digits repeat every ten places, so a character lost, doubled or out of order shows up
      // as a mismatch in the text.
      editor.Press(machine::KeyForCharacter(static_cast<std::uint8_t>('0' + i % 10)));
      // Samples after 16, 20 and 40 keys. The sixteenth key fills the group but does not commit
      // it, so the line is still empty; the 17th sends in the first 16, and the 33rd the next 16,
      // which makes 32. The last 8 wait for the commit after the loop.
      if (i == 15 || i == 19 || i == 39) {
        line_sizes.push_back(editor.line().size());
        shown.push_back(RowText(sim, 5, 1, 40));
      }
    }
    editor.CommitTypeAhead();
    line_sizes.push_back(editor.line().size());
    shown.push_back(RowText(sim, 5, 1, 40));
  });
  const std::string all = "0123456789012345678901234567890123456789";
  // The row as it looks with the first n characters shown: padded with spaces to 40, the width
  // read from the screen.
  const auto first = [&](std::size_t n) { return all.substr(0, n) + std::string(40 - n, ' '); };
  EXPECT_EQ(line_sizes, (std::vector<std::size_t>{0, 16, 32, 40}));
  // Compared at the same moments as the sizes, so a group that reached the line before the screen,
  // or the other way round, would fail one of the two.
  EXPECT_EQ(shown, (std::vector<std::string>{first(0), first(16), first(32), first(40)}));
}

// In a burst all six letters are still held when the first Backspace comes. They must go in first:
// abcdef becomes abcd, then abcdx, and Home with Del leaves bcdx with the cursor at 0. A Backspace
// that acted at once would find an empty line.
TEST(TypeAhead, AnEditingKeyActsAfterTheCharactersTypedBeforeIt) {
  SimMachine sim;
  const Outcome o = Edit(Script({"abcdef", kBackspace, kBackspace, "x", kHome, kDel}), true, sim);
  EXPECT_EQ(o.line, "bcdx");
  EXPECT_EQ(o.cursor, 0u);
}

// The line holds 255 characters at most. The b at the end is refused, but c at the start replaces
// a character and adds none, so it goes in. Tab at offset 255 has one space to type before 256,
// and that space is refused too, which gives the second bell.
TEST(LineLimit, The256thCharacterBeepsAndOverwritingStillWorks) {
  SimMachine sim;
  const Outcome o =
      Edit(Script({std::string(255, 'a').c_str(), "b", kHome, "c", kEnd, kTab}), false, sim);
  EXPECT_EQ(o.line.size(), 255u);
  EXPECT_EQ(o.line, "c" + std::string(254, 'a'));
  EXPECT_EQ(o.bells, 2) << "the b and the Tab's space";
}

// The limit is checked for a group as a whole, so a group is not cut to fit and beeps once, not
// once per character. The line stops at 240 although 15 more would fit.
TEST(LineLimit, AGroupThatWouldPassTheLimitIsDroppedWhole) {
  SimMachine sim;
  // 240 characters in 15 groups; the 16th group would make 256.
  const Outcome o = Edit(Script({std::string(256, 'q').c_str()}), true, sim);
  EXPECT_EQ(o.line.size(), 240u);
  EXPECT_EQ(o.bells, 1);
  SimMachine sim2;
  // Ins commits the last group of q's at 240, and Left commits the 15 digits: 240 + 15 = 255, just
  // within the limit.
  const Outcome o2 =
      Edit(Script({std::string(240, 'q').c_str(), kIns, "123456789012345", kLeft}), true, sim2);
  EXPECT_EQ(o2.line.size(), 255u) << "a group that fits exactly goes in";
  EXPECT_EQ(o2.bells, 0);
}

}  // namespace
