/*
 * Turns a key code into the editing action it stands for. The character byte decides first: zero
 * sends the scan code to the table of extended keys, 32 and up is typed save for two prefix bytes,
 * and the rest goes to the table of control codes. A second lookup tells which actions end insert
 * mode. Nothing is stored here, so the caller keeps the mode and carries out the action.
 */
#include "runtime/console/line_keys.h"

namespace tarnwick {
namespace {

namespace scan = machine::scan;

// One case a code, as the key table reads, neighbours with one action included.
// NOLINTBEGIN(bugprone-branch-clone)
LineAction ActionOfControl(std::uint8_t ascii) {
  switch (ascii) {
    case 2: return LineAction::kWordLeft;
    case 3: return LineAction::kBreak;
    case 5: return LineAction::kDeleteToEnd;
    case 6: return LineAction::kWordRight;
    case 7: return LineAction::kBeep;
    case 8: return LineAction::kBackspace;
    case 9: return LineAction::kTab;
    case 10: return LineAction::kNothingInsertOff;
    case 11: return LineAction::kHome;
    case 12: return LineAction::kBeep;
    case 13: return LineAction::kAccept;
    case 14: return LineAction::kEnd;
    case 18: return LineAction::kToggleInsert;
    case 20: return LineAction::kNothing;
    case 21: return LineAction::kErase;
    case 27: return LineAction::kErase;
    case 28: return LineAction::kRight;
    case 29: return LineAction::kLeft;
    case 30: return LineAction::kBeep;
    case 31: return LineAction::kBeep;
    default: return LineAction::kType;  // 1, 4, 15, 16, 17, 19, 22..26: their pictures
  }
}
// NOLINTEND(bugprone-branch-clone)

bool IsAltLetter(std::uint8_t s) {
  // PC scan codes of the three letter rows: 10 + 9 + 7 makes the 26 letters. The gaps between them
  // hold other keys, so one span from 0x10 to 0x32 would take in too much.
  return (s >= 0x10 && s <= 0x19) || (s >= 0x1E && s <= 0x26) || (s >= 0x2C && s <= 0x32);
}

// Called only with a zero character byte, which is why the scan codes of Tab and 2 mean their
// shifted forms here: plain Tab comes with character 9, plain 2 with 50.
LineAction ActionOfExtended(std::uint8_t s) {
  switch (s) {
    case scan::kDel: return LineAction::kDelete;
    case scan::kLeft: return LineAction::kLeft;
    case scan::kRight: return LineAction::kRight;
    case scan::kHome: return LineAction::kHome;
    case scan::kEnd: return LineAction::kEnd;
    case scan::kCtrlLeft: return LineAction::kWordLeft;
    case scan::kCtrlRight: return LineAction::kWordRight;
    case scan::kCtrlEnd: return LineAction::kDeleteToEnd;
    case scan::kIns: return LineAction::kToggleInsert;
    case scan::kUp:
    case scan::kDown:
    case scan::kCtrlHome:
    case scan::kCtrlPgDn:
    case scan::kPgUp:
    case scan::kPgDn:
    case scan::kCtrlPgUp:
    case scan::kTab:     // Shift+Tab
    case scan::kDigit2:  // Ctrl+2
    case scan::kCtrlPrtSc: return LineAction::kBeep;
    default: break;
  }
  if (s >= scan::kF1 && s <= scan::kF10) return LineAction::kNothing;
  if (s == scan::kF11 || s == scan::kF12) return LineAction::kNothing;
  if (IsAltLetter(s)) return LineAction::kBeep;
  if (s >= scan::kAlt1 && s <= scan::kAltEquals) return LineAction::kBeep;
  // The bound is exclusive: kAltF1 + 9 is the last code of this run.
  if (s >= scan::kShiftF1 && s < scan::kAltF1 + 10) return LineAction::kBeep;
  if (s >= scan::kShiftF11 && s <= scan::kAltF12) return LineAction::kBeep;
  return LineAction::kNothing;
}

}  // namespace

LineAction ActionOf(machine::KeyCode key) {
  const std::uint8_t ascii = machine::AsciiOf(key);
  if (ascii == 0) return ActionOfExtended(machine::ScanOf(key));
  // An enhanced keyboard marks its grey keys with 224 (and 240): the first
  // half of an extended key, not a character.
  if (ascii == 224 || ascii == 240) return LineAction::kNothing;
  if (ascii >= 32) return LineAction::kType;
  return ActionOfControl(ascii);
}

bool EndsInsertMode(LineAction action) {
  // kToggleInsert must stay out: ending the mode before the toggle would make Ins turn it on every
  // time. An action added to the enum keeps insert mode unless it is listed.
  switch (action) {
    case LineAction::kAccept:
    case LineAction::kLeft:
    case LineAction::kRight:
    case LineAction::kHome:
    case LineAction::kEnd:
    case LineAction::kWordLeft:
    case LineAction::kWordRight:
    case LineAction::kDeleteToEnd:
    case LineAction::kErase:
    case LineAction::kBreak:
    case LineAction::kNothingInsertOff: return true;
    default: return false;
  }
}

}  // namespace tarnwick
