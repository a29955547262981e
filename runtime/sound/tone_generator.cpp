#include "runtime/sound/tone_generator.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <new>

#include "machine/machine.h"
#include "machine/speaker.h"
#include "machine/tone_clock.h"
#include "runtime/frame/state/break_check.h"
#include "runtime/frame/state/run_time_error.h"

namespace tarnwick {
namespace {

constexpr std::uint16_t kQueueEntries = 38;
constexpr std::size_t kQueueStorageBytes = 256;

struct ToneEntry {
  std::uint16_t length;   // ToneTicks, 1..65535
  std::uint16_t divisor;  // TimerDivisor
};
static_assert(kQueueEntries * sizeof(ToneEntry) <= kQueueStorageBytes);

// The tone generator's state for the run, made fresh by InitToneGenerator
// (the frame's start-up). Shared with OnToneTick, which runs as the tone
// clock's tick: on the clock's thread, or on a caller that waits for a tick
// and runs it itself.
struct ToneGenerator {
  // Touched only with the tick held, or inside the tick.
  ToneEntry* queue = nullptr;
  std::uint16_t head = 0;  // oldest entry
  std::uint16_t tail = 0;  // next free slot
  // Written with the tick held or inside it; also read by the caller's
  // waits without the hold: atomic, each read in one piece.
  std::atomic<std::uint16_t> tones_waiting{0};
  std::atomic<std::uint16_t> ticks_left{0};
  std::atomic<bool> clock_on{false};
  // Touched only inside the tick.
  std::uint8_t system_tick_phase = 8;
};

// The one object; the calls and the tick reach it here.
ToneGenerator g_tones;

machine::ToneClock* Clock() { return machine::Current().tone_clock; }
machine::Speaker* TheSpeaker() { return machine::Current().speaker; }

void SetGateNow(bool on) {
  machine::ToneClock* clock = Clock();
  if (machine::Speaker* speaker = TheSpeaker(); speaker && clock) {
    speaker->SetGate(on, clock->Stamp());
  }
}

// Empties the queue, silences the speaker and stops the tone clock; the
// tick is held (or this is the tick).
void StopTonesHeld() {
  g_tones.tones_waiting.store(0, std::memory_order_relaxed);
  g_tones.ticks_left.store(0, std::memory_order_relaxed);
  g_tones.clock_on.store(false, std::memory_order_relaxed);
  g_tones.head = g_tones.tail = 0;
  SetGateNow(false);
  if (machine::ToneClock* clock = Clock()) clock->Stop();
}

void HoldTick() {
  if (machine::ToneClock* clock = Clock()) clock->HoldTick();
}
void ReleaseTick() {
  if (machine::ToneClock* clock = Clock()) clock->ReleaseTick();
}

void OnToneTick() {
  machine::ToneClock* clock = Clock();
  const std::uint16_t left = g_tones.ticks_left.load(std::memory_order_relaxed);
  bool tone_goes_on = false;
  if (left != 0) {
    g_tones.ticks_left.store(left - 1, std::memory_order_relaxed);
    tone_goes_on = left - 1 != 0;
  }
  if (!tone_goes_on) {
    const std::uint16_t waiting = g_tones.tones_waiting.load(std::memory_order_relaxed);
    if (waiting == 0 || g_tones.queue == nullptr) {
      StopTonesHeld();
    } else {
      const ToneEntry entry = g_tones.queue[g_tones.head];
      g_tones.head = static_cast<std::uint16_t>((g_tones.head + 1) % kQueueEntries);
      g_tones.tones_waiting.store(waiting - 1, std::memory_order_relaxed);
      g_tones.ticks_left.store(entry.length, std::memory_order_relaxed);
      if (machine::Speaker* speaker = TheSpeaker()) {
        speaker->SetDivisor(entry.divisor, clock->Stamp());
      }
    }
  }
  g_tones.system_tick_phase = static_cast<std::uint8_t>(g_tones.system_tick_phase - 8);
  if (g_tones.system_tick_phase == 0) {
    clock->CallSystemClockHandler();
  } else {
    clock->AcknowledgeTick();
  }
}

void StartToneClock() {
  machine::ToneClock* clock = Clock();
  HoldTick();
  if (!g_tones.clock_on.exchange(true, std::memory_order_relaxed)) {
    clock->Start();
    if (machine::Speaker* speaker = TheSpeaker()) {
      const machine::TimerTime now = clock->Stamp();
      speaker->Prepare(now);
      speaker->SetGate(true, now);
    }
  }
  ReleaseTick();
}

// Rounds to the nearest integer, ties to even, as the coprocessor does.
double RoundEven(double v) { return std::nearbyint(v); }

}  // namespace

void PlayTone(std::int16_t frequency, float duration) {
  // A negative duration is an error; a zero one (exponent bits clear)
  // silences what sounds and what waits.
  std::uint32_t bits;
  std::memcpy(&bits, &duration, sizeof bits);
  if (bits & 0x80000000u) RaiseError(kIllegalFunctionCall);
  if (((bits >> 16) & 0x7FFFu) == 0) {
    StopTones();
    return;
  }
  // Range: the conversion to a 32-bit integer fails from 2^31 up, on an
  // infinity and on a NaN.
  const double d = duration;
  if (!(d < 2147483648.0)) RaiseError(kOverflow);
  if (RoundEven(d) >= 65536.0) RaiseError(kIllegalFunctionCall);
  // The duration scaled by 22 (exact in double precision); the tone lasts
  // half as long again in tone-clock ticks, 33 ticks a ClockTick.
  double scaled = RoundEven(22.0 * d);
  if (scaled >= 65536.0) scaled = 65535.0;
  const auto count = static_cast<std::uint32_t>(scaled);
  if (count == 0) return;  // too short to sound a tick
  // Wait until at most one tone waits and the current one is in its last
  // tick, answering Ctrl+Break on every look.
  machine::ToneClock* clock = Clock();
  TestBreak();
  while ((g_tones.tones_waiting.load(std::memory_order_relaxed) |
          g_tones.ticks_left.load(std::memory_order_relaxed)) >= 2) {
    clock->WaitForTick();
    TestBreak();
  }
  // A full queue: wait for the tick to take an entry.
  while (g_tones.tones_waiting.load(std::memory_order_relaxed) >= kQueueEntries)
    clock->WaitForTick();
  // Frequency: a rest, or 37 to 32767 Hz.
  if (frequency != 0 && frequency < 37) RaiseError(kIllegalFunctionCall);
  // The timer divisor (a rest divides by 65535: a count of 18, 66 kHz,
  // which no one hears) and the length in tone-clock ticks.
  const std::uint32_t divisor = static_cast<std::uint32_t>(machine::kTimerHz) /
                                (frequency == 0 ? 65535u : static_cast<std::uint32_t>(frequency));
  std::uint32_t length = count + count / 2;
  if (length > 65535) length = 65535;
  // No tone clock, no queue: nothing can sound.
  if (clock == nullptr || g_tones.queue == nullptr) return;
  // Queue the tone.
  HoldTick();
  g_tones.queue[g_tones.tail] =
      ToneEntry{static_cast<std::uint16_t>(length), static_cast<std::uint16_t>(divisor)};
  g_tones.tail = static_cast<std::uint16_t>((g_tones.tail + 1) % kQueueEntries);
  g_tones.tones_waiting.store(
      static_cast<std::uint16_t>(g_tones.tones_waiting.load(std::memory_order_relaxed) + 1),
      std::memory_order_relaxed);
  ReleaseTick();
  StartToneClock();  // if it is not running yet
}

void StopTones() {
  HoldTick();
  StopTonesHeld();
  ReleaseTick();
}

void InitToneGenerator() {
  if (g_tones.queue == nullptr) {
    void* storage = ::operator new(kQueueStorageBytes, std::nothrow);
    if (storage == nullptr) RaiseError(kOutOfMemory);
    g_tones.queue = static_cast<ToneEntry*>(storage);
  }
  g_tones.system_tick_phase = 8;
  if (machine::ToneClock* clock = Clock()) clock->SetTickRoutine(OnToneTick);
  StopTones();
}

void ShutdownToneGenerator() {
  StopTones();
  if (machine::Speaker* speaker = TheSpeaker()) speaker->Drain();
  ::operator delete(g_tones.queue);
  g_tones.queue = nullptr;
}

bool ToneClockRunning() { return g_tones.clock_on.load(std::memory_order_relaxed); }

void WaitForTonesToEnd() {
  machine::ToneClock* clock = Clock();
  while (ToneClockRunning()) clock->WaitForTick();
}

}  // namespace tarnwick
