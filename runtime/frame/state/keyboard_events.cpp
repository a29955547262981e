#include "runtime/frame/state/keyboard_events.h"

#include <atomic>

#include "machine/machine.h"
#include "runtime/frame/state/end_request.h"
#include "runtime/frame/state/printer_echo.h"
#include "runtime/frame/state/program_state.h"

namespace tarnwick {
namespace {

// A paused program sleeps until a key, a break or a request to end comes.
constexpr int kPauseWaitMs = -1;

// BIOS shift-state bits the hook keeps besides the shift keys.
constexpr std::uint8_t kNumLockState = 0x20;
constexpr std::uint8_t kCapsLockState = 0x40;
constexpr std::uint8_t kExtendedState = 0x80;  // the hook's own mark

constexpr machine::KeyCode kCtrlC = machine::MakeKey(0x2E, 3);

// The keyboard events' state for the run, made fresh by Start (the frame's
// start-up). It is the hook too: OnKey runs on the thread that delivers
// keys (the PC's keyboard interrupt), beside the main flow, which polls.
class KeyboardEvents final : public machine::KeyHook {
 public:
  void Start();
  void Stop();
  void Poll();
  bool TakeBreakPending();
  bool printer_echo() const { return printer_echo_; }
  void AddCtrlCReader() { ctrl_c_readers_.fetch_add(1); }
  void RemoveCtrlCReader() { ctrl_c_readers_.fetch_sub(1); }

  bool OnKey(const machine::KeyStroke& stroke) override;

 private:
  bool Swallow();
  bool PausedKey(std::uint8_t code);
  bool HookCode(std::uint8_t code, std::uint8_t shift_state, bool paused);
  void TogglePrinterEcho();

