#include "runtime/frame/program/program_frame.h"

#include <cstdlib>
#include <new>
#include <string>
#include <thread>

#include "machine/keyboard.h"
#include "machine/machine.h"
#include "machine/process.h"
#include "machine/standard_streams.h"
#include "runtime/console/line_input.h"
#include "runtime/console/redirected_output.h"
#include "runtime/console/text_console.h"
#include "runtime/files/binary_files.h"
#include "runtime/frame/end_request.h"
#include "runtime/frame/end_sequence.h"
#include "runtime/frame/key_press_wait.h"
#include "runtime/frame/keyboard_events.h"
#include "runtime/frame/message_table.h"
#include "runtime/frame/run_time_error.h"
#include "runtime/sound/tone_generator.h"

namespace tarnwick {
namespace {

// The oldest system the program runs on, and the oldest it can use at all.
constexpr int kLowestVersion = 210;
constexpr int kLowestMajor = 2;

// The room promised to the launcher's strings (its answer, at most a line,
// and the three picture names), reserved up front so that too little memory
// shows at start-up.
constexpr std::size_t kStringSpaceBytes = 4096;

struct FrameState {
  void* string_space = nullptr;
  std::thread::id main_flow;
};
FrameState g_frame;

machine::Process& TheProcess() {
  machine::Process* process = machine::Current().process;
  if (!process) std::abort();  // no machine installed
  return *process;
}

// A failing allocation of the main flow is "Out of memory", reported as
// every failure is; another thread's fails as usual.
void OnAllocationFailure() {
  if (std::this_thread::get_id() != g_frame.main_flow) throw std::bad_alloc();
  std::set_new_handler(nullptr);  // the report's own allocations fail plainly
  RaiseError(kOutOfMemory);
}

// The memory service's answer for a block the start-up needs.
void Reserve(std::size_t bytes, void*& block) {
  switch (TheProcess().Reserve(bytes, block)) {
    case machine::Process::MemoryAnswer::kReserved: return;
    case machine::Process::MemoryAnswer::kNoRoom: RaiseError(kOutOfMemory);
    case machine::Process::MemoryAnswer::kArenaDamaged: RaiseError(kMemoryArenaError);
  }
}

// NO87's value, leading blanks skipped, unless it is empty; the line ends
// with CR LF. It goes out as direct console output: bytes as they stand to
// a redirected output; at the console, control codes as their pictures
// but those the console acts on, and the cursor record kept in step.
void WriteNo87() {
  const std::optional<std::string> value = TheProcess().Environment("NO87");
  if (!value) return;
  const std::size_t start = value->find_first_not_of(' ');
  if (start == std::string::npos) return;
  DirectConsoleWrite(std::string_view(*value).substr(start));
  DirectConsoleWrite("\r\n");
}

void ShowWaitCursor(bool shown) {
  if (shown) {
    ShowCursor(machine::CursorShape::kUnderline);
  } else {
    HideCursor();
  }
}

// RaiseError drops what the failing service had half done: the input line
// in progress (abandoned, the cursor after it as shown), the cursor shown
// for it, redirected text gathered for the call.
void DropServiceWork() {
  AbandonLineInProgress();
  HideCursor();
  console::FlushRedirected();
}

}  // namespace

// What the host takes at each step is written beside it (host_process.h
// says it in full); FinishProgram gives it back in the steps below.
void StartProgram(const ModuleInfo& module, void (*launcher)()) {
  machine::Process& process = TheProcess();
  g_frame = FrameState{};
  EnterStep(StepSite{0, 0});  // no launcher step yet: a failure names its entry
  // The system's version; below 2 nothing at all can be done.
  const machine::SystemVersion version = process.Version();
  if (version.major < kLowestMajor) process.Terminate();
  // The data area: on the host the process's own memory; the main flow's
  // failing allocations become "Out of memory".
  g_frame.main_flow = std::this_thread::get_id();
  std::set_new_handler(OnAllocationFailure);
  // The floating-point rules (host: the main thread's rounding and
  // precision; its exception flags are the faults).
  process.SetFloatingPointRules();

  // The redirection flags and the end sequence are in place before
  // anything can fail; the console's adoption needs the output's flag.
  machine::StandardStreams* streams = machine::Current().streams;
  BeginProgramState(module, streams && !streams->InputIsConsole(),
                    streams && !streams->OutputIsConsole());
  InstallEndSequence({DirectConsoleWrite, PresentScreen, ShowWaitCursor, AnyFileOpen,
                      DropServiceWork, FinishProgram});

  if (version.Number() < kLowestVersion) RaiseError(kRequiresDos210);
  // Fault handlers (host: SIGPIPE and SIGXFSZ; the crash signals were taken
  // with the terminal).
  process.TakeFaultHandlers();
  // The keyboard's kind: the host's terminal keys always decode to the
  // enhanced keyboard's codes.
  // The console's start-up: the display adopted as it is, drawn over only
  // at the first write (host: the terminal was opened, put in raw mode and
  // asked what it can do when the machine was made).
  StartConsole();
  // NO87 comes here, after the adoption rather than before it, so that its
  // text moves the console's cursor record like any other output.
  WriteNo87();
  // The system's break checking off (host: raw mode, taken with the
  // terminal).
  process.TakeBreakChecking();
  // What the host could not get for the run (a thread, a descriptor).
  switch (process.StartUpShortage()) {
    case machine::Process::Shortage::kMemory: RaiseError(kOutOfMemory);
    case machine::Process::Shortage::kDescriptors: RaiseError(kTooManyFiles);
    case machine::Process::Shortage::kNone: break;
  }
  // The tone storage.
  InitToneGenerator();
  // Keyboard-event polling follows the module's break-check flag; the
  // keyboard hook goes in at the first break test.
  StartKeyboardEvents();
  // The string space.
  Reserve(kStringSpaceBytes, g_frame.string_space);
  // The tone generator needs no second reset here: nothing has sounded
  // since the first.
  launcher();
  EndProgram();
}

void EndProgram() {
  SetEndReason(kNormalEnd);
  FinishProgram();
}

// After a close fails here, its report runs this sequence again from the
// start; the file is forgotten by then, so it is not tried twice.
void FinishProgram() {
  machine::Process& process = TheProcess();
  MarkEnding();
  process.BeginEnd();  // host: every write from here on is bounded
  CloseAllFiles();
  if (EndReason() < kStartUpFailure) {
    CloseAllFiles();
    // The speaker silent at once; the device's own shutdown (host: the SDL
    // device closed, the tone clock's thread stopped) may wait on the device
    // and runs beside the rest, waited for only after the terminal is back.
    if (ToneClockRunning()) StopTones();
    process.ShutDownDevice(ShutdownToneGenerator);
    if (EndReason() != kNormalEnd && !InputRedirected() && !OutputRedirected() && !EndRequested()) {
      KeyPressWait();
    }
    // The console's exit (host: the cursor at the console's cursor, shown
    // in its start-up shape, colours reset).
    StopConsole();
    // The keyboard hook out (host: the kitty keyboard flags popped).
    StopKeyboardEvents();
    process.GiveBackKeyboard();
    // Break checking as it was (host: the terminal's saved modes, after the
    // replies still on their way are read).
    process.GiveBackBreakChecking();
    // The fault handlers (host: the signal dispositions).
    process.GiveBackFaultHandlers();
    if (g_frame.string_space) process.Release(g_frame.string_space);
    g_frame.string_space = nullptr;
  }
  process.GiveBackFloatingPoint();
  std::set_new_handler(nullptr);
  process.Exit(0);
  std::abort();  // Exit never returns
}

}  // namespace tarnwick
