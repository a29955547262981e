// The text a print job carries for bytes of the PC character set.
#include "machine/native/printer_text.h"

#include <gtest/gtest.h>

namespace {

TEST(PrinterText, GlyphsAsUtf8AndPaperControlsKept) {
  const struct {
    const char* name;
    // A case with a zero byte must give its length, since a view made from a bare literal ends at
    // the first zero; 00h is expected back as a space.
    std::string_view bytes;
    std::string_view text;
  } cases[] = {
      {"ASCII", "Snow 2", "Snow 2"},
      {"line and page controls", "a\r\nb\tc\f\b", "a\r\nb\tc\f\b"},
      {"other controls as their glyphs", std::string_view("\x01\x07\x1b\x00", 4),
       "\u263A\u2022\u2190 "},
      {"box drawing and letters", "\xC9\xCD\xBB\x81\xE1", "\u2554\u2550\u2557\u00FC\u00DF"},
      {"DEL and FFh", "\x7F\xFF", "\u2302\u00A0"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    // EXPECT, not ASSERT, so one mismatch doesn't keep later cases from running.
    EXPECT_EQ(machine::PrinterTextFromCp437(c.bytes), c.text) << c.name;
  }
}

}  // namespace
