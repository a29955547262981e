// Reads one edited line from the console and takes one string item from it.
#pragma once
#include <string>
#include <string_view>

namespace tarnwick {

void ReadLine(std::string_view prompt, std::string& target);

// A failure or a break inside ReadLine gives its line up: the keys taken
// for it and not yet shown are dropped and the console's cursor goes after
// the line as shown. Nothing of the line reaches a redirected output, and
// the keys still in the key buffer stay there for the end to deal with.
// Outside ReadLine it does nothing.
void AbandonLineInProgress();

}  // namespace tarnwick
