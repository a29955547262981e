// PuTTY's cursor keys: Ctrl with an arrow sends the form of the cursor mode
// not in force, read as the Ctrl+arrow it is, in either mode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/posix/terminal/key_decoder.h"
#include "machine/posix/terminal/terminal_features.h"
#include "machine/posix/terminal/terminal_keys.h"
#include "machine/posix/terminal/terminal_tokenizer.h"

namespace {

using machine::KeyCode;
using machine::KeyStroke;
using machine::posix::KeyForToken;
using machine::posix::KeyModes;
using machine::posix::NextToken;
using machine::posix::TerminalToken;

struct Case {
  bool flips;   // PuTTY's reading
  bool keypad;  // application cursor mode on
  const char* bytes;
  KeyCode key;
  const char* shell;  // what the shell gets for it once the mode is off
};

constexpr KeyCode kLeft = 0x4B00, kRight = 0x4D00, kUp = 0x4800;
constexpr KeyCode kCtrlLeft = 0x7300, kCtrlRight = 0x7400, kCtrlUp = 0x8D00, kCtrlDown = 0x9100;

const Case kCases[] = {
    // PuTTY outside the application mode: ESC [ plain, ESC O with Ctrl.
    {true, false, "\x1b[D", kLeft, "\x1b[D"},
    {true, false, "\x1bOD", kCtrlLeft, "\x1bOD"},
    {true, false, "\x1bOC", kCtrlRight, "\x1bOC"},
    {true, false, "\x1bOB", kCtrlDown, "\x1bOB"},
    // In it: the other way round.
    {true, true, "\x1bOD", kLeft, "\x1b[D"},
    {true, true, "\x1b[C", kCtrlRight, "\x1bOC"},
    {true, true, "\x1b[A", kCtrlUp, "\x1bOA"},
    // xterm's own modified form stays what it is.
    {true, false, "\x1b[1;5D", kCtrlLeft, "\x1b[1;5D"},
    // Every other terminal: each form is the plain arrow.
    {false, false, "\x1bOD", kLeft, "\x1bOD"},
    {false, true, "\x1b[C", kRight, "\x1b[C"},
    {false, true, "\x1bOA", kUp, "\x1b[A"},
};

TEST(PuttyKeys, CtrlArrowsInEitherCursorMode) {
  for (const Case& tc : kCases) {
    const std::string what = std::string(tc.bytes + 1) + (tc.flips ? " flipped" : "") +
                             (tc.keypad ? " in application mode" : "");
    TerminalToken token;
    const std::string bytes = tc.bytes;
    ASSERT_EQ(NextToken(bytes, true, token), bytes.size()) << what;
    KeyStroke stroke;
    std::string shell;
    KeyModes modes;
    modes.keypad_transmit = tc.keypad;
    modes.ctrl_flips_arrows = tc.flips;
    ASSERT_TRUE(KeyForToken(token, stroke, modes, &shell)) << what;
    EXPECT_EQ(stroke.key, tc.key) << what;
    EXPECT_EQ(shell, tc.shell) << what;
  }
}

// The decoder reads the terminal's keys as its features say: PuTTY's
// Ctrl+Left outside the application mode, plain Left elsewhere.
TEST(PuttyKeys, TheDecoderTakesTheReadingFromTheFeatures) {
  for (const bool putty : {false, true}) {
    machine::posix::TerminalFeatures features;
    features.caps.ctrl_flips_arrows = putty;
    machine::posix::KeyDecoder decoder;
    decoder.Expect(features, machine::posix::KeyDecoder::Clock::time_point{});
    std::vector<machine::posix::TypedKey> keys;
    decoder.Feed("\x1bOD", machine::posix::KeyDecoder::Clock::time_point{}, keys);
    decoder.Flush(keys);
    ASSERT_EQ(keys.size(), 1u) << (putty ? "PuTTY" : "another terminal");
    EXPECT_EQ(keys[0].stroke.key, putty ? kCtrlLeft : kLeft);
  }
}

}  // namespace
