// Ctrl+Break: the checks the launcher and the waits run, and the break.
#pragma once

namespace tarnwick {

// Run before every launcher step; ends the program when a break is pending.
void BreakCheck();
// The test itself, also run inside the waits of line input and tones.
void TestBreak();
// Writes "*Break*" at the cursor and ends the program.
[[noreturn]] void BreakAction();

}  // namespace tarnwick
