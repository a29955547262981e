// The keys that went into the key buffer, each as the bytes the shell gets
// for it: those still in the buffer at the end go back to the terminal's
// input, as keys left in the PC's buffer stayed for the next program.
#pragma once
#include <cstddef>
#include <deque>
#include <string>

namespace machine::posix {

class KeysForShell {
 public:
  explicit KeysForShell(std::size_t limit) : limit_(limit) {}
  // A key went into the buffer.
  void Buffered(std::string bytes);
  // The bytes of the newest `count` keys, oldest first: the buffer's keys,
  // as it drops its oldest when read and all when emptied.
  std::string Newest(std::size_t count) const;

 private:
  std::size_t limit_;  // the buffer's size: older keys cannot be in it
  std::deque<std::string> keys_;
};

}  // namespace machine::posix
