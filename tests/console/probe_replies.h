// The probe's answers taken out of input that arrives in pieces, as the
// terminal's reads take them: the tokenizer, then each token as an answer
// or as typed bytes; an incomplete sequence stays in `in`.
#pragma once
#include <string>

#include "machine/posix/terminal/terminal_features.h"
#include "machine/posix/terminal/terminal_replies.h"
#include "machine/posix/terminal/terminal_tokenizer.h"

namespace testing_support {

inline void TakeProbeReplies(std::string& in, machine::posix::TerminalFeatures& f,
                             std::string& typed) {
  machine::posix::TerminalTokenizer tokenizer;
  tokenizer.Feed(in, [&](const machine::posix::TerminalToken& t) {
    if (!machine::posix::TakeAnswer(t, f, typed)) typed.append(t.bytes);
  });
  in = tokenizer.TakePending();
}

}  // namespace testing_support
