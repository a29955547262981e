/*
 * Plays a queue of strokes and idle marks: Poll delivers strokes up to the next mark, and Wait
 * removes one mark, so the keys behind it arrive at the following Poll.
 */
#include "machine/sim/sim_keyboard.h"

namespace machine::sim {

void SimKeyboard::Press(KeyCode key, std::uint8_t shift_state) {
  // Qualified because the member Stroke hides the free function of that name.
  Stroke(machine::Stroke(key, shift_state));
}

void SimKeyboard::Type(std::string_view text) {
  for (char c : text) Press(KeyForCharacter(static_cast<std::uint8_t>(c)));
}

void SimKeyboard::TypeSlowly(std::string_view text) {
  for (char c : text) {
    Press(KeyForCharacter(static_cast<std::uint8_t>(c)));
    Idle();
  }
}

void SimKeyboard::PressSpecial(SpecialKey key, std::uint8_t shift_state) {
  Stroke(SpecialStroke(key, shift_state));
}

void SimKeyboard::Stroke(const KeyStroke& stroke) { script_.push_back(Item{stroke, false}); }

void SimKeyboard::Idle() { script_.push_back(Item{{}, true}); }

void SimKeyboard::Poll() {
  while (!script_.empty() && !script_.front().idle) {
    const KeyStroke s = script_.front().stroke;
    script_.pop_front();
    Deliver(s);
  }
}

void SimKeyboard::Wait(int) {
  ++waits;
  if (on_wait) on_wait();
  // Checked after on_wait, so the callback can still add to the script. Two marks in a row take
  // two waits.
  if (!script_.empty() && script_.front().idle) script_.pop_front();
}

bool SimKeyboard::Closed() const { return script_.empty() && buffered() == 0; }

}  // namespace machine::sim
