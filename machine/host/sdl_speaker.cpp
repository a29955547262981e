#include "machine/host/sdl_speaker.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>

#include "machine/host/tone_clock_thread.h"

namespace machine::host {
namespace {

std::int64_t MonotonicNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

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

// Gives back the audio subsystem, and SDL as a whole (its hints too) when
// nothing else of it is in use.
void QuitAudio() {
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
}

// The steps' tails: a change is fully out once the output is this far past it.
constexpr TimerTime kTailClocks =
    static_cast<TimerTime>(SquareWave::kTaps / SquareWave::kSamplesPerClock) + 1;

}  // namespace

SdlSpeaker::SdlSpeaker()
    : opener_([this] {
        Open();
        SDL_TLSCleanup();  // SDL's per-thread state (its error text) goes with the thread
      }) {}

SdlSpeaker::~SdlSpeaker() {
  if (opener_.joinable()) opener_.join();
  Close();
}

bool SdlSpeaker::WaitUntilOpen() {
  if (opener_.joinable()) opener_.join();
  return state_.load() == kOpen;
}

void SdlSpeaker::Open() {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "tarnwick");
  SDL_LogSetOutputFunction(NoLog, nullptr);
  SDL_AudioDeviceID device = 0;
  {
    QuietStandardError quiet;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
      SDL_AudioSpec want{};
      SDL_AudioSpec have{};
      want.freq = SquareWave::kRate;
      want.format = AUDIO_F32SYS;
      want.channels = 1;
      want.samples = kBufferFrames;
      want.callback = &SdlSpeaker::Callback;
      want.userdata = this;
      device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    }
    if (device == 0) QuitAudio();
  }
  if (device == 0) {
    state_.store(kAbsent);
    head_.store(tail_.load());  // nothing will ever take them
    return;
  }
  device_ = device;
  state_.store(kOpen);
  SDL_PauseAudioDevice(device_, 0);
}

void SdlSpeaker::Close() {
  if (state_.exchange(kAbsent) != kOpen) return;
  QuietStandardError quiet;
  SDL_CloseAudioDevice(device_);
  QuitAudio();
  device_ = 0;
}

void SdlSpeaker::Drain() {
  if (opener_.joinable()) opener_.join();
  if (state_.load() != kOpen) return;
  const TimerTime last = last_change_at_.load();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDrainLimitMs);
  while (emitted_to_.load() < last + kTailClocks && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  Close();
}

void SdlSpeaker::Push(const SpeakerChange& c) {
  if (state_.load(std::memory_order_relaxed) == kAbsent) return;
  const std::uint32_t tail = tail_.load(std::memory_order_relaxed);
  if (tail - head_.load(std::memory_order_acquire) >= kRingSize) {
    dropped_.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  ring_[tail % kRingSize] = c;
  tail_.store(tail + 1, std::memory_order_release);
  last_change_at_.store(c.at, std::memory_order_relaxed);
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
  callbacks_.fetch_add(1, std::memory_order_relaxed);
  const TimerTime target = TimerNow() - kRenderDelay;
  RingSource source{this};
  const SpeakerChange* pending = source.Peek();
  // Where the next sample stands on the timeline: anchored afresh while the
  // speaker is off and has been for a while, never past a change still to
  // sound (a late opening or a stalled device delays a sound, never cuts it).
  if (!anchored_ || (!wave_.gate() && target - wave_.last_change_at() >= kQuietBeforeAnchor)) {
    TimerTime at = target;
    if (pending && pending->at < at) at = pending->at;
    if (anchored_) at = std::max(at, wave_.last_change_at());
    if (!anchored_ || std::llabs(at - wave_.TimeOfNext()) > kToneTickClocks / 2) {
      wave_.Anchor(at);
      if (anchored_) anchors_.fetch_add(1, std::memory_order_relaxed);
    }
    anchored_ = true;
  } else if (target - wave_.TimeOfNext() > kMaxLag) {
    wave_.Anchor(target);
    forced_anchors_.fetch_add(1, std::memory_order_relaxed);
  }
  wave_.Render(out, n, source);
  emitted_to_.store(wave_.TimeOfNext(), std::memory_order_release);
  late_changes_.store(wave_.late_changes(), std::memory_order_relaxed);
  worst_lateness_.store(wave_.worst_lateness(), std::memory_order_relaxed);
  // The first audible sample (the centre of the wave's first step) has
  // been handed to the device.
  if (first_sound_ns_.load(std::memory_order_relaxed) == 0 && wave_.first_start_at() >= 0 &&
      wave_.PositionOf(wave_.first_start_at()) + SquareWave::kDelay < wave_.next()) {
    first_sound_at_.store(wave_.first_start_at(), std::memory_order_relaxed);
    first_sound_ns_.store(MonotonicNs(), std::memory_order_relaxed);
  }
}

SdlSpeaker::Stats SdlSpeaker::stats() const {
  Stats s;
  s.callbacks = callbacks_.load();
  s.anchors = anchors_.load();
  s.forced_anchors = forced_anchors_.load();
  s.late_changes = late_changes_.load();
  s.worst_lateness = worst_lateness_.load();
  s.dropped = dropped_.load();
  s.first_sound_ns = first_sound_ns_.load();
  s.first_sound_at = first_sound_at_.load();
  return s;
}

}  // namespace machine::host
