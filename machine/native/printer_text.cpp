/*
 * Converts code page 437 bytes to UTF-8 one at a time, passing five layout controls through and
 * turning every other code into its character.
 */
#include "machine/native/printer_text.h"

#include <cstdint>

#include "machine/pc/cp437.h"

namespace machine {
namespace {

bool KeptAsControl(std::uint8_t code) {
  return code == '\b' || code == '\t' || code == '\n' || code == '\f' || code == '\r';
}

}  // namespace

std::string PrinterTextFromCp437(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (char c : bytes) {
    // Plain char may be signed; the cast keeps codes from 0x80 up in the range 128 to 255.
    const auto code = static_cast<std::uint8_t>(c);
    if (KeptAsControl(code)) {
      text += c;
    } else {
      AppendUtf8(Cp437ToUnicode(code), text);
    }
  }
  return text;
}

}  // namespace machine
