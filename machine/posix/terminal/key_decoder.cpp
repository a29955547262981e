/*
 * Turns input bytes into keys, each with the bytes a shell would get, and drops query replies.
 * Feed sends bytes through the tokenizer to Take, which sorts each token into key or reply. When a
 * wait runs out, Expire gives the pending start out as keys but may remember it in timed_out_;
 * later bytes then gather in held_ until ResolveHeld can tell a reply's rest from new keys. Expect
 * comes first, as it sets the modes and due answers these choices read.
 */
#include "machine/posix/terminal/key_decoder.h"

#include <algorithm>

#include "machine/posix/terminal/terminal_replies.h"

namespace machine::posix {

void KeyDecoder::Expect(const TerminalFeatures& f, Clock::time_point now) {
  // With 2 asked and 1 heard, 1 is due; more heard than asked gives 0, not a negative count.
  sentinels_due_ = std::max(0, f.sentinels_asked - f.sentinels);
  // Answers come in the order asked: the first round's sentinel ends the
  // wait for its cursor report.
  cursor_report_due_ = f.sentinels_asked > 0 && !f.answered && f.cursor_row == 0;
  answers_due_until_ = now + std::chrono::milliseconds(kLateAnswersMs);
  modes_.kitty = f.kitty_keyboard;
  modes_.keypad_transmit = !f.keypad_on.empty();
  modes_.ctrl_flips_arrows = f.caps.ctrl_flips_arrows;
  modes_.st_editing_keys = modes_.keypad_transmit && f.kind == TerminalKind::kSt;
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
  NoteReply(reply);
}

void KeyDecoder::NoteReply(ReplyKind reply) {
  if (reply == ReplyKind::kPrimaryAttributes) {
    if (sentinels_due_ > 0) --sentinels_due_;
    cursor_report_due_ = false;
  } else if (reply == ReplyKind::kCursorPosition) {
    cursor_report_due_ = false;
  }
}

void KeyDecoder::Feed(std::string_view bytes, Clock::time_point now, std::vector<TypedKey>& out) {
  if (bytes.empty()) return;
  // Held bytes keep the start alive past its time, since they can only be judged together with it.
  if (!timed_out_.empty() && held_.empty() && now >= timed_out_until_) timed_out_.clear();
  last_byte_ = now;
  if (timed_out_.empty()) {
    tokenizer_.Feed(bytes, [&](const TerminalToken& t) { Take(t, out); });
    return;
  }
  held_.append(bytes);
  ResolveHeld(false, out);
}

// Callers make sure held_ is not empty: its first byte decides how the rest is read.
void KeyDecoder::ResolveHeld(bool at_end, std::vector<TypedKey>& out) {
  const std::string joined = timed_out_ + held_;
  TerminalToken t;
  // An Esc first begins a token of its own: no reply's rest.
  const std::size_t used = held_[0] == '\x1b' ? 1 : NextToken(joined, at_end, t);
  // Still undecided: both strings stay as they are for the next Feed or Expire.
  if (used == 0) return;
  // The token must reach into the held bytes: after a 2-byte start, used has to be at least 3.
  const bool rest_of_reply = held_[0] != '\x1b' && used > timed_out_.size() &&
                             ReplyOf(t, cursor_report_due_) != ReplyKind::kNone;
  const std::string held = std::move(held_);
  held_.clear();
  timed_out_.clear();
  bool first = rest_of_reply;
  const auto take = [&](const TerminalToken& token) {
    if (first) {
      first = false;  // the reply, its start already taken as keys
      NoteReply(ReplyOf(token, cursor_report_due_));
      return;
    }
    Take(token, out);
  };
  tokenizer_.Feed(rest_of_reply ? std::string_view(joined) : std::string_view(held), take);
  if (at_end) tokenizer_.Flush(take);
}

bool KeyDecoder::AnswersDue(Clock::time_point now) const {
  return sentinels_due_ > 0 && now < answers_due_until_;
}

int KeyDecoder::TimeoutMs(Clock::time_point now) const {
  if (!timed_out_.empty()) {
    const auto due =
        held_.empty() ? timed_out_until_ : last_byte_ + std::chrono::milliseconds(kCutSequenceMs);
    // Rounded up, so 0.4 ms left gives 1 and Expire, which acts only at 0, does not come early.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - now).count();
    return static_cast<int>(std::max<long long>(0, left));
  }
  const TerminalTokenizer::Pending waiting = tokenizer_.waiting();
  if (waiting == TerminalTokenizer::Pending::kNothing) return -1;
  // Judged anew at each call: without kitty, an Esc that came 200 ms before answers_due_until_
  // begins with the long wait, but is due at once when that time passes, being older than 150 ms.
  const bool short_wait =
      waiting == TerminalTokenizer::Pending::kEsc && !modes_.kitty && !AnswersDue(now);
  const auto due =
      last_byte_ + std::chrono::milliseconds(short_wait ? kEscTimeoutMs : kCutSequenceMs);
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - now).count();
  return static_cast<int>(std::max<long long>(0, left));
}

void KeyDecoder::Expire(Clock::time_point now, std::vector<TypedKey>& out) {
  if (TimeoutMs(now) != 0) return;
  if (!timed_out_.empty()) {
    if (held_.empty()) {
      timed_out_.clear();
    } else {
      ResolveHeld(true, out);
    }
    return;
  }
  // Both are read before Flush, which empties what they look at; timed_out_ is set after it, as
  // Flush clears that too.
  const bool start_of_sequence = tokenizer_.waiting() == TerminalTokenizer::Pending::kEsc;
  const std::string start(tokenizer_.held());
  Flush(out);
  if (start_of_sequence) {
    timed_out_ = start;
    timed_out_until_ = now + std::chrono::milliseconds(kCutSequenceMs);
  }
}

std::string KeyDecoder::TakeCut() {
  // With bytes held, the start goes along although its keys were given, so a cut reply can be read
  // on whole.
  std::string cut = held_.empty() ? tokenizer_.TakePending() : timed_out_ + held_;
  held_.clear();
  timed_out_.clear();
  return cut;
}

void KeyDecoder::Flush(std::vector<TypedKey>& out) {
  // Must come before the clear: ResolveHeld needs the start to recognise a reply.
  if (!held_.empty()) ResolveHeld(true, out);
  timed_out_.clear();
  tokenizer_.Flush([&](const TerminalToken& t) { Take(t, out); });
}

std::string ShellBytesOf(std::string_view input, const TerminalFeatures& features) {
  KeyDecoder decoder;
  // A fixed time will do, as Flush ends every wait here.
  decoder.Expect(features, KeyDecoder::Clock::time_point{});
  std::vector<TypedKey> keys;
  decoder.Feed(input, KeyDecoder::Clock::time_point{}, keys);
  decoder.Flush(keys);
  std::string bytes;
  for (const TypedKey& key : keys) bytes += key.shell_bytes;
  return bytes;
}

}  // namespace machine::posix
