// Bytes of the PC character set as the text a print system takes.
#pragma once
#include <string>
#include <string_view>

namespace machine {

// UTF-8: each code as its glyph, but for the control codes that keep their
// meaning on paper (backspace, tab, line feed, form feed, carriage return).
std::string PrinterTextFromCp437(std::string_view bytes);

}  // namespace machine
