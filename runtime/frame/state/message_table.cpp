#include "runtime/frame/state/message_table.h"

#include <array>

namespace tarnwick {
namespace {

struct MessageRow {
  MessageNumber number;
  std::string_view text;
};

constexpr MessageNumber kEndOfTable = 0xFFFF;

constexpr std::array kMessageTable{
    MessageRow{0x1005, "Illegal function call"},
    MessageRow{0x1006, "Overflow"},
    MessageRow{0x1007, "Out of memory"},
    MessageRow{0x100B, "Division by zero"},
    MessageRow{0x1018, "Device timeout"},
    MessageRow{0x1019, "Device fault"},
    MessageRow{0x101B, "Out of paper"},
    MessageRow{0x1035, "File not found"},
    MessageRow{0x1039, "Device I/O error"},
    MessageRow{0x103D, "Disk full"},
    MessageRow{0x103E, "Input past end of file"},
    MessageRow{0x103F, "Bad record number"},
    MessageRow{0x1043, "Too many files"},
    MessageRow{0x1044, "Device unavailable"},
    MessageRow{0x1046, "Permission denied"},
    MessageRow{0x1047, "Disk not ready"},
    MessageRow{0x1048, "Disk-media error"},
    MessageRow{0x1049, "Advanced feature unavailable"},
    MessageRow{0x104B, "Path/File access error"},
    MessageRow{0x104C, "Path not found"},
    MessageRow{0x10FF, "Unprintable error"},
    MessageRow{0x8000, "Redo from start"},
    MessageRow{0x8007, "Hit any key to return to system"},
    MessageRow{0x8008, " in "},
    MessageRow{0x8009, " of "},
    MessageRow{0x800A, "line "},
    MessageRow{0x800B, "module "},
    MessageRow{0x800C, " at address "},
    MessageRow{0x800D, "*Break*"},
    MessageRow{0x9400, "No line number in "},
    MessageRow{0x9800, "Requires DOS 2.10 or later"},
    MessageRow{0x9803, "DOS memory-arena error"},
    MessageRow{kEndOfTable, ""},
};

}  // namespace

std::optional<std::string_view> LookUpMessage(MessageNumber number) {
  for (const MessageRow& row : kMessageTable) {
    if (row.number == kEndOfTable) break;
    if (row.number == number) return row.text;
  }
  return std::nullopt;
}

std::string_view MessageText(MessageNumber number) {
  if (auto text = LookUpMessage(number)) return *text;
  return *LookUpMessage(kUnprintableError);
}

std::string_view RunTimeErrorText(std::uint16_t n) {
  return n <= 0xFF ? MessageText(MessageNumber(kRunTimeErrorBase + n))
                   : MessageText(kUnprintableError);
}

}  // namespace tarnwick
