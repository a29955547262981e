#include "machine/posix/sound/sdl_speaker.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <system_error>

#include "machine/posix/os/timer_slack.h"
#include "machine/posix/system/monotonic_clock.h"

namespace machine::posix {
namespace {

// Standard error goes to /dev/null while SDL and the audio libraries under
// it open or close the device: ALSA, for one, prints there when it finds no
// device, which would spoil the screen.
class QuietStandardError {
 public:
  QuietStandardError() {
    std::fflush(stderr);
    saved_ = ::dup(STDERR_FILENO);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) ::dup2(null, STDERR_FILENO);
    if (null >= 0) ::close(null);
  }
  ~QuietStandardError() {
    std::fflush(stderr);
    if (saved_ >= 0) {
      ::dup2(saved_, STDERR_FILENO);
      ::close(saved_);
    }
  }
  QuietStandardError(const QuietStandardError&) = delete;
  QuietStandardError& operator=(const QuietStandardError&) = delete;

 private:
  int saved_ = -1;
};

void SDLCALL NoLog(void*, int, SDL_LogPriority, const char*) {}

// SDL's start-up connects to the session bus. Where none is named and none
// waits at $XDG_RUNTIME_DIR/bus, libdbus would start one for the X display
// (dbus-launch --autolaunch) that outlives the program; "disabled:" tells it
// there is none. The sound needs no session bus.
void KeepOffAnAutolaunchedSessionBus() {
  if (std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr) return;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime) {
    struct stat st {};
    const std::string bus = std::string(runtime) + "/bus";
    if (::stat(bus.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) return;
  }
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
}

// Gives back the audio subsystem, and SDL as a whole (its hints too) when
// nothing else of it is in use.
void QuitAudio() {
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
}

constexpr TimerTime kTailClocks = wave::SpeakerTimeline::kTailClocks;

// The buffer's length on the timeline, rounded up.
constexpr TimerTime kBufferClocks =
    (SdlSpeaker::kBufferFrames * kTimerHz + SquareWave::kRate - 1) / SquareWave::kRate;
// The render delay covers a late caller's headroom, the buffer the callback
// fills ahead of the present and a margin for the threads' own wake-ups.
static_assert(SdlSpeaker::kRenderDelay >= kCallerHeadroom + kBufferClocks + kTimerHz / 400);

std::chrono::steady_clock::time_point SteadyAt(std::int64_t monotonic_ns) {
  // steady_clock is CLOCK_MONOTONIC.
  return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(monotonic_ns));
}

}  // namespace

SdlSpeaker::SdlSpeaker(std::chrono::milliseconds rest_after) : silence_(rest_after) {
  // SDL asks PulseAudio for a stream buffer of one callback's samples, which
  // runs dry whenever its thread wakes a little late: a click. A deeper
  // buffer only adds to the delay, which every sound shares; the user's own
  // setting wins. (Set here, before any other thread of this object runs.)
  ::setenv("PULSE_LATENCY_MSEC", kPulseLatencyMs, 0);
  KeepOffAnAutolaunchedSessionBus();
  try {
    device_thread_ = std::thread([this] { RunDevice(); });
  } catch (const std::system_error&) {
    // No device: started() tells, and the run ends at start-up with its report.
    state_.store(kAbsent);
    first_opening_done_ = true;
  }
}

SdlSpeaker::~SdlSpeaker() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ending_ = true;
  }
  wake_.notify_all();
  if (device_thread_.joinable()) device_thread_.join();
  if (left_open_) {
    CloseDevice();
    QuietStandardError quiet;
    QuitAudio();
  }
}

bool SdlSpeaker::WaitUntilOpen() {
  std::unique_lock<std::mutex> lock(mutex_);
  first_opening_.wait(lock, [&] { return first_opening_done_; });
  return state_.load() != kAbsent;
}

