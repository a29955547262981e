#include "runtime/frame/keyboard_events.h"

#include <atomic>

#include "machine/machine.h"
#include "runtime/frame/end_request.h"
#include "runtime/frame/printer_echo.h"

namespace tarnwick {
namespace {

// Left by the hook, taken by the main flow: one byte each, no lock.
std::atomic<bool> EventPending{false};
std::atomic<bool> BreakRequest{false};
std::atomic<bool> PauseRequest{false};
std::atomic<bool> EchoRequest{false};
// The hook's view of the pause, flipped by the main flow as it takes a
// pause request.
std::atomic<bool> HookPaused{false};
// The hook's own: the prefix code seen last (E0h or E1h), for the next code.
std::uint8_t ExtendedMark = 0;
// Ctrl+C's meaning, set by the main flow.
std::atomic<int> CtrlCReaders{0};
std::atomic<bool> Ending{false};

// The main flow's own.
bool Paused = false;
bool BreakPending = false;
bool PrinterEcho = false;
bool Polling = false;
bool HookInstalled = false;

// A paused program sleeps until a key, a break or a request to end comes.
constexpr int kPauseWaitMs = -1;

// BIOS shift-state bits the hook keeps besides the shift keys.
constexpr std::uint8_t kNumLockState = 0x20;
constexpr std::uint8_t kCapsLockState = 0x40;
constexpr std::uint8_t kExtendedState = 0x80;  // the hook's own mark

constexpr machine::KeyCode kCtrlC = machine::MakeKey(0x2E, 3);

bool Swallow() {
  EventPending.store(true);
  return true;
}

// While paused, a key ends the pause unless it is a lock or a shift key.
bool PausedKey(std::uint8_t code) {
  switch (code) {
    case machine::port::kInsert:
    case machine::port::kCapsLock:
    case machine::port::kNumLock:
    case machine::port::kScrollLock:
    case machine::port::kAlt: return Swallow();
    case machine::port::kCtrl:
    case machine::port::kLeftShift:
    case machine::port::kRightShift: return false;
    default: PauseRequest.store(true); return Swallow();
  }
}

class KeyboardHook final : public machine::KeyHook {
 public:
  bool OnKey(const machine::KeyStroke& stroke) override {
    machine::KeyStroke key = stroke;
    if (key.buffered && key.key == kCtrlC && CtrlCReaders.load() == 0 && !Ending.load()) {
      key = machine::SpecialStroke(machine::SpecialKey::kBreak, key.shift);
    }
    if (key.prefix != 0) KeyboardHookCode(key.prefix, key.shift);
    return KeyboardHookCode(key.code, key.shift);
  }
};

KeyboardHook Hook;

void TogglePrinterEcho() {
  PrinterEcho = !PrinterEcho;
  if (!PrinterEcho) SubmitPrinterJob();
}

}  // namespace

bool KeyboardHookCode(std::uint8_t code, std::uint8_t shift_state) {
  namespace shift = machine::shift;
  namespace port = machine::port;
  const bool paused = HookPaused.load();
  if (code == port::kExtended || code == port::kPausePrefix) {
    ExtendedMark = code;
    return paused ? PausedKey(code) : false;
  }
  std::uint8_t state = shift_state & (shift::kCtrl | shift::kAlt | kNumLockState | kCapsLockState);
  if (shift_state & shift::kShift) state |= shift::kShift;
  if (ExtendedMark != 0) state |= kExtendedState;
  ExtendedMark = 0;
  const bool ctrl = state & shift::kCtrl;
  const bool alt = state & shift::kAlt;
  if (ctrl && code == port::kPrtSc) {
    EchoRequest.store(true);
    EventPending.store(true);
  }
  if (paused && (code & port::kRelease)) code &= static_cast<std::uint8_t>(~port::kRelease);
  if (ctrl && code == port::kNumLock) {
    if (!alt && !paused) PauseRequest.store(true);
    return Swallow();
  }
  if (ctrl && code == port::kScrollLock) {
    // Ctrl+Alt+ScrollLock would go to a network program; there is none.
    if (!alt) (paused ? PauseRequest : BreakRequest).store(true);
    return Swallow();
  }
  return paused ? PausedKey(code) : false;
}

KeyboardEventFlags KeyboardEventState() {
  return KeyboardEventFlags{
      EventPending.load(), BreakRequest.load(), PauseRequest.load(), EchoRequest.load(), Paused,
      BreakPending,        PrinterEcho};
}

void StartKeyboardEvents() {
  EventPending = BreakRequest = PauseRequest = EchoRequest = HookPaused = false;
  ExtendedMark = 0;
  Ending = false;
  CtrlCReaders = 0;
  Paused = BreakPending = PrinterEcho = HookInstalled = false;
  Polling = true;
}

void StopKeyboardEvents() {
  Polling = false;
  if (!HookInstalled) return;
  HookInstalled = false;
  machine::Keyboard* keyboard = machine::Current().keyboard;
  if (keyboard && keyboard->hook() == &Hook) keyboard->SetHook(nullptr);
}

void PollKeyboardEvents() {
  if (!Polling) return;
  if (!HookInstalled) [[unlikely]] {
    HookInstalled = true;
    if (machine::Keyboard* keyboard = machine::Current().keyboard) keyboard->SetHook(&Hook);
  }
  for (;;) {
    if (EventPending.exchange(false)) {
      if (EchoRequest.exchange(false)) {
        EventPending.store(true);
        TogglePrinterEcho();
        continue;
      }
      if (PauseRequest.exchange(false)) {
        EventPending.store(true);
        Paused = !Paused;
        HookPaused.store(Paused);
        continue;
      }
      if (BreakRequest.exchange(false)) {
        EventPending.store(true);
        BreakPending = true;
        Paused = false;
        HookPaused.store(false);
        return;
      }
    }
    if (!Paused) return;
    CheckEndRequest();  // a request to end is not held by the pause
    // Held: sleep on the keyboard until a key may have come. The tone
    // clock sounds the queued tones meanwhile.
    machine::Keyboard* keyboard = machine::Current().keyboard;
    if (!keyboard || keyboard->NoMoreKeys()) {
      Paused = false;  // no key can ever end the pause
      HookPaused.store(false);
      return;
    }
    keyboard->Wait(kPauseWaitMs);
    keyboard->Poll();
  }
}

bool TakeBreakPending() {
  if (!BreakPending) return false;
  BreakPending = false;
  return true;
}

bool PrinterEchoOn() { return PrinterEcho; }

void MarkProgramEnding() { Ending.store(true); }

CtrlCAsKey::CtrlCAsKey() { CtrlCReaders.fetch_add(1); }
CtrlCAsKey::~CtrlCAsKey() { CtrlCReaders.fetch_sub(1); }

}  // namespace tarnwick
