// Who the terminal is, from the answers each real terminal gave to the
// start-up probe, and what the program then sends it.
#include "machine/host/terminal/terminal_capabilities.h"

#include <gtest/gtest.h>

#include <string>

#include "machine/host/terminal/terminal_probe.h"
#include "machine/host/terminal/terminal_replies.h"

namespace {

using machine::host::NameOf;
using machine::host::ResolveFeatures;
using machine::host::SentinelWatch;
using machine::host::TakeProbeReplies;
using machine::host::TerminalFeatures;
using machine::host::TerminalKind;
using machine::host::UseDirectColour;

struct IdentityCase {
  const char* term;
  std::string replies;  // the first round's answers as the terminal sent them
  TerminalKind kind;
  bool bce, blink, direct, style_report;
};

const IdentityCase kIdentities[] = {
    {"xterm", "\x1bP>|XTerm(379)\x1b\\\x1b[>41;379;0c\x1b[?2026;0$y\x1b[1;1R\x1b[?64;1;2;6;9c",
     TerminalKind::kXterm, true, false, true, true},
    {"xterm-256color", "\x1b[>41;330;0c\x1b[1;1R\x1b[?64;1;2c", TerminalKind::kXterm, true, false,
     true, true},
    {"xterm-kitty",
     "\x1bP>|kitty(0.26.5)\x1b\\\x1b[>1;4000;26c\x1b[?2026;2$y\x1b[1;1R\x1b[?0u\x1b[?62;c",
     TerminalKind::kKitty, true, false, true, true},
    {"alacritty", "\x1b[>0;1700;1c\x1b[1;1R\x1b[?6c", TerminalKind::kAlacritty, true, false, true,
     false},
    // screen answers in xterm; TERM may name the outer terminal.
    {"xterm-256color", "\x1b[>83;40900;0c\x1b[1;1R\x1b[?1;2c", TerminalKind::kScreen, false, false,
     false, false},
    {"tmux-256color", "\x1bP>|tmux 3.3a\x1b\\\x1b[>84;0;0c\x1b[1;1R\x1b[?1;2c", TerminalKind::kTmux,
     true, false, true, false},
    // Some other terminal calling itself xterm; one that answers nothing.
    {"xterm-256color", "\x1b[>65;6800;1c\x1b[1;1R\x1b[?62;22c", TerminalKind::kUnknown, false, true,
     false, false},
    {"xterm", "", TerminalKind::kUnknown, false, true, false, false},
    {"linux", "\x1b[5;1R\x1b[?6c", TerminalKind::kLinuxConsole, true, true, false, false},
};

TEST(TerminalIdentity, FromEachTerminalsAnswers) {
  for (const IdentityCase& tc : kIdentities) {
    TerminalFeatures f;
    std::string in = tc.replies, typed;
    TakeProbeReplies(in, f, typed);
    ResolveFeatures(f, tc.term, nullptr, nullptr);
    const std::string what = std::string(tc.term) + " answering " +
                             std::to_string(tc.replies.size()) + " bytes, taken as " +
                             std::string(NameOf(f.kind));
    EXPECT_EQ(typed, "") << what;
    EXPECT_EQ(f.kind, tc.kind) << what;
    EXPECT_EQ(f.caps.background_colour_erase, tc.bce) << what;
    EXPECT_EQ(f.caps.blink, tc.blink) << what;
    EXPECT_EQ(f.truecolor, tc.direct) << what;
    EXPECT_EQ(f.caps.cursor_style_report, tc.style_report) << what;
  }
}

// Before anyone has answered, only queries every terminal swallows: no
// status string at all, and for the Linux console no private or
// intermediate forms either.
TEST(TerminalIdentity, FirstRoundSendsNothingATerminalCouldPrint) {
  for (const char* term : {"xterm", "screen", "tmux-256color", "dumb", ""}) {
    const std::string_view q = machine::host::FirstQueries(term);
    EXPECT_EQ(q.find("\x1bP"), std::string_view::npos) << term;
    EXPECT_EQ(q.substr(q.size() - 3), "\x1b[c") << "the sentinel comes last";
  }
  const std::string_view linux_q = machine::host::FirstQueries("linux");
  for (const char c : {'>', '?', '$'}) EXPECT_EQ(linux_q.find(c), std::string_view::npos) << c;
}

struct ColourCase {
  TerminalKind kind;
  const char* colorterm;
  const char* no_color;
  const char* term;
  bool direct;
};

TEST(TerminalIdentity, DirectColourAndHowAUserForcesIt) {
  const ColourCase cases[] = {
      {TerminalKind::kXterm, nullptr, nullptr, "xterm", true},  // xterm passes no COLORTERM on
      {TerminalKind::kScreen, nullptr, nullptr, "screen", false},
      {TerminalKind::kUnknown, nullptr, nullptr, "vt220", false},
      {TerminalKind::kUnknown, "truecolor", nullptr, "vt220", true},
      {TerminalKind::kUnknown, "24bit", nullptr, "vt220", true},
      {TerminalKind::kUnknown, "yes", nullptr, "vt220", false},
      {TerminalKind::kUnknown, nullptr, nullptr, "xterm-direct", true},
      {TerminalKind::kXterm, nullptr, "1", "xterm", false},
      {TerminalKind::kKitty, "truecolor", "1", "xterm-kitty", false},  // NO_COLOR wins
      {TerminalKind::kXterm, nullptr, "", "xterm", true},              // empty: unset
  };
  for (const ColourCase& c : cases) {
    EXPECT_EQ(UseDirectColour(c.kind, c.colorterm, c.no_color, c.term), c.direct)
        << NameOf(c.kind) << " COLORTERM=" << (c.colorterm ? c.colorterm : "(unset)")
        << " NO_COLOR=" << (c.no_color ? c.no_color : "(unset)") << " TERM=" << c.term;
  }
}

// A primary-attributes answer read later as keys, in any pieces, among keys
// and other sequences.
TEST(TerminalIdentity, LateSentinelsCountedInAnyPieces) {
  const std::string input = "a\x1b[A\x1b[?64;1;2c\x1b[1;2R\x1b\x1b[?6cq\x1b[>1;2c\x1b[?c";
  for (std::size_t piece : {std::size_t{1}, std::size_t{2}, input.size()}) {
    SentinelWatch watch;
    int seen = 0;
    for (std::size_t at = 0; at < input.size(); at += piece) {
      seen += watch.Feed(std::string_view(input).substr(at, piece));
    }
    EXPECT_EQ(seen, 3) << "pieces of " << piece;
  }
}

}  // namespace
