// Takes the one string item out of an accepted input line.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace tarnwick {

// The item, or nothing when the line holds more than one (a comma after
// it, or text after its closing quote). Spaces around an unquoted item are
// dropped; a quoted item is taken as it stands between its quotes, or to the
// end of the line when the closing quote is missing.
std::optional<std::string> TakeItem(std::string_view line);

}  // namespace tarnwick
