// Reads one edited line from the console and takes one string item from it.
#pragma once
#include <string>
#include <string_view>

namespace tarnwick {

void ReadLine(std::string_view prompt, std::string& target);

}  // namespace tarnwick
