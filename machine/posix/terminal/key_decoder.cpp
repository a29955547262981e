#include "machine/posix/terminal/key_decoder.h"

#include <algorithm>

#include "machine/posix/terminal/terminal_replies.h"

namespace machine::posix {

void KeyDecoder::Expect(const TerminalFeatures& f, Clock::time_point now) {
  sentinels_due_ = std::max(0, f.sentinels_asked - f.sentinels);
  // Answers come in the order asked: the first round's sentinel ends the
  // wait for its cursor report.
  cursor_report_due_ = f.sentinels_asked > 0 && !f.answered && f.cursor_row == 0;
  answers_due_until_ = now + std::chrono::milliseconds(kLateAnswersMs);
  modes_.kitty = f.kitty_keyboard;
  modes_.keypad_transmit = !f.keypad_on.empty();
  modes_.ctrl_flips_arrows = f.caps.ctrl_flips_arrows;
}

void KeyDecoder::Take(const TerminalToken& t, std::vector<TypedKey>& out) {
  const ReplyKind reply = ReplyOf(t, cursor_report_due_);
  if (reply == ReplyKind::kNone) {
    TypedKey key;
    if (KeyForToken(t, key.stroke, modes_, &key.shell_bytes)) out.push_back(std::move(key));
    return;
  }
  if (t.escaped && t.kind != TerminalToken::Kind::kNoise) {
    // An Esc before a reply is a key of its own.
    TerminalToken esc;
    esc.kind = TerminalToken::Kind::kEsc;
    esc.bytes = "\x1b";
    TypedKey key;
    if (KeyForToken(esc, key.stroke, modes_, &key.shell_bytes)) out.push_back(std::move(key));
  }
  if (reply == ReplyKind::kPrimaryAttributes) {
    if (sentinels_due_ > 0) --sentinels_due_;
    cursor_report_due_ = false;
  } else if (reply == ReplyKind::kCursorPosition) {
    cursor_report_due_ = false;
  }
}

void KeyDecoder::Feed(std::string_view bytes, Clock::time_point now, std::vector<TypedKey>& out) {
  if (bytes.empty()) return;
  last_byte_ = now;
  tokenizer_.Feed(bytes, [&](const TerminalToken& t) { Take(t, out); });
}

bool KeyDecoder::AnswersDue(Clock::time_point now) const {
  return sentinels_due_ > 0 && now < answers_due_until_;
}

int KeyDecoder::TimeoutMs(Clock::time_point now) const {
  const TerminalTokenizer::Pending waiting = tokenizer_.waiting();
  if (waiting == TerminalTokenizer::Pending::kNothing) return -1;
  const bool short_wait =
      waiting == TerminalTokenizer::Pending::kEsc && !modes_.kitty && !AnswersDue(now);
  const auto due =
      last_byte_ + std::chrono::milliseconds(short_wait ? kEscTimeoutMs : kCutSequenceMs);
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - now).count();
  return static_cast<int>(std::max<long long>(0, left));
}

void KeyDecoder::Expire(Clock::time_point now, std::vector<TypedKey>& out) {
  if (TimeoutMs(now) == 0) Flush(out);
}

void KeyDecoder::Flush(std::vector<TypedKey>& out) {
  tokenizer_.Flush([&](const TerminalToken& t) { Take(t, out); });
}

std::string ShellBytesOf(std::string_view input, const TerminalFeatures& features) {
  KeyDecoder decoder;
  decoder.Expect(features, KeyDecoder::Clock::time_point{});
  std::vector<TypedKey> keys;
  decoder.Feed(input, KeyDecoder::Clock::time_point{}, keys);
  decoder.Flush(keys);
  std::string bytes;
  for (const TypedKey& key : keys) bytes += key.shell_bytes;
  return bytes;
}

}  // namespace machine::posix
