/*
 * Remembers each buffered key's bytes up to a limit, dropping the oldest, and joins the newest on
 * request.
 */
#include "machine/posix/terminal/keys_for_shell.h"

#include <algorithm>

namespace machine::posix {

void KeysForShell::Buffered(std::string bytes) {
  keys_.push_back(std::move(bytes));
  while (keys_.size() > limit_) keys_.pop_front();
}

std::string KeysForShell::Newest(std::size_t count) const {
  std::string out;
  // Asking for 5 of 3 gives 3.
  const std::size_t n = std::min(count, keys_.size());
  for (auto key = keys_.end() - static_cast<std::ptrdiff_t>(n); key != keys_.end(); ++key)
    out += *key;
  return out;
}

}  // namespace machine::posix