void SdlSpeaker::RunDevice() {
  // The smallest timer slack, which SDL's audio thread inherits: a driver
  // that paces itself by sleeps (the disk driver) keeps closer to real time.
  os::UseSmallestTimerSlack();
  bool tables = true;
  try {
    SquareWave::BuildTables();  // here, beside the caller's start, not in the first callback
  } catch (const std::bad_alloc&) {
    tables = false;  // no room for them: silent, as without a device
  }
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "tarnwick");
  SDL_LogSetOutputFunction(NoLog, nullptr);
  bool audio_up = false;
  if (tables) {
    QuietStandardError quiet;
    audio_up = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
  }
  const bool opened = audio_up && OpenDevice();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    first_opening_done_ = true;
  }
  first_opening_.notify_all();

  std::unique_lock<std::mutex> lock(mutex_);
  while (opened && !ending_) {
    if (state_.load() == kResting) {
      if (head_.load() != tail_.load()) {
        lock.unlock();
        const bool again = OpenDevice();
        lock.lock();
        if (!again) break;
      } else {
        wake_.wait(lock);
      }
      continue;
    }
    if (state_.load() != kOpen) break;
    const SpeakerSilence::Step next =
        may_rest_ ? silence_.Next(MonotonicNs(), SoundFullyRendered())
                  : SpeakerSilence::Step{SpeakerSilence::Step::kWaitForChange};
    if (next.kind == SpeakerSilence::Step::kWaitForChange) {
      wake_.wait(lock);  // a silence begun, or the end
    } else if (next.kind == SpeakerSilence::Step::kWaitUntil) {
      wake_.wait_until(lock, SteadyAt(next.until_ns));
    } else {
      lock.unlock();
      CloseDevice();
      SetState(kResting);
      if (wave::SpeakerWatch* watch = timeline_.watch()) watch->Rested();
      lock.lock();
    }
  }
  const bool leave_open = leave_open_ && state_.load() == kOpen;
  lock.unlock();
  if (leave_open) {
    // The sound was taken whole: the device plays on, silent, and closes
    // with the process (or the destructor).
    left_open_ = true;
    SetState(kAbsent);
    SDL_TLSCleanup();
    return;
  }
  if (state_.load() == kOpen) CloseDevice();
  SetState(kAbsent);
  if (audio_up) {
    QuietStandardError quiet;
    QuitAudio();
  }
  SDL_TLSCleanup();  // SDL's per-thread state (its error text) goes with the thread
}

bool SdlSpeaker::OpenDevice() {
  SDL_AudioDeviceID device = 0;
  {
    QuietStandardError quiet;
    SDL_AudioSpec want{};
    SDL_AudioSpec have{};
    want.freq = SquareWave::kRate;
    want.format = AUDIO_F32SYS;
    want.channels = 1;
    want.samples = kBufferFrames;
    want.callback = &SdlSpeaker::Callback;
    want.userdata = this;
    fresh_device_ = true;
    device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  }
  if (device == 0) {
    SetState(kAbsent);
    head_.store(tail_.load());  // nothing will ever take them
    return false;
  }
  device_ = device;
  const char* driver = SDL_GetCurrentAudioDriver();
  const bool to_file = driver != nullptr && std::strcmp(driver, "disk") == 0;
  to_file_.store(to_file);
  may_rest_ = !to_file;
  if (wave::SpeakerWatch* watch = timeline_.watch()) watch->Opened();
  SetState(kOpen);
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

void SdlSpeaker::CloseDevice() {
  QuietStandardError quiet;
  SDL_CloseAudioDevice(device_);
  device_ = 0;
}

void SdlSpeaker::SetState(State state) {
  state_.store(state);
  progress_.Signal();  // a Drain looks again
}

bool SdlSpeaker::SoundFullyRendered() const {
  return head_.load() == tail_.load() && timeline_.RenderedWhole(silence_.last_change_at());
}

bool SdlSpeaker::SoundTakenByDevice() const {
  // Everything up to the last change, and then as much again as the device
  // holds ahead of what it plays. That is at least the buffer each callback
  // fills, so the buffer that held the end was handed to the device (SDL's
  // thread writes it before it calls back again).
  const double lead = std::max(device_lead_.load(), static_cast<double>(kBufferFrames));
  const auto lead_clocks = static_cast<TimerTime>(std::ceil(lead / SquareWave::kSamplesPerClock));
  return timeline_.emitted_to() >= silence_.last_change_at() + kTailClocks + lead_clocks;
}

void SdlSpeaker::Drain() {
  WaitUntilOpen();
  WriteChangeLog();
  using Look = RenderProgress::Look;
  const bool taken = progress_.Wait(
      [&] {
        switch (state_.load()) {
          case kOpen: return SoundTakenByDevice() ? Look::kDone : Look::kRendering;
          case kResting: return head_.load() == tail_.load() ? Look::kGivenUp : Look::kDeviceComing;
          case kOpening: return Look::kDeviceComing;
          default: return Look::kGivenUp;
        }
      },
      kDrainLimit, kDrainStall);
  // SDL's disk driver writes through a stdio buffer: the recording is whole
  // on disk now, whatever becomes of the device.
  if (taken && to_file_.load()) std::fflush(nullptr);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ending_ = true;
    leave_open_ = taken;
  }
  wake_.notify_all();
  if (device_thread_.joinable()) device_thread_.join();
}

