// The wait after a break or a failure at the console: "Hit any key to
// return to system", then one key.
#pragma once

namespace tarnwick {

// A line break and the text through direct console output; a short pause
// (a sleep); every key typed so far thrown away, in the key buffer and
// still unread at the terminal; then, with the cursor shown, one whole key,
// not echoed, ends the wait; a line break. A keyboard that can give no more
// keys (the terminal has gone) or a request to end ends the wait at once.
void KeyPressWait();

}  // namespace tarnwick
