/*
 * Serves key reads from a locked buffer that Deliver fills, possibly on another thread. Readers
 * take in arrived keys before they lock, because Poll may itself call Deliver, which takes the
 * same non-recursive mutex.
 */
#include "machine/keyboard.h"

namespace machine {

bool Keyboard::KeyWaiting() {
  Poll();
  const std::lock_guard<std::mutex> hold(lock_);
  return !buffer_.empty();
}

std::optional<KeyCode> Keyboard::TakeKey() {
  Poll();
  const std::lock_guard<std::mutex> hold(lock_);
  if (buffer_.empty()) return std::nullopt;
  const KeyCode k = buffer_.front();
  buffer_.pop_front();
  return k;
}

void Keyboard::FlushBuffer() {
  TakeInTyped();
  const std::lock_guard<std::mutex> hold(lock_);
  buffer_.clear();
}

bool Keyboard::Deliver(const KeyStroke& stroke) {
  KeyHook* hook = hook_.load();
  // Called without lock_ held, so a slow hook does not hold up readers of the buffer.
  if (hook && hook->OnKey(stroke)) return false;
  if (!stroke.buffered) return false;
  const std::lock_guard<std::mutex> hold(lock_);
  if (buffer_.size() >= kBufferLimit) return false;
  buffer_.push_back(stroke.key);
  return true;
}

std::size_t Keyboard::buffered() const {
  const std::lock_guard<std::mutex> hold(lock_);
  return buffer_.size();
}

}  // namespace machine
