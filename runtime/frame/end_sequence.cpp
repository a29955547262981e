/*
 * Keeps one shared set of function pointers and forwards calls through it, testing each pointer
 * first so that a call made before installation does no harm.
 */
#include "runtime/frame/end_sequence.h"

#include <cstdlib>

#include "machine/machine.h"
#include "machine/process.h"
#include "runtime/frame/keyboard_events.h"

namespace tarnwick {
namespace {
EndSequence g_sequence{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
}  // namespace

// Replaces the whole set at once, so a member left null turns its call into nothing.
void InstallEndSequence(EndSequence sequence) { g_sequence = sequence; }

void WriteDirect(std::string_view bytes) {
  if (g_sequence.write_direct) g_sequence.write_direct(bytes);
}

void ShowScreen() {
  if (g_sequence.show) g_sequence.show();
}

void ShowCursorAtConsole(bool shown) {
  if (g_sequence.show_cursor) g_sequence.show_cursor(shown);
}

bool FilesOpen() { return g_sequence.files_open && g_sequence.files_open(); }

void DropWork() {
  if (g_sequence.drop_work) g_sequence.drop_work();
}

void RunEndSequence() {
  MarkProgramEnding();
  if (g_sequence.finish) g_sequence.finish();
  // Reached when no finish is installed; the abort below keeps the noreturn promise when there is
  // no process to exit.
  if (machine::Process* process = machine::Current().process) process->Exit(0);
  std::abort();  // no machine installed
}

}  // namespace tarnwick
