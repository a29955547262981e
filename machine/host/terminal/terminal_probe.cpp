#include "machine/host/terminal/terminal_probe.h"

#include <string>

#include "machine/host/terminal/terminal_replies.h"
#include "machine/host/terminal/terminal_tokenizer.h"

namespace machine::host {

std::string_view FirstQueries(std::string_view term) {
  return KindFromTerm(term) == TerminalKind::kLinuxConsole ? kLinuxConsoleQueries : kProbeQueries;
}

void ResolveFeatures(TerminalFeatures& f, std::string_view term, const char* colorterm,
                     const char* no_color) {
  f.kind =
      IdentifyTerminal(TerminalIdentity{f.version, f.da2_type, f.da2_version, f.da2_option}, term);
  f.caps = CapabilitiesOf(f.kind);
  f.truecolor = UseDirectColour(f.kind, colorterm, no_color, term);
}

void TakeProbeReplies(std::string& in, TerminalFeatures& f, std::string& typed) {
  TerminalTokenizer tokenizer;
  tokenizer.Feed(in, [&](const TerminalToken& t) {
    if (!TakeAnswer(t, f, typed)) typed.append(t.bytes);
  });
  in = tokenizer.TakePending();
}

}  // namespace machine::host
