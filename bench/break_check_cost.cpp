// What a BreakCheck costs with no key pressed (the launcher runs one before
// every step and the sound loops two a pass), on the simulated machine with
// the keyboard hook in place: Google Benchmark's time per call.
#include <benchmark/benchmark.h>

#include "machine/sim/sim_machine.h"
#include "runtime/frame/state/break_check.h"
#include "runtime/frame/state/keyboard_events.h"

namespace {

void BM_BreakCheckNoKey(benchmark::State& state) {
  machine::sim::SimMachine sim;
  tarnwick::StartKeyboardEvents();
  tarnwick::PollKeyboardEvents();  // installs the hook
  while (state.KeepRunning()) tarnwick::BreakCheck();
  tarnwick::StopKeyboardEvents();
}
BENCHMARK(BM_BreakCheckNoKey);

}  // namespace

BENCHMARK_MAIN();
