// The PC keyboard as the BIOS keyboard service shows it: a buffer of key
// codes (machine/pc/bios_keys.h), fed by the keyboard interrupt. A hook may
// look at every key as it arrives, before the buffer, and swallow it; the
// special keys the BIOS never buffers reach only the hook.
#pragma once
#include <atomic>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>

#include "machine/pc/bios_keys.h"

namespace machine {

// Looks at every key as it arrives (the keyboard interrupt's hook).
class KeyHook {
 public:
  virtual ~KeyHook() = default;
  // True swallows the key: it never reaches the buffer.
  virtual bool OnKey(const KeyStroke& stroke) = 0;
};

// The keyboard. Keys may be delivered beside the main flow (the host's
// keyboard thread, as the PC's keyboard interrupt): the hook runs there, and
// the buffer is shared under a lock.
class Keyboard {
 public:
  // Keys the buffer holds at most; later keys are dropped until it is read.
  static constexpr std::size_t kBufferLimit = 65536;

  virtual ~Keyboard() = default;

  // Lets the keys that have arrived reach the hook and the buffer, starting
  // the keyboard's reader if it has not begun. Waits for no key: a reader
  // that delivers keys as they come (the terminal's loop) is not waited
  // for at all; one that must be asked (the console's thread) answers
  // within a bound.
  virtual void Poll() = 0;
  // Takes in every key typed by now, waiting for the keyboard's reader
  // where it has not read them yet.
  virtual void TakeInTyped() { Poll(); }
  // Sleeps until a key may have arrived (a key buffered or swallowed by the
  // hook), a break or a request to end came, or timeout_ms has passed (-1:
  // no limit); never spins. Returns at once when no key can come any more.
  // Draws nothing: the caller shows the screen before it waits.
  virtual void Wait(int timeout_ms) = 0;
  // True when no key can come any more (the terminal has gone, the script
  // has run out).
  virtual bool Closed() const = 0;
  // True when no key will be delivered any more, even to the hook (the
  // terminal has gone, the script has run out of keys).
  virtual bool NoMoreKeys() const { return Closed(); }

  // The BIOS keyboard service: is a key waiting, take it; empty the buffer,
  // keys typed but not yet taken in included.
  bool KeyWaiting();
  std::optional<KeyCode> TakeKey();
  void FlushBuffer();

  // Installs the hook that sees every key first; nullptr removes it. Set
  // while no key is being delivered (before the keyboard thread starts, or
  // from the main flow, which the hook never calls into).
  void SetHook(KeyHook* hook) {
    hook_.store(hook);
    HookChanged();
  }
  KeyHook* hook() const { return hook_.load(); }

 protected:
  // The keyboard interrupt: the hook, then the buffer. Returns whether the
  // key went into the buffer.
  bool Deliver(const KeyStroke& stroke);
  std::size_t buffered() const;
  // After SetHook, in the main flow.
  virtual void HookChanged() {}

 private:
  mutable std::mutex lock_;
  std::deque<KeyCode> buffer_;
  std::atomic<KeyHook*> hook_{nullptr};
};

}  // namespace machine
