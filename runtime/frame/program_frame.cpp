#include "runtime/frame/program_frame.h"

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <thread>

#include "machine/machine.h"
#include "machine/process.h"
#include "machine/standard_streams.h"
#include "runtime/console/text_console.h"
#include "runtime/files/binary_files.h"
#include "runtime/frame/key_press_wait.h"
#include "runtime/frame/state/end_request.h"
#include "runtime/frame/state/keyboard_events.h"
#include "runtime/frame/state/message_table.h"
#include "runtime/frame/state/run_end.h"
#include "runtime/frame/state/run_time_error.h"
#include "runtime/sound/tone_generator.h"

namespace tarnwick {
namespace {

// The oldest system the program runs on, and the oldest it can use at all.
constexpr int kLowestVersion = 210;
constexpr int kLowestMajor = 2;

// Every end of a run returns this.
constexpr int kExitCode = 0;

// What each end reason does at the end: the text written before the end
// sequence, whether the services' exit steps run (the start-up failed
// before they started), and whether it waits for a key at the console.
enum class EndText : std::uint8_t { kNone, kBreak, kReport };
struct EndRow {
  EndReason reason;
  EndText text;
  bool exit_steps;
  bool key_wait;
};
constexpr EndRow kEndTable[] = {
    {EndReason::kNormal, EndText::kNone, true, false},
    {EndReason::kRequest, EndText::kNone, true, false},
    {EndReason::kBreak, EndText::kBreak, true, true},
    {EndReason::kRunTimeError, EndText::kReport, true, true},
    {EndReason::kStartUpFailure, EndText::kReport, false, false},
};

const EndRow& RowOf(EndReason reason) {
  for (const EndRow& row : kEndTable) {
    if (row.reason == reason) return row;
  }
  std::abort();  // a reason without a row
}

// The room promised to the launcher's strings (its answer, at most a line,
// and the three picture names), reserved up front so that too little memory
// shows at start-up.
constexpr std::size_t kStringSpaceBytes = 4096;

// The frame's state for the run, made fresh by StartProgram.
struct FrameState {
  void* string_space = nullptr;  // the main flow's own
  // Set by the main flow at start-up; read by any thread whose allocation
  // fails: atomic.
  std::atomic<std::thread::id> main_flow;
};
FrameState g_frame;  // the frame's one object

machine::Process& TheProcess() {
  machine::Process* process = machine::Current().process;
  if (!process) std::abort();  // no machine installed
  return *process;
}

// A failing allocation of the main flow is "Out of memory", reported as
// every failure is; another thread's fails as usual.
void OnAllocationFailure() {
  if (std::this_thread::get_id() != g_frame.main_flow.load()) throw std::bad_alloc();
  std::set_new_handler(nullptr);  // the report's own allocations fail plainly
  RaiseError(kOutOfMemory);
}

// The memory service's answer for a block the start-up needs.
void Reserve(std::size_t bytes, void*& block) {
  switch (TheProcess().Reserve(bytes, block)) {
    case machine::Process::MemoryAnswer::kReserved: return;
    case machine::Process::MemoryAnswer::kNoRoom: RaiseError(kOutOfMemory);
    case machine::Process::MemoryAnswer::kArenaDamaged: FailStartUp(kMemoryArenaError);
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

// The services' start-up, in order; what each step takes from the system is
// said in machine/process.h.
void StartServices(const ModuleInfo& module, machine::SystemVersion version) {
  machine::Process& process = TheProcess();
  // The data area: on a native machine the process's own memory; the main
  // flow's failing allocations become "Out of memory".
  g_frame.main_flow.store(std::this_thread::get_id());
  std::set_new_handler(OnAllocationFailure);
  process.SetFloatingPointRules();
  // The redirection flags come before anything can fail; the console's
  // adoption needs the output's flag.
  machine::StandardStreams* streams = machine::Current().streams;
  BeginProgramState(module, streams && !streams->InputIsConsole(),
                    streams && !streams->OutputIsConsole());
  if (version.Number() < kLowestVersion) FailStartUp(kRequiresDos210);
  process.TakeFaultHandlers();
  // The display adopted as it is, drawn over only at the first write.
  StartConsole();
  // NO87 comes after the adoption, so that its text moves the console's
  // cursor record like any other output.
  WriteNo87();
  process.TakeBreakChecking();
  // What the machine could not get for the run (a thread, a descriptor).
  switch (process.StartUpShortage()) {
    case machine::Process::Shortage::kMemory: RaiseError(kOutOfMemory);
    case machine::Process::Shortage::kDescriptors: RaiseError(kTooManyFiles);
    case machine::Process::Shortage::kNone: break;
  }
  InitToneGenerator();
  // The keyboard hook goes in at the first break test.
  StartKeyboardEvents();
  Reserve(kStringSpaceBytes, g_frame.string_space);
}

// What the end reason writes before the end sequence: a failure's report,
// "*Break*" at the cursor, or nothing.
void WriteEndText() {
  switch (RowOf(CurrentEnd().reason).text) {
    case EndText::kNone: return;
    case EndText::kBreak: DirectConsoleWrite(*LookUpMessage(kBreakText)); return;
    case EndText::kReport: DirectConsoleWrite(FatalReport()); return;
  }
}

// A request to end that came while the run was already ending another way
// ends it on request from here on: no key-press wait.
void TakeLateEndRequest() {
  if (EndRequested()) SetEnd(RunEnd{EndReason::kRequest});
}

// Files closed, speaker silenced, the key-press wait after a break or a
// failure at the console, then everything taken at start-up given back.
void FinishProgram() {
  machine::Process& process = TheProcess();
  MarkEnding();
  process.BeginEnd();  // every write from here on is bounded
  CloseAllFiles();
  if (RowOf(CurrentEnd().reason).exit_steps) {
    // The speaker silent at once; the device's own shutdown (on a native
    // machine the sound device closed, the tone clock's thread stopped) may
    // wait on the device and runs beside the rest, waited for only in Exit.
    if (ToneClockRunning()) StopTones();
    process.ShutDownDevice(ShutdownToneGenerator);
    TakeLateEndRequest();
    if (RowOf(CurrentEnd().reason).key_wait && !InputRedirected() && !OutputRedirected()) {
      KeyPressWait();
    }
    // The cursor at the console's cursor, shown in its start-up shape,
    // colours reset.
    StopConsole();
    StopKeyboardEvents();        // the hook off the keyboard
    process.GiveBackKeyboard();  // a terminal: its keyboard flags popped
    // A terminal: its saved modes, after the replies still on their way
    // are read.
    process.GiveBackBreakChecking();
    process.GiveBackFaultHandlers();
    if (g_frame.string_space) process.Release(g_frame.string_space);
    g_frame.string_space = nullptr;
  }
  process.GiveBackFloatingPoint();
  std::set_new_handler(nullptr);
}

// The end, run at the top once the services have unwound. A failure inside
// it (a close that fails) is reported in its turn and the sequence starts
// again; that file is forgotten by then, so it is not tried twice.
int EndTheRun() {
  for (;;) {
    WriteEndText();
    try {
      FinishProgram();
      break;
    } catch (const RunEnding&) {
    }
  }
  TheProcess().Exit(kExitCode);
  return kExitCode;
}

}  // namespace

int StartProgram(const ModuleInfo& module, void (*launcher)()) {
  machine::Process& process = TheProcess();
  g_frame.string_space = nullptr;
  g_frame.main_flow.store(std::thread::id{});
  EnterStep(StepSite{0, 0});  // no launcher step yet: a failure names its entry
  const machine::SystemVersion version = process.Version();
  if (version.major < kLowestMajor) {
    process.Terminate();
    return kNoExitCode;
  }
  try {
    StartServices(module, version);
    launcher();
    EndProgram();
  } catch (const RunEnding&) {
  }
  return EndTheRun();
}

void EndProgram() {
  SetEnd(RunEnd{EndReason::kNormal});
  UnwindToEnd();
}

}  // namespace tarnwick
