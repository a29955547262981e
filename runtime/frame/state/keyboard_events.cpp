#include "runtime/frame/state/keyboard_events.h"

#include <atomic>

#include "machine/machine.h"
#include "runtime/frame/state/end_request.h"
#include "runtime/frame/state/printer_echo.h"
#include "runtime/frame/state/program_state.h"

namespace tarnwick {
namespace {

// Left by the hook, taken by the main flow: one byte each, no lock.
std::atomic<bool> g_event_pending{false};
std::atomic<bool> g_break_request{false};
std::atomic<bool> g_pause_request{false};
std::atomic<bool> g_echo_request{false};
// The pause as the hook's requests leave it: the hook flips it with each
// pause request, before the main flow takes it, so the next key in the same
// delivery already meets the pause it asked for; the main flow follows it.
std::atomic<bool> g_hook_paused{false};
// Printer echo as the hook's requests leave it, flipped by the hook with each
// echo request; the main flow follows it, so two requests taken together
// leave echo as it was.
std::atomic<bool> g_hook_echo{false};
// The hook's own: the prefix code seen last (E0h or E1h), for the next code,
// and whether the stroke being looked at starts or ends the pause.
std::uint8_t g_extended_mark = 0;
bool g_stroke_toggles_pause = false;
// The readers that take Ctrl+C as a key (CtrlCAsKey), counted by the main flow.
std::atomic<int> g_ctrl_c_readers{0};

// The main flow's own.
bool g_paused = false;
bool g_break_pending = false;
bool g_printer_echo = false;
bool g_polling = false;
bool g_hook_installed = false;

// A paused program sleeps until a key, a break or a request to end comes.
constexpr int kPauseWaitMs = -1;

// BIOS shift-state bits the hook keeps besides the shift keys.
constexpr std::uint8_t kNumLockState = 0x20;
constexpr std::uint8_t kCapsLockState = 0x40;
constexpr std::uint8_t kExtendedState = 0x80;  // the hook's own mark

constexpr machine::KeyCode kCtrlC = machine::MakeKey(0x2E, 3);

bool Swallow() {
  g_event_pending.store(true);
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
    default: g_stroke_toggles_pause = true; return Swallow();
  }
}

// One code read at the keyboard port, with the BIOS shift state and the
// pause as the hook sees it for this key; true swallows it.
bool HookCode(std::uint8_t code, std::uint8_t shift_state, bool paused) {
  namespace shift = machine::shift;
  namespace port = machine::port;
  if (code == port::kExtended || code == port::kPausePrefix) {
    g_extended_mark = code;
    return paused ? PausedKey(code) : false;
  }
  std::uint8_t state = shift_state & (shift::kCtrl | shift::kAlt | kNumLockState | kCapsLockState);
  if (shift_state & shift::kShift) state |= shift::kShift;
  if (g_extended_mark != 0) state |= kExtendedState;
  g_extended_mark = 0;
  const bool ctrl = state & shift::kCtrl;
  const bool alt = state & shift::kAlt;
  if (ctrl && code == port::kPrtSc) {
    g_hook_echo.store(!g_hook_echo.load());
    g_echo_request.store(true);
    g_event_pending.store(true);
  }
  if (paused && (code & port::kRelease)) code &= static_cast<std::uint8_t>(~port::kRelease);
  if (ctrl && code == port::kNumLock) {
    if (!alt && !paused) g_stroke_toggles_pause = true;
    return Swallow();
  }
  if (ctrl && code == port::kScrollLock) {
    // Ctrl+Alt+ScrollLock would go to a network program; there is none.
    if (!alt) {
      if (paused) {
        g_stroke_toggles_pause = true;
      } else {
        g_break_request.store(true);
      }
    }
    return Swallow();
  }
  return paused ? PausedKey(code) : false;
}

class KeyboardHook final : public machine::KeyHook {
 public:
  bool OnKey(const machine::KeyStroke& stroke) override {
    machine::KeyStroke key = stroke;
    if (key.buffered && key.key == kCtrlC && g_ctrl_c_readers.load() == 0 && !Ending()) {
      key = machine::SpecialStroke(machine::SpecialKey::kBreak, key.shift);
    }
    // A prefix and its code are one key: both meet the same pause, and the
    // key starts or ends it at most once.
    const bool paused = g_hook_paused.load();
    g_stroke_toggles_pause = false;
    if (key.prefix != 0) HookCode(key.prefix, key.shift, paused);
    const bool swallowed = HookCode(key.code, key.shift, paused);
    if (g_stroke_toggles_pause) {
      g_hook_paused.store(!paused);
      g_pause_request.store(true);
      g_event_pending.store(true);
    }
    return swallowed;
  }
};

KeyboardHook g_hook;

void TogglePrinterEcho() {
  g_printer_echo = !g_printer_echo;
  if (!g_printer_echo) SubmitPrinterJob();
}

}  // namespace

void StartKeyboardEvents() {
  g_event_pending = g_break_request = g_pause_request = g_echo_request = g_hook_paused =
      g_hook_echo = false;
  g_extended_mark = 0;
  g_stroke_toggles_pause = false;
  g_ctrl_c_readers = 0;
  g_paused = g_break_pending = g_printer_echo = g_hook_installed = false;
  g_polling = true;
}

void StopKeyboardEvents() {
  g_polling = false;
  if (!g_hook_installed) return;
  g_hook_installed = false;
  machine::Keyboard* keyboard = machine::Current().keyboard;
  if (keyboard && keyboard->hook() == &g_hook) keyboard->SetHook(nullptr);
}

void PollKeyboardEvents() {
  if (!g_polling) return;
  if (!g_hook_installed) [[unlikely]] {
    g_hook_installed = true;
    if (machine::Keyboard* keyboard = machine::Current().keyboard) keyboard->SetHook(&g_hook);
  }
  for (;;) {
    if (g_event_pending.exchange(false)) {
      if (g_echo_request.exchange(false)) {
        g_event_pending.store(true);
        if (g_hook_echo.load() != g_printer_echo) TogglePrinterEcho();
        continue;
      }
      if (g_pause_request.exchange(false)) {
        g_event_pending.store(true);
        g_paused = g_hook_paused.load();
        continue;
      }
      if (g_break_request.exchange(false)) {
        g_event_pending.store(true);
        g_break_pending = true;
        g_paused = false;
        g_hook_paused.store(false);
        return;
      }
    }
    if (!g_paused) return;
    CheckEndRequest();  // a request to end is not held by the pause
    // Held: sleep on the keyboard until a key may have come. The tone
    // clock sounds the queued tones meanwhile.
    machine::Keyboard* keyboard = machine::Current().keyboard;
    if (!keyboard || keyboard->NoMoreKeys()) {
      g_paused = false;  // no key can ever end the pause
      g_hook_paused.store(false);
      return;
    }
    keyboard->Wait(kPauseWaitMs);
    keyboard->Poll();
  }
}

bool TakeBreakPending() {
  if (!g_break_pending) return false;
  g_break_pending = false;
  return true;
}

bool PrinterEchoOn() { return g_printer_echo; }

CtrlCAsKey::CtrlCAsKey() { g_ctrl_c_readers.fetch_add(1); }
CtrlCAsKey::~CtrlCAsKey() { g_ctrl_c_readers.fetch_sub(1); }

}  // namespace tarnwick
