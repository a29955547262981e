// A keyboard typed from a script, for tests. Keys arrive in bursts: every
// key up to the next idle mark is there at once (type-ahead); an idle mark
// is a moment with no key waiting, over at the next wait.
#pragma once
#include <deque>
#include <functional>
#include <string_view>

#include "machine/keyboard.h"

namespace machine::sim {

class SimKeyboard final : public Keyboard {
 public:
  // A key as the BIOS stores it.
  void Press(KeyCode key, std::uint8_t shift_state = 0);
  // Each byte as the key that types that character.
  void Type(std::string_view text);
  // Each byte typed, with an idle moment after every one: no type-ahead.
  void TypeSlowly(std::string_view text);
  void PressSpecial(SpecialKey key, std::uint8_t shift_state);
  void Stroke(const KeyStroke& stroke);
  // The typist stops until the program waits for a key.
  void Idle();

  void Poll() override;
  void Wait(int timeout_ms) override;
  bool Closed() const override;
  bool NoMoreKeys() const override { return script_.empty(); }

  // Script items not yet delivered.
  std::size_t left() const { return script_.size(); }
  int waits = 0;
  // Called at the start of every wait, to look at the machine meanwhile.
  std::function<void()> on_wait;

 private:
  struct Item {
    KeyStroke stroke;
    bool idle = false;
  };
  std::deque<Item> script_;
};

}  // namespace machine::sim
