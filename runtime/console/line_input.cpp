#include "runtime/console/line_input.h"

#include "runtime/console/text_console.h"

// Writes the question and ends the line; reading comes with the keyboard.
namespace tarnwick {
void ReadLine(std::string_view prompt, std::string& target) {
  WriteText(prompt);
  WriteText("? ");
  EndLine();
  target.clear();
}
}  // namespace tarnwick