void SdlSpeaker::Queue(const SpeakerChange& c) {
  if (state_.load() == kAbsent) return;
  const std::uint32_t tail = tail_.load(std::memory_order_relaxed);
  if (tail - head_.load(std::memory_order_acquire) >= kRingSize) {
    if (wave::SpeakerWatch* watch = timeline_.watch()) watch->Dropped();
    return;
  }
  ring_[tail % kRingSize] = c;
  silence_.Noted(c, MonotonicNs());
  tail_.store(tail + 1);
  // The device thread starts counting a silence, or opens a resting device.
  if (c.kind == SpeakerChange::kGateOff || state_.load() == kResting) {
    std::lock_guard<std::mutex> lock(mutex_);
    wake_.notify_one();
  }
}

const SpeakerChange* SdlSpeaker::RingSource::Peek() {
  const std::uint32_t head = speaker->head_.load(std::memory_order_relaxed);
  if (head == speaker->tail_.load(std::memory_order_acquire)) return nullptr;
  return &speaker->ring_[head % kRingSize];
}

void SdlSpeaker::RingSource::Pop() {
  speaker->head_.store(speaker->head_.load(std::memory_order_relaxed) + 1,
                       std::memory_order_release);
}

void SDLCALL SdlSpeaker::Callback(void* self, Uint8* stream, int len) {
  static_cast<SdlSpeaker*>(self)->Fill(reinterpret_cast<float*>(stream),
                                       len / static_cast<int>(sizeof(float)));
}

void SdlSpeaker::Fill(float* out, int n) {
  const std::int64_t now_ns = MonotonicNs();
  if (fresh_device_) {
    fresh_device_ = false;
    filling_ = true;
    device_start_ns_ = now_ns;
    device_start_sample_ = timeline_.wave().next();
  } else if (now_ns - last_callback_ns_ >= kBufferNs / 2) {
    filling_ = false;
  }
  last_callback_ns_ = now_ns;
  // A device just opened that still fills its buffers (callbacks back to
  // back, as a sound server's stream does when it starts) asks far ahead of
  // the present.
  if (filling_ && !timeline_.wave().gate()) {
    timeline_.RenderAhead(out, n, TimerNow());
  } else {
    RingSource source{this};
    timeline_.Render(out, n, TimerNow(), source);
  }
  PublishLead(now_ns);
  progress_.Rendered();
}

void SdlSpeaker::PublishLead(std::int64_t now_ns) {
  // How far the device has asked ahead of the wall clock since it opened:
  // what its buffers hold beyond the sample being played.
  const double lead = static_cast<double>(timeline_.wave().next() - device_start_sample_) -
                      static_cast<double>(now_ns - device_start_ns_) * SquareWave::kRate / 1e9;
  if (lead > device_lead_.load()) device_lead_.store(lead);
}

}  // namespace machine::posix

// What the sanitizers are told of the sound server's client library, which
// SDL loads to reach PulseAudio: it keeps a few blocks for the life of the
// process after the device is closed, and its threads share memory through
// its own shared-memory ring and semaphores, which the race detector cannot
// see. Neither is ours to fix; everything of ours is still checked.
#if defined(__SANITIZE_ADDRESS__)
#define TARNWICK_SANITIZED_ADDRESSES 1
#elif defined(__SANITIZE_THREAD__)
#define TARNWICK_SANITIZED_THREADS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARNWICK_SANITIZED_ADDRESSES 1
#elif __has_feature(thread_sanitizer)
#define TARNWICK_SANITIZED_THREADS 1
#endif
#endif
#ifdef TARNWICK_SANITIZED_ADDRESSES
extern "C" const char* __lsan_default_suppressions() { return "leak:libpulse.so\n"; }
#endif
#ifdef TARNWICK_SANITIZED_THREADS
extern "C" const char* __tsan_default_suppressions() {
  return "race:libpulse.so\nrace:libpulsecommon\n";
}
#endif
