// The terminal's replies to queries, told from keys by table, wherever they
// arrive: during the start-up probe, late among keys, or at the end.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "machine/posix/terminal/terminal_features.h"
#include "machine/posix/terminal/terminal_tokenizer.h"

namespace machine::posix {

enum class ReplyKind : std::uint8_t {
  kNone,                 // no reply: a key, or text
  kPrimaryAttributes,    // CSI ? ... c, the probe's sentinel
  kSecondaryAttributes,  // CSI > type ; version ; option c
  kModeReport,           // CSI ? mode ; value $ y
  kKeyboardFlags,        // CSI ? flags u
  kCursorPosition,       // CSI row ; col R, CSI ? row ; col R
  kTerminalName,         // DCS > | text ST
  kStatusString,         // DCS 1 $ r text ST, DCS 0 $ r ST
  kOther,                // any other report or string, or a broken sequence
};

// What a token is as a reply. A cursor report from row 1 and columns 2 to 8
// has the form of F3 with modifiers: it is a report while one is due (asked
// for and not yet come), and F3 otherwise.
ReplyKind ReplyOf(const TerminalToken& token, bool cursor_report_due);

// One token read while answers are awaited: a reply goes into `features`
// and true is returned (an Esc before it is a key of its own, appended to
// `typed`); false for a token that is no reply.
bool TakeAnswer(const TerminalToken& token, TerminalFeatures& features, std::string& typed);

// Reads answers from fd into `features` until `sentinels` primary-attributes
// answers have come in all or timeout_ms pass; bytes that are no answer
// (keys typed meanwhile) are appended to `typed`. With `byte_wise` it reads
// one byte at a time, so nothing after the last sentinel is taken from the
// terminal.
void ReadReplies(int fd, int timeout_ms, int sentinels, bool byte_wise, TerminalFeatures& features,
                 std::string& typed);

// Reads on from `cut`, the start of a sequence, one byte at a time, until
// it has ended or timeout_ms pass; a reply is dropped, and the bytes the
// shell gets for any key among them are returned (a lone Esc is the Esc key).
std::string ReadCutToItsEnd(int fd, std::string_view cut, int timeout_ms,
                            const TerminalFeatures& features);

// Counts primary-attributes answers in input read in any pieces, such as a
// late answer read as keys.
class SentinelWatch {
 public:
  // The number of answers that ended within `bytes`.
  int Feed(std::string_view bytes);

 private:
  TerminalTokenizer tokenizer_;
};

}  // namespace machine::posix
