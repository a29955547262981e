// The PC character set (code page 437) and Unicode.
#pragma once
#include <cstdint>
#include <string>

namespace machine {

// The glyph that shows a CP437 code on a terminal.
char16_t Cp437ToUnicode(std::uint8_t code);
void AppendUtf8(char16_t u, std::string& out);
// The CP437 code whose glyph is u, or -1 when there is none.
int UnicodeToCp437(char32_t u);

}  // namespace machine
