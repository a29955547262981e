// The terminal's input as the user's keys: one reader for keys and replies
// alike, fed bytes whenever they arrive. Replies to queries (asked or not,
// whole, cut or late) are dropped wherever they come and never become keys;
// every key comes with the bytes the shell would get for it. An Esc, or a
// sequence cut short, waits for its rest as long as TimeoutMs says; then
// Expire takes it as what it can be.
#pragma once
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "machine/keyboard.h"
#include "machine/posix/terminal/terminal_features.h"
#include "machine/posix/terminal/terminal_keys.h"
#include "machine/posix/terminal/terminal_replies.h"
#include "machine/posix/terminal/terminal_tokenizer.h"

namespace machine::posix {

struct TypedKey {
  KeyStroke stroke;
  std::string shell_bytes;  // what the terminal sends for it in its usual modes; empty: unknown
};

class KeyDecoder {
 public:
  using Clock = std::chrono::steady_clock;
  // How long an Esc waits for the rest of a sequence before it is the Esc
  // key: long enough for an arrow's bytes split over a slow link.
  static constexpr int kEscTimeoutMs = 150;
  // Under kitty's protocol the Esc key is a sequence of its own: a lone Esc
  // byte is a sequence cut short. The same wait for a sequence that has
  // begun its parameters or text, and for an Esc while the probe's answers
  // are still due.
  static constexpr int kCutSequenceMs = 1000;
  // How long after the probe its missing answers are still looked for.
  static constexpr int kLateAnswersMs = 3000;

  // What the probe asked and heard: answers still due, whether the kitty
  // protocol is on.
  void Expect(const TerminalFeatures& features, Clock::time_point now);
  // Decodes bytes; every complete key is appended to `out`. An incomplete
  // sequence at the end is kept for the next call.
  void Feed(std::string_view bytes, Clock::time_point now, std::vector<TypedKey>& out);
  // Milliseconds until what is pending is taken as it is; -1 when nothing
  // is pending.
  int TimeoutMs(Clock::time_point now) const;
  // Once TimeoutMs has come to 0: what is pending as the keys it can be.
  void Expire(Clock::time_point now, std::vector<TypedKey>& out);
  // No more bytes will come: what is pending as the keys it can be (Esc;
  // Esc and a key as Alt with that key); a cut reply is dropped.
  void Flush(std::vector<TypedKey>& out);
  bool pending() const { return tokenizer_.pending() || !held_.empty(); }
  // The bytes of what is pending, to be read on elsewhere; the decoder
  // starts afresh.
  std::string TakeCut();

 private:
  friend struct KeyDecoderTestAccess;  // tests set the modes a program would have set
  void Take(const TerminalToken& token, std::vector<TypedKey>& out);
  void NoteReply(ReplyKind reply);
  // Decides whether the bytes held after a timed-out start are a reply's
  // rest (dropped) or keys; with `at_end` no more will come for it.
  void ResolveHeld(bool at_end, std::vector<TypedKey>& out);
  bool AnswersDue(Clock::time_point now) const;

  TerminalTokenizer tokenizer_;
  KeyModes modes_;
  Clock::time_point last_byte_{};
  Clock::time_point answers_due_until_{};
  int sentinels_due_ = 0;
  bool cursor_report_due_ = false;
  // The start of a sequence that timed out as keys (Esc, Alt+[, ...): for
  // kCutSequenceMs after, what follows it is held while it may still be the
  // rest of a reply cut there. The keys the start gave stay given: a lone
  // Esc and later text cannot be told from a cut reply, only what follows.
  std::string timed_out_;
  std::string held_;
  Clock::time_point timed_out_until_{};
};

// Input that was read but never decoded (keys typed while the probe ran) as
// the bytes the shell gets for its keys; replies and cut sequences dropped.
std::string ShellBytesOf(std::string_view input, const TerminalFeatures& features);

}  // namespace machine::posix
