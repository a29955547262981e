/*
 * Skips leading spaces, cuts one quoted or unquoted string from the line, then demands that
 * nothing but spaces follow it.
 */
#include "runtime/console/line_item.h"

namespace tarnwick {
namespace {

std::size_t SkipSpaces(std::string_view line, std::size_t i) {
  while (i < line.size() && line[i] == ' ') ++i;
  return i;
}

}  // namespace

std::optional<std::string> TakeItem(std::string_view line) {
  std::size_t i = SkipSpaces(line, 0);
  std::string_view item;
  if (i < line.size() && line[i] == '"') {
    const std::size_t close = line.find('"', i + 1);
    const std::size_t end = close == std::string_view::npos ? line.size() : close;
    item = line.substr(i + 1, end - (i + 1));
    i = close == std::string_view::npos ? line.size() : close + 1;
  } else {
    std::size_t end = line.find(',', i);
    if (end == std::string_view::npos) end = line.size();
    item = line.substr(i, end - i);
    while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
    // i stops on the comma, not past it: for ab,c it is 2 of 4, so the final test refuses the
    // line, as it does a trailing comma.
    i = end;
  }
  i = SkipSpaces(line, i);
  if (i != line.size()) return std::nullopt;
  return std::string(item);
}

}  // namespace tarnwick
