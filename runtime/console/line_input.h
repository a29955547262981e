// Reads one edited line from the console and takes one string item from it.
// A failure or a break inside it gives the line up where it stands.
#pragma once
#include <string>
#include <string_view>

namespace tarnwick {

void ReadLine(std::string_view prompt, std::string& target);

}  // namespace tarnwick
