// The text console: a W x H grid of cells with a cursor and a current
// colour, kept in the machine's text memory. It never writes to a terminal
// itself; the machine's display shows text memory. With standard output
// redirected its text goes there instead, one write a call
// (redirected_output.h).
#pragma once
#include <cstdint>
#include <string_view>

#include "machine/pc/text_screen.h"

namespace tarnwick {

// Foreground colour 0..15, 16..31 the same blinking.
using TextColour = int;

// Start-up adoption: reads the display's state, draws nothing.
void StartConsole();
// Exit: content stays, cursor shown at the console's cursor in its start-up
// shape. Does nothing when the console was never adopted.
void StopConsole();

void ClearScreen();
void SetTextColour(TextColour foreground);
void PrintLine(std::string_view text);
void WriteText(std::string_view text);
void EndLine();
void Beep();

// The same, always on the screen even when standard output is redirected
// (line input echoes there).
void WriteTextOnScreen(std::string_view text);
void EndLineOnScreen();

// Writes bytes as the operating system's direct console output does: to
// standard output when it is redirected, else at the console's cursor.
void DirectConsoleWrite(std::string_view bytes);

// Makes the display show text memory as it stands.
void PresentScreen();

// The console's cursor record (column W + 1 is the pending wrap) and the
// hardware cursor, for line input.
int CursorRow();
int CursorCol();
void SetCursorPosition(int row, int col);
void ShowCursor(machine::CursorShape shape);
void HideCursor();
int ScreenCols();
int ScreenRows();

}  // namespace tarnwick
