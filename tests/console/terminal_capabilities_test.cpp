// Who the terminal is, from the answers each real terminal gave to the
// start-up probe, and what the program then uses of it.
#include "machine/posix/terminal/terminal_capabilities.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "machine/posix/terminal/terminal_probe.h"
#include "machine/posix/terminal/terminal_replies.h"
#include "tests/console/probe_replies.h"
#include "tests/support/temp_dir.h"

namespace {

using machine::posix::ApplyFeatureOverrides;
using machine::posix::ReadTerminfo;
using machine::posix::ResolveFeatures;
using machine::posix::SentinelWatch;
using machine::posix::TerminalCapabilities;
using machine::posix::TerminalEnvironment;
using machine::posix::TerminalFeatures;
using machine::posix::TerminalKind;
using machine::posix::UseDirectColour;
using testing_support::TakeProbeReplies;

struct IdentityCase {
  const char* term;
  std::string replies;  // the first round's answers as the terminal sent them
  TerminalKind kind;
  bool bce, sgr_blink, self_blink, direct, style_report;
  const char* keypad_on;  // "" where the keypad is left alone
  bool eight = false;     // only the 8 base colours
};

// The answers are the ones each terminal gave (scripts/terminal-probe); the
// terminfo entries are Debian's.
const IdentityCase kIdentities[] = {
    {"xterm", "\x1bP>|XTerm(379)\x1b\\\x1b[>41;379;0c\x1b[?2026;0$y\x1b[1;1R\x1b[?64;1;2;6;9c",
     TerminalKind::kXterm, true, false, true, true, true, "\x1b[?1h\x1b="},
    {"xterm-256color", "\x1b[>41;330;0c\x1b[1;1R\x1b[?64;1;2c", TerminalKind::kXterm, true, false,
     true, true, true, "\x1b[?1h\x1b="},
    {"xterm-kitty",
     "\x1bP>|kitty(0.26.5)\x1b\\\x1b[>1;4000;26c\x1b[?2026;2$y\x1b[1;1R\x1b[?0u\x1b[?62;c",
     TerminalKind::kKitty, true, false, true, true, true, "\x1b[?1h"},
    {"alacritty", "\x1b[>0;1700;1c\x1b[1;1R\x1b[?6c", TerminalKind::kAlacritty, true, false, true,
     true, false, "\x1b[?1h\x1b="},
    // screen answers in xterm; TERM may name the outer terminal.
    {"xterm-256color", "\x1b[>83;40900;0c\x1b[1;1R\x1b[?1;2c", TerminalKind::kScreen, false, false,
     true, false, false, "\x1b[?1h\x1b="},
    {"tmux-256color", "\x1bP>|tmux 3.3a\x1b\\\x1b[>84;0;0c\x1b[1;1R\x1b[?1;2c", TerminalKind::kTmux,
     true, false, true, true, false, "\x1b[?1h\x1b="},
    {"linux", "\x1b[5;1R\x1b[?6c", TerminalKind::kLinuxConsole, true, false, true, false, false,
     ""},
    // xterm started as "xterm -tn linux", heard in the console's round
    // alone: not the console, whatever TERM says.
    {"linux", "\x1b[5;1R\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c", TerminalKind::kUnknown, true,
     false, true, false, false, "", true},
    {"rxvt-unicode-256color", "\x1b[>85;95;0c\x1b[?2026;0$y\x1b[1;1R\x1b[?1;2c",
     TerminalKind::kRxvtUnicode, true, false, true, true, false, "\x1b="},
    {"st-256color", "\x1b[1;1R\x1b[?6c", TerminalKind::kSt, true, true, false, true, false,
     "\x1b[?1h\x1b="},
    // xfce4-terminal 1.0.4 (VTE 0.70.6), calling itself xterm.
    {"xterm-256color", "\x1b[>65;7006;1c\x1b[?2026;4$y\x1b[1;1R\x1b[?65;1;9c", TerminalKind::kVte,
     true, true, false, true, true, "\x1b[?1h\x1b="},
    {"xterm-256color", "\x1bP>|Konsole 22.12.3\x1b\\\x1b[>1;115;0c\x1b[1;1R\x1b[?62;1;4c",
     TerminalKind::kKonsole, true, true, false, true, false, "\x1b[?1h\x1b="},
    // pterm 0.78 calling itself xterm: application cursor keys left off.
    {"xterm", "\x1b[>0;136;0c\x1b[1;1R\x1b[?6c", TerminalKind::kPutty, true, false, true, true,
     false, ""},
    // Terminals that show SGR 5 steady or on a grey cell: zutty 0.14, then
    // by what they answered in recorded sessions qterminal 1.2
    // (qtermwidget) and libvterm as in Neovim and Vim.
    {"xterm-256color", "\x1b[>64;0;0c\x1b[1;1R\x1b[?64;1;9;15;21;22c", TerminalKind::kUnknown, true,
     false, true, false, false, "\x1b[?1h\x1b="},
    {"xterm-256color", "\x1b[>0;115;0c\x1b[1;2R\x1b[?1;2c", TerminalKind::kUnknown, true, false,
     true, false, false, "\x1b[?1h\x1b="},
    {"xterm-256color", "\x1bP>|libvterm(0.3)\x1b\\\x1b[>0;100;0c\x1b[1;1R\x1b[?1;2c",
     TerminalKind::kUnknown, true, false, true, false, false, "\x1b[?1h\x1b="},
    // dvtm 0.15 answers nothing; TERM=dvtm has colors#8, as Debian's plain
    // xterm entry does; dvtm-256color has them all.
    {"dvtm", "", TerminalKind::kUnknown, false, false, true, false, false, "", true},
    {"dvtm-256color", "", TerminalKind::kUnknown, false, false, true, false, false, ""},
    // Unnamed: the terminfo entry, then the blind defaults; the program
    // blinks where nothing says SGR 5 blinks.
    {"xterm", "", TerminalKind::kUnknown, true, false, true, false, false, "\x1b[?1h\x1b=", true},
    {"xterm-direct", "\x1b[?1;2c", TerminalKind::kUnknown, true, false, true, true, false,
     "\x1b[?1h\x1b="},
    {"vt220", "\x1b[?62;1;2;6;7;8;9c", TerminalKind::kUnknown, false, false, true, false, false,
     ""},
    {"no-such-terminal", "", TerminalKind::kUnknown, false, false, true, false, false, ""},
};

TEST(TerminalIdentity, FromEachTerminalsAnswers) {
  for (const IdentityCase& tc : kIdentities) {
    TerminalFeatures f;
    std::string in = tc.replies, typed;
    TakeProbeReplies(in, f, typed);
    ResolveFeatures(f, TerminalEnvironment{tc.term});
    const std::string what = std::string(tc.term) + " answering " +
                             std::to_string(tc.replies.size()) + " bytes, taken as kind " +
                             std::to_string(static_cast<int>(f.kind));
    EXPECT_EQ(typed, "") << what;
    EXPECT_EQ(f.kind, tc.kind) << what;
    EXPECT_EQ(f.caps.background_colour_erase, tc.bce) << what;
    EXPECT_EQ(f.caps.blink, tc.sgr_blink) << what;
    EXPECT_EQ(f.caps.self_blink, tc.self_blink) << what;
    EXPECT_EQ(f.truecolor, tc.direct) << what;
    EXPECT_EQ(f.caps.cursor_style_report, tc.style_report) << what;
    EXPECT_EQ(f.keypad_on, tc.keypad_on) << what;
    EXPECT_EQ(f.keypad_on.empty(), f.keypad_off.empty()) << what;
    EXPECT_EQ(f.caps.eight_colours, tc.eight) << what;
    if (tc.eight) {
      EXPECT_FALSE(f.truecolor) << what;
    }
  }
}

// Under TERM=linux only the console's own answer gets the console's
// profile: another terminal is asked who it is, without a second cursor
// report, and then keeps its own features.
TEST(TerminalIdentity, ConsoleProfileOnlyForTheConsolesOwnAnswer) {
  struct Case {
    const char* term;
    std::string first;  // the answers to FirstQueries(term)
    bool asked_again;
    std::string second;  // the answers to the follow-up
    TerminalKind kind;
    bool cursor_styles;
    int row;  // the cursor's row as first reported
  };
  const Case cases[] = {
      {"linux", "\x1b[5;1R\x1b[?6c", false, "", TerminalKind::kLinuxConsole, false, 5},
      {"linux", "\x1b[5;1R\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c", true,
       "\x1bP>|XTerm(379)\x1b\\\x1b[>41;379;0c\x1b[?2026;0$y\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c",
       TerminalKind::kXterm, true, 5},
      {"linux", "", false, "", TerminalKind::kLinuxConsole, false, 0},  // nothing answered
      {"xterm", "\x1bP>|XTerm(379)\x1b\\\x1b[>41;379;0c\x1b[1;1R\x1b[?64;1;2c", false, "",
       TerminalKind::kXterm, true, 1},
  };
  for (const Case& tc : cases) {
    TerminalFeatures f;
    std::string in = tc.first, typed;
    TakeProbeReplies(in, f, typed);
    const std::string_view more = machine::posix::FollowUpQueries(f, tc.term);
    EXPECT_EQ(!more.empty(), tc.asked_again) << tc.term << " " << tc.first.size();
    if (!more.empty()) {
      EXPECT_EQ(more.find("6n"), std::string_view::npos) << "the position is known already";
      EXPECT_EQ(more.substr(more.size() - 3), "\x1b[c") << "the sentinel comes last";
      in = tc.second;
      TakeProbeReplies(in, f, typed);
    }
    ResolveFeatures(f, TerminalEnvironment{tc.term});
    EXPECT_EQ(typed, "") << tc.term;
    EXPECT_EQ(f.kind, tc.kind) << tc.term << " " << tc.first.size();
    EXPECT_EQ(f.caps.cursor_styles, tc.cursor_styles) << tc.term << " " << tc.first.size();
    EXPECT_EQ(f.cursor_row, tc.row) << tc.term;
  }
}

// Before anyone has answered, only queries every terminal swallows: no
// status string at all, and for the Linux console no private or
// intermediate forms either.
TEST(TerminalIdentity, FirstRoundSendsNothingATerminalCouldPrint) {
  for (const char* term : {"xterm", "screen", "tmux-256color", "dumb", ""}) {
    const std::string_view q = machine::posix::FirstQueries(term);
    EXPECT_EQ(q.find("\x1bP"), std::string_view::npos) << term;
    EXPECT_EQ(q.substr(q.size() - 3), "\x1b[c") << "the sentinel comes last";
  }
  const std::string_view linux_q = machine::posix::FirstQueries("linux");
  for (const char c : {'>', '?', '$'}) EXPECT_EQ(linux_q.find(c), std::string_view::npos) << c;
}

// A null pointer stands for a variable that is not set, "" for one that is set but empty.
struct ColourCase {
  bool detected;
  const char* colorterm;
  const char* no_color;
  const char* term;
  bool direct;
};

TEST(TerminalIdentity, DirectColourAndHowAUserForcesIt) {
  // The rows fix the precedence. A non-empty NO_COLOR turns direct colour off whatever else holds;
  // otherwise detection, a COLORTERM of "truecolor" or "24bit", or the TERM "xterm-direct" is each
  // enough alone. COLORTERM=yes is not.
  const ColourCase cases[] = {
      {true, nullptr, nullptr, "xterm", true},
      {false, nullptr, nullptr, "screen", false},
      {false, "truecolor", nullptr, "vt220", true},
      {false, "24bit", nullptr, "vt220", true},
      {false, "yes", nullptr, "vt220", false},
      {false, nullptr, nullptr, "xterm-direct", true},
      {true, nullptr, "1", "xterm", false},
      {true, "truecolor", "1", "xterm-kitty", false},  // NO_COLOR wins
      {true, nullptr, "", "xterm", true},              // empty: unset
  };
  for (const ColourCase& c : cases) {
    EXPECT_EQ(UseDirectColour(c.detected, c.colorterm, c.no_color, c.term), c.direct)
        << "detected " << c.detected << " COLORTERM=" << (c.colorterm ? c.colorterm : "(unset)")
        << " NO_COLOR=" << (c.no_color ? c.no_color : "(unset)") << " TERM=" << c.term;
  }
}

// A user's list over what the terminal was taken for.
TEST(TerminalIdentity, FeatureOverridesTurnNamedFeaturesOnAndOff) {
  struct Case {
    const char* list;
    // The full set expected afterwards, not the difference from `start`: "-bce" takes
    // background_colour_erase away and must leave blink, so its row lists blink alone.
    TerminalCapabilities want;
  };
  const TerminalCapabilities start{.background_colour_erase = true, .blink = true};
  // A leading "-" or "no-" turns a feature off and a bare name turns it on; a space after the
  // comma and an empty item do no harm. "-blink,self-blink,keypad" starts from {bce, blink}, drops
  // blink and adds two, which gives {bce, self_blink, keypad_transmit}.
  const Case cases[] = {
      {"", start},
      {"-bce", {.blink = true}},
      {"no-bce, direct-colour", {.blink = true, .direct_colour = true}},
      {"-blink,self-blink,keypad",
       {.background_colour_erase = true, .self_blink = true, .keypad_transmit = true}},
      {"sync,kitty-keys,cursor-styles,cursor-style-report",
       {.background_colour_erase = true,
        .blink = true,
        .cursor_styles = true,
        .cursor_style_report = true,
        .synchronized_output = true,
        .kitty_keyboard = true}},
      {"colour, -nothing,,bce-x", start},  // unknown names pass
  };
  for (const Case& c : cases) {
    TerminalCapabilities caps = start;
    ApplyFeatureOverrides(c.list, caps);
    // Comparing the whole struct also catches a name that changes a feature besides its own.
    EXPECT_TRUE(caps == c.want) << '"' << c.list << '"';
  }
}

TEST(TerminalIdentity, OverridesHaveTheLastWord) {
  TerminalFeatures f;
  std::string in = "\x1b[1;1R\x1b[?6c", typed;
  TakeProbeReplies(in, f, typed);
  // The answers and TERM identify st, whose row in kIdentities has direct colour and a keypad
  // string. NO_COLOR "1" would turn the colour off, and the list then turns it on again and takes
  // the keypad away.
  ResolveFeatures(f, TerminalEnvironment{"st-256color", nullptr, "1", "-keypad,direct-colour"});
  EXPECT_EQ(f.kind, TerminalKind::kSt);
  EXPECT_TRUE(f.truecolor) << "the list comes after NO_COLOR";
  EXPECT_EQ(f.keypad_on, "");
  // The closing string goes too, so nothing is sent to undo a mode that was never set.
  EXPECT_EQ(f.keypad_off, "");
}

// A terminfo entry of the test's own, compiled with tic into TERMINFO.
class TerminfoFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string source = dir_ / "entries.src";
    // The temporary stream is closed at the end of this statement, so the source is complete on
    // disk before tic reads it.
    std::ofstream(source) << "tw-plain|no features,\n\tcols#80, lines#25,\n"
                             "tw-full|every feature,\n\tbce, Tc, Ss=\\E[%p1%d q,\n"
                             "\tsmkx=\\E[?1h\\E=, rmkx=\\E[?1l\\E>, use=tw-plain,\n"
                             "tw-rgb|direct colour as a number,\n\tRGB#8, use=tw-plain,\n";
    // -x makes tic keep capabilities outside the standard set; without it Tc, Ss and RGB would not
    // reach the compiled entries.
    const std::string command = "tic -x -o " + dir_.path() + " " + source + " 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const char* old = std::getenv("TERMINFO");
    had_ = old != nullptr;
    // The value is copied because the pointer from getenv may not survive the setenv below.
    if (had_) old_ = old;
    setenv("TERMINFO", dir_.path().c_str(), 1);
  }
  void TearDown() override {
    if (had_) {
      setenv("TERMINFO", old_.c_str(), 1);
    } else {
      unsetenv("TERMINFO");
    }
  }

 private:
  testing_support::TempDir dir_;
  // Tells a TERMINFO that was unset from one that was set to an empty string, so that TearDown can
  // restore either.
  bool had_ = false;
  std::string old_;
};

