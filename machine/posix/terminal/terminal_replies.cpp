#include "machine/posix/terminal/terminal_replies.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>

#include "machine/posix/terminal/terminal_keys.h"

namespace machine::posix {
namespace {

using Kind = TerminalToken::Kind;

// A reply's form: a control sequence by its private marker, intermediates
// and final byte, or a string by its kind and how its text begins.
struct ReplyForm {
  Kind kind;
  char lead;  // CSI: the private marker, 0 for none; string: 'P', ']' or '_'
  std::string_view intermediates;
  char final;
  std::string_view body_start;
  ReplyKind reply;
};

constexpr ReplyForm kReplyForms[] = {
    {Kind::kCsi, '?', "", 'c', "", ReplyKind::kPrimaryAttributes},
    {Kind::kCsi, '>', "", 'c', "", ReplyKind::kSecondaryAttributes},
    {Kind::kCsi, '?', "$", 'y', "", ReplyKind::kModeReport},
    {Kind::kCsi, '?', "", 'u', "", ReplyKind::kKeyboardFlags},
    {Kind::kCsi, '?', "", 'R', "", ReplyKind::kCursorPosition},
    {Kind::kCsi, 0, "", 'R', "", ReplyKind::kCursorPosition},
    {Kind::kString, 'P', "", 0, ">|", ReplyKind::kTerminalName},
    {Kind::kString, 'P', "", 0, "1$r", ReplyKind::kStatusString},
    {Kind::kString, 'P', "", 0, "0$r", ReplyKind::kStatusString},
};

// The private marker a report's parameters begin with, 0 for none.
char MarkerOf(std::string_view params) {
  if (params.empty() || params[0] < 0x3C || params[0] > 0x3F) return 0;
  return params[0];
}

// "1;m" with a modifier parameter m from 2: xterm's F3 with modifiers.
bool IsModifiedF3(std::string_view params) {
  if (params.size() < 3 || params.substr(0, 2) != "1;") return false;
  const std::string_view m = params.substr(2);
  if (m.size() > 3 || !std::all_of(m.begin(), m.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  return std::atoi(std::string(m).c_str()) >= 2;
}

bool Matches(const ReplyForm& f, const TerminalToken& t) {
  if (f.kind != t.kind) return false;
  if (t.kind == Kind::kString)
    return f.lead == t.final && t.body.substr(0, f.body_start.size()) == f.body_start;
  return f.lead == MarkerOf(t.params) && f.intermediates == t.intermediates && f.final == t.final;
}

int FieldAt(std::string_view params, int index) {
  std::size_t at = 0;
  for (int i = 0; i < index; ++i) {
    at = params.find(';', at);
    if (at == std::string_view::npos) return -1;
    ++at;
  }
  return std::atoi(std::string(params.substr(at)).c_str());
}

// What the probe takes from a reply.
void TakeReply(const TerminalToken& t, ReplyKind kind, TerminalFeatures& f) {
  const std::string_view p = t.params;
  switch (kind) {
    case ReplyKind::kPrimaryAttributes:
      if (f.sentinels == 0) f.da1 = std::string(p);
      ++f.sentinels;
      f.answered = true;
      break;
    case ReplyKind::kSecondaryAttributes:
      f.da2_type = FieldAt(p.substr(1), 0);
      f.da2_version = FieldAt(p.substr(1), 1);
      f.da2_option = FieldAt(p.substr(1), 2);
      break;
    case ReplyKind::kModeReport:
      if (p.substr(0, 6) == "?2026;") {
        const int ps = FieldAt(p.substr(1), 1);
        f.synchronized_output = ps == 1 || ps == 2;
      }
      break;
    case ReplyKind::kKeyboardFlags:
      f.kitty_keyboard = true;
      f.kitty_flags = FieldAt(p.substr(1), 0);
      break;
    case ReplyKind::kCursorPosition:
      if (MarkerOf(p) == 0 && f.cursor_row == 0 && !f.answered && p.find(';') != p.npos) {
        f.cursor_row = FieldAt(p, 0);
        f.cursor_col = FieldAt(p, 1);
      }
      break;
    case ReplyKind::kTerminalName: f.version = std::string(t.body.substr(2)); break;
    case ReplyKind::kStatusString:
      // The cursor style's answer: "1$r" style " q".
      if (t.body.substr(0, 3) == "1$r" && t.body.size() >= 5 &&
          t.body.substr(t.body.size() - 2) == " q") {
        f.cursor_style = std::atoi(std::string(t.body.substr(3)).c_str());
      }
      break;
    case ReplyKind::kNone:
    case ReplyKind::kOther: break;
  }
}

// Feeds what the terminal sends, at most `chunk` bytes a read, until `more`
// says enough, `deadline` passes or the terminal has nothing more to give.
template <typename More, typename Take>
void ReadWhile(int fd, std::chrono::steady_clock::time_point deadline, std::size_t chunk, More more,
               TerminalTokenizer& tokenizer, Take& take) {
  while (more()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) break;
    pollfd p{fd, POLLIN, 0};
    const int r = ::poll(&p, 1, static_cast<int>(left));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    char buf[256];
    const ssize_t n = ::read(fd, buf, std::min(chunk, sizeof buf));
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;
    tokenizer.Feed(std::string_view(buf, static_cast<std::size_t>(n)), take);
  }
}

}  // namespace

ReplyKind ReplyOf(const TerminalToken& t, bool cursor_report_due) {
  if (t.kind == Kind::kNoise) return ReplyKind::kOther;
  if (t.kind != Kind::kCsi && t.kind != Kind::kString) return ReplyKind::kNone;
  for (const ReplyForm& f : kReplyForms) {
    if (!Matches(f, t)) continue;
    if (f.reply == ReplyKind::kCursorPosition && f.lead == 0 &&
        (t.params.empty() || (!cursor_report_due && IsModifiedF3(t.params)))) {
      return ReplyKind::kNone;
    }
    return f.reply;
  }
  // Strings, private reports and sequences with intermediates are never keys.
  if (t.kind == Kind::kString || MarkerOf(t.params) != 0 || !t.intermediates.empty())
    return ReplyKind::kOther;
  return ReplyKind::kNone;
}

bool TakeAnswer(const TerminalToken& t, TerminalFeatures& f, std::string& typed) {
  const ReplyKind kind = ReplyOf(t, f.cursor_row == 0 && !f.answered);
  if (kind == ReplyKind::kNone) return false;
  if (t.escaped && t.kind != Kind::kNoise) typed += '\x1b';
  TakeReply(t, kind, f);
  return true;
}

void ReadReplies(int fd, int timeout_ms, int sentinels, bool byte_wise, TerminalFeatures& features,
                 std::string& typed) {
  using Clock = std::chrono::steady_clock;
  features.sentinels_asked = std::max(features.sentinels_asked, sentinels);
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  TerminalTokenizer tokenizer;
  // At the end the keys go straight to the shell: as the shell gets them.
  const KeyModes modes{features.kitty_keyboard, false};
  const auto take = [&](const TerminalToken& t) {
    if (TakeAnswer(t, features, typed)) return;
    if (!byte_wise) {
      typed.append(t.bytes);
      return;
    }
    KeyStroke stroke;
    std::string bytes;
    if (KeyForToken(t, stroke, modes, &bytes)) typed += bytes;
  };
  ReadWhile(
      fd, deadline, byte_wise ? 1 : 256, [&] { return features.sentinels < sentinels; }, tokenizer,
      take);
  // What is left unfinished: for the key reader to go on with; at the end a
  // lone Esc is the Esc key and the rest of a reply is dropped.
  if (!byte_wise) {
    typed += tokenizer.TakePending();
  } else if (tokenizer.waiting() == TerminalTokenizer::Pending::kEsc) {
    tokenizer.Flush(take);
  }
}

std::string ReadCutToItsEnd(int fd, std::string_view cut, int timeout_ms,
                            const TerminalFeatures& features) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  const KeyModes modes{features.kitty_keyboard, false};
  std::string keys;
  const auto take = [&](const TerminalToken& t) {
    // A key's bytes come together: cut there, F3's form is a cursor report.
    if (ReplyOf(t, true) != ReplyKind::kNone) return;
    KeyStroke stroke;
    std::string bytes;
    if (KeyForToken(t, stroke, modes, &bytes)) keys += bytes;
  };
  TerminalTokenizer tokenizer;
  tokenizer.Feed(cut, take);
  ReadWhile(
      fd, deadline, 1, [&] { return tokenizer.pending(); }, tokenizer, take);
  if (tokenizer.waiting() == TerminalTokenizer::Pending::kEsc) tokenizer.Flush(take);
  return keys;
}

int SentinelWatch::Feed(std::string_view bytes) {
  int ended = 0;
  tokenizer_.Feed(bytes, [&](const TerminalToken& t) {
    if (ReplyOf(t, false) == ReplyKind::kPrimaryAttributes) ++ended;
  });
  return ended;
}

}  // namespace machine::posix