  // Set by the hook, taken by the main flow: one atomic flag each, no lock.
  std::atomic<bool> event_pending_{false};
  std::atomic<bool> break_request_{false};
  std::atomic<bool> pause_request_{false};
  std::atomic<bool> echo_request_{false};
  // The pause as the hook's requests leave it: the hook flips it with each
  // pause request, before the main flow takes it, so the next key in the
  // same delivery already meets the pause it asked for; the main flow
  // follows it, and clears it at a break. Atomic.
  std::atomic<bool> hook_paused_{false};
  // Printer echo as the hook's requests leave it, flipped by the hook with
  // each echo request; the main flow follows it, so two requests taken
  // together leave echo as it was. Atomic.
  std::atomic<bool> hook_echo_{false};
  // The readers that take Ctrl+C as a key (CtrlCAsKey): counted by the main
  // flow, read by the hook. Atomic.
  std::atomic<int> ctrl_c_readers_{0};
  // The hook's own, on the delivering thread: the prefix code seen last
  // (E0h or E1h), for the next code, and whether the stroke being looked
  // at starts or ends the pause.
  std::uint8_t extended_mark_ = 0;
  bool stroke_toggles_pause_ = false;
  // The main flow's own.
  bool paused_ = false;
  bool break_pending_ = false;
  bool printer_echo_ = false;
  bool polling_ = false;
  bool hook_installed_ = false;
};

// The one object of the service; the main flow and the hook reach it here.
KeyboardEvents g_events;

bool KeyboardEvents::Swallow() {
  event_pending_.store(true);
  return true;
}

// While paused, a key ends the pause unless it is a lock or a shift key.
bool KeyboardEvents::PausedKey(std::uint8_t code) {
  switch (code) {
    case machine::port::kInsert:
    case machine::port::kCapsLock:
    case machine::port::kNumLock:
    case machine::port::kScrollLock:
    case machine::port::kAlt: return Swallow();
    case machine::port::kCtrl:
    case machine::port::kLeftShift:
    case machine::port::kRightShift: return false;
    default: stroke_toggles_pause_ = true; return Swallow();
  }
}

// One code read at the keyboard port, with the BIOS shift state and the
// pause as the hook sees it for this key; true swallows it.
bool KeyboardEvents::HookCode(std::uint8_t code, std::uint8_t shift_state, bool paused) {
  namespace shift = machine::shift;
  namespace port = machine::port;
  if (code == port::kExtended || code == port::kPausePrefix) {
    extended_mark_ = code;
    return paused ? PausedKey(code) : false;
  }
  std::uint8_t state = shift_state & (shift::kCtrl | shift::kAlt | kNumLockState | kCapsLockState);
  if (shift_state & shift::kShift) state |= shift::kShift;
  if (extended_mark_ != 0) state |= kExtendedState;
  extended_mark_ = 0;
  const bool ctrl = state & shift::kCtrl;
  const bool alt = state & shift::kAlt;
  if (ctrl && code == port::kPrtSc) {
    hook_echo_.store(!hook_echo_.load());
    echo_request_.store(true);
    event_pending_.store(true);
  }
  if (paused && (code & port::kRelease)) code &= static_cast<std::uint8_t>(~port::kRelease);
  if (ctrl && code == port::kNumLock) {
    if (!alt && !paused) stroke_toggles_pause_ = true;
    return Swallow();
  }
  if (ctrl && code == port::kScrollLock) {
    // Ctrl+Alt+ScrollLock would go to a network program; there is none.
    if (!alt) {
      if (paused) {
        stroke_toggles_pause_ = true;
      } else {
        break_request_.store(true);
      }
    }
    return Swallow();
  }
  return paused ? PausedKey(code) : false;
}

bool KeyboardEvents::OnKey(const machine::KeyStroke& stroke) {
  machine::KeyStroke key = stroke;
  if (key.buffered && key.key == kCtrlC && ctrl_c_readers_.load() == 0 && !Ending()) {
    key = machine::SpecialStroke(machine::SpecialKey::kBreak, key.shift);
  }
  // A prefix and its code are one key: both meet the same pause, and the
  // key starts or ends it at most once.
  const bool paused = hook_paused_.load();
  stroke_toggles_pause_ = false;
  if (key.prefix != 0) HookCode(key.prefix, key.shift, paused);
  const bool swallowed = HookCode(key.code, key.shift, paused);
  if (stroke_toggles_pause_) {
    hook_paused_.store(!paused);
    pause_request_.store(true);
    event_pending_.store(true);
  }
  return swallowed;
}

void KeyboardEvents::TogglePrinterEcho() {
  printer_echo_ = !printer_echo_;
  if (!printer_echo_) SubmitPrinterJob();
}

// No key is delivered to the hook here: it goes in at the first poll.
void KeyboardEvents::Start() {
  for (std::atomic<bool>* flag : {&event_pending_, &break_request_, &pause_request_, &echo_request_,
                                  &hook_paused_, &hook_echo_}) {
    flag->store(false);
  }
  ctrl_c_readers_.store(0);
  extended_mark_ = 0;
  stroke_toggles_pause_ = false;
  paused_ = break_pending_ = printer_echo_ = hook_installed_ = false;
  polling_ = true;
}

void KeyboardEvents::Stop() {
  polling_ = false;
  if (!hook_installed_) return;
  hook_installed_ = false;
  machine::Keyboard* keyboard = machine::Current().keyboard;
  if (keyboard && keyboard->hook() == this) keyboard->SetHook(nullptr);
}

void KeyboardEvents::Poll() {
  if (!polling_) return;
  if (!hook_installed_) [[unlikely]] {
    hook_installed_ = true;
    if (machine::Keyboard* keyboard = machine::Current().keyboard) keyboard->SetHook(this);
  }
  for (;;) {
    if (event_pending_.exchange(false)) {
      if (echo_request_.exchange(false)) {
        event_pending_.store(true);
        if (hook_echo_.load() != printer_echo_) TogglePrinterEcho();
        continue;
      }
      if (pause_request_.exchange(false)) {
        event_pending_.store(true);
        paused_ = hook_paused_.load();
        continue;
      }
      if (break_request_.exchange(false)) {
        event_pending_.store(true);
        break_pending_ = true;
        paused_ = false;
        hook_paused_.store(false);
        return;
      }
    }
    if (!paused_) return;
    CheckEndRequest();  // a request to end is not held by the pause
    // Held: sleep on the keyboard until a key may have come. The tone
    // clock sounds the queued tones meanwhile.
    machine::Keyboard* keyboard = machine::Current().keyboard;
    if (!keyboard || keyboard->NoMoreKeys()) {
      paused_ = false;  // no key can ever end the pause
      hook_paused_.store(false);
      return;
    }
    keyboard->Wait(kPauseWaitMs);
    keyboard->Poll();
  }
}

bool KeyboardEvents::TakeBreakPending() {
  if (!break_pending_) return false;
  break_pending_ = false;
  return true;
}

}  // namespace

void StartKeyboardEvents() { g_events.Start(); }
void StopKeyboardEvents() { g_events.Stop(); }
void PollKeyboardEvents() { g_events.Poll(); }
bool TakeBreakPending() { return g_events.TakeBreakPending(); }
bool PrinterEchoOn() { return g_events.printer_echo(); }

CtrlCAsKey::CtrlCAsKey() { g_events.AddCtrlCReader(); }
CtrlCAsKey::~CtrlCAsKey() { g_events.RemoveCtrlCReader(); }

}  // namespace tarnwick