TEST_F(TerminfoFixture, EntryReadAndUsedWhereTheTerminalIsUnnamed) {
  const auto plain = ReadTerminfo("tw-plain");
  ASSERT_TRUE(plain.has_value());
  EXPECT_FALSE(plain->bce);
  EXPECT_FALSE(plain->direct_colour);
  EXPECT_FALSE(plain->cursor_styles);
  EXPECT_EQ(plain->keypad_on, "");
  const auto full = ReadTerminfo("tw-full");
  ASSERT_TRUE(full.has_value());
  EXPECT_TRUE(full->bce);
  // Tc alone gives direct colour here and Ss gives the cursor styles; the keypad strings are smkx
  // and rmkx with \E turned into the escape byte.
  EXPECT_TRUE(full->direct_colour);
  EXPECT_TRUE(full->cursor_styles);
  EXPECT_EQ(full->keypad_on, "\x1b[?1h\x1b=");
  EXPECT_EQ(full->keypad_off, "\x1b[?1l\x1b>");
  const auto rgb = ReadTerminfo("tw-rgb");
  ASSERT_TRUE(rgb.has_value());
  // RGB#8 is a number where Tc is a flag, and it has to count as direct colour all the same.
  EXPECT_TRUE(rgb->direct_colour);
  EXPECT_FALSE(ReadTerminfo("tw-missing").has_value());
  EXPECT_FALSE(ReadTerminfo("").has_value());

  for (const char* term : {"tw-plain", "tw-full"}) {
    // No replies are taken into `f`, so the kind stays kUnknown and what is checked below comes
    // from the entry.
    TerminalFeatures f;
    ResolveFeatures(f, TerminalEnvironment{term});
    const bool full_entry = std::string(term) == "tw-full";
    EXPECT_EQ(f.kind, TerminalKind::kUnknown) << term;
    EXPECT_EQ(f.caps.background_colour_erase, full_entry) << term;
    EXPECT_EQ(f.caps.cursor_styles, full_entry) << term;
    EXPECT_EQ(f.truecolor, full_entry) << term;
    EXPECT_EQ(f.keypad_off, full_entry ? "\x1b[?1l\x1b>" : "") << term;
  }
}

// A primary-attributes answer read later as keys, in any pieces, among keys
// and other sequences.
TEST(TerminalIdentity, LateSentinelsCountedInAnyPieces) {
  // Three answers count: ESC [ ? 64;1;2 c, ESC [ ? 6 c straight after a lone escape, and ESC [ ? c
  // without parameters. The arrow key, the ESC [ 1;2 R report and the secondary answer ESC [ > 1;2
  // c do not.
  const std::string input = "a\x1b[A\x1b[?64;1;2c\x1b[1;2R\x1b\x1b[?6cq\x1b[>1;2c\x1b[?c";
  for (std::size_t piece : {std::size_t{1}, std::size_t{2}, input.size()}) {
    SentinelWatch watch;
    int seen = 0;
    for (std::size_t at = 0; at < input.size(); at += piece) {
      // One watch sees all the pieces, since a sequence cut between two of them can only be
      // recognised from what it remembers. Feed returns the answers completed in this piece, and
      // substr shortens the last one.
      seen += watch.Feed(std::string_view(input).substr(at, piece));
    }
    EXPECT_EQ(seen, 3) << "pieces of " << piece;
  }
}

}  // namespace
