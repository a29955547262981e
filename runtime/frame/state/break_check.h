// Ctrl+Break: the checks the launcher and the waits run, and the break.
#pragma once

namespace tarnwick {

// Run before every launcher step; ends the program when a break is pending.
void BreakCheck();
// The test itself, also run inside the waits of line input and tones.
void TestBreak();
// Ends the program by the break: the key buffer emptied, then the running
// service left by unwinding; the top writes "*Break*" at the cursor.
[[noreturn]] void BreakAction();

}  // namespace tarnwick
