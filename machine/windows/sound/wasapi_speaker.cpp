/*
 * Plays the speaker's changes through WASAPI from a thread of its own. Queue appends changes under
 * mutex_; the device thread opens the default output at the first one, renders the timeline into
 * each buffer the engine asks for, and closes the device again once silence_ calls for rest.
 * Everything that touches the device runs on that thread, while Drain follows it from outside
 * through state_, played_to_ and progress_.
 */
#include "machine/windows/sound/wasapi_speaker.h"

#include <audioclient.h>
#include <mmdeviceapi.h>
#include <mmreg.h>
#include <objbase.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "machine/windows/system/monotonic_clock.h"

namespace machine::windows {
namespace {

constexpr int kRate = SquareWave::kRate;
constexpr TimerTime kTailClocks = wave::SpeakerTimeline::kTailClocks;
#ifndef AUDCLNT_STREAMFLAGS_AUTOCONVERTPCM
constexpr DWORD AUDCLNT_STREAMFLAGS_AUTOCONVERTPCM = 0x80000000;
#endif
#ifndef AUDCLNT_STREAMFLAGS_SRC_DEFAULT_QUALITY
constexpr DWORD AUDCLNT_STREAMFLAGS_SRC_DEFAULT_QUALITY = 0x08000000;
#endif

// Clears the pointer as well, so a second release, or one of a pointer never filled, does nothing.
template <class T>
void ReleaseCom(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

WAVEFORMATEXTENSIBLE FloatFormat(int channels) {
  WAVEFORMATEXTENSIBLE f{};
  f.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
  f.Format.nChannels = static_cast<WORD>(channels);
  f.Format.nSamplesPerSec = kRate;
  f.Format.wBitsPerSample = 32;
  // A frame is one 4-byte float for each channel: stereo takes 8 bytes, at 48 kHz 384,000 bytes a
  // second.
  f.Format.nBlockAlign = static_cast<WORD>(4 * channels);
  f.Format.nAvgBytesPerSec = kRate * f.Format.nBlockAlign;
  f.Format.cbSize = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
  f.Samples.wValidBitsPerSample = 32;
  f.dwChannelMask = channels == 1 ? SPEAKER_FRONT_CENTER : SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT;
  f.SubFormat = KSDATAFORMAT_SUBTYPE_IEEE_FLOAT;
  return f;
}

}  // namespace

WasapiSpeaker::WasapiSpeaker(std::chrono::milliseconds rest_after) : silence_(rest_after) {
  // Made before the thread that waits on it starts. It resets itself, so each signal lets one wait
  // through.
  buffer_event_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  device_thread_ = std::thread([this] { RunDevice(); });
}

WasapiSpeaker::~WasapiSpeaker() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ending_ = true;
  }
  // The thread sleeps either on changed_ (device closed) or on buffer_event_ (device open), so
  // both are signalled, after ending_ is set.
  changed_.notify_all();
  SetEvent(buffer_event_);
  if (device_thread_.joinable()) device_thread_.join();
  CloseHandle(buffer_event_);
}

void WasapiSpeaker::Queue(const SpeakerChange& c) {
  // Noted before the change is queued: the device thread compares what it has rendered with
  // last_change_at, and must not judge by the earlier change once this one has been taken.
  silence_.Noted(c, MonotonicNs());
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (state_.load() == kAbsent) return;  // no device: silent
    queue_.push_back(c);
  }
  changed_.notify_all();
}

// Moves the front change out of the queue into held, so the timeline can read it without the lock
// while Queue goes on adding. Until Pop, further calls return the same change.
const SpeakerChange* WasapiSpeaker::QueueSource::Peek() {
  if (holding) return &held;
  std::lock_guard<std::mutex> lock(speaker->mutex_);
  if (speaker->queue_.empty()) return nullptr;
  held = speaker->queue_.front();
  speaker->queue_.pop_front();
  holding = true;
  return &held;
}

void WasapiSpeaker::QueueSource::Pop() { holding = false; }

bool WasapiSpeaker::OpenDevice() {
  IMMDeviceEnumerator* devices = nullptr;
  IMMDevice* device = nullptr;
  bool ok = SUCCEEDED(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL,
                                       __uuidof(IMMDeviceEnumerator),
                                       reinterpret_cast<void**>(&devices))) &&
            SUCCEEDED(devices->GetDefaultAudioEndpoint(eRender, eConsole, &device)) &&
            SUCCEEDED(device->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr,
                                       reinterpret_cast<void**>(&client_)));
  ReleaseCom(device);
  ReleaseCom(devices);
  if (!ok) {
    ReleaseCom(client_);
    return false;
  }
  // 48 kHz float, mono where the engine converts, else in the mix's
  // channel count when the mix runs at 48 kHz.
  const DWORD flags = AUDCLNT_STREAMFLAGS_EVENTCALLBACK;
  WAVEFORMATEXTENSIBLE mono = FloatFormat(1);
  HRESULT hr = client_->Initialize(
      AUDCLNT_SHAREMODE_SHARED,
      flags | AUDCLNT_STREAMFLAGS_AUTOCONVERTPCM | AUDCLNT_STREAMFLAGS_SRC_DEFAULT_QUALITY,
      kBufferHns, 0, &mono.Format, nullptr);
  channels_ = 1;
  if (FAILED(hr)) {
    WAVEFORMATEX* mix = nullptr;
    // Without the conversion flags the engine takes only its own rate, so a mix at another rate
    // leaves hr failed and the device counts as absent.
    if (SUCCEEDED(client_->GetMixFormat(&mix)) && mix->nSamplesPerSec == kRate) {
      channels_ = mix->nChannels;
      WAVEFORMATEXTENSIBLE wide = FloatFormat(channels_);
      ReleaseCom(client_);
      // A client that failed Initialize is not used again: a fresh one.
      IMMDeviceEnumerator* again = nullptr;
      IMMDevice* dev = nullptr;
      if (SUCCEEDED(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL,
                                     __uuidof(IMMDeviceEnumerator),
                                     reinterpret_cast<void**>(&again))) &&
          SUCCEEDED(again->GetDefaultAudioEndpoint(eRender, eConsole, &dev)) &&
          SUCCEEDED(dev->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr,
                                  reinterpret_cast<void**>(&client_)))) {
        hr = client_->Initialize(AUDCLNT_SHAREMODE_SHARED, flags, kBufferHns, 0, &wide.Format,
                                 nullptr);
      }
      ReleaseCom(dev);
      ReleaseCom(again);
    }
    if (mix) CoTaskMemFree(mix);
  }
  // client_ is null here when the fresh client could not be activated.
  ok = client_ && SUCCEEDED(hr) && SUCCEEDED(client_->SetEventHandle(buffer_event_)) &&
       SUCCEEDED(client_->GetBufferSize(&buffer_frames_)) &&
       SUCCEEDED(
           client_->GetService(__uuidof(IAudioRenderClient), reinterpret_cast<void**>(&render_))) &&
       SUCCEEDED(client_->GetService(__uuidof(IAudioClock), reinterpret_cast<void**>(&clock_))) &&
       SUCCEEDED(clock_->GetFrequency(&clock_hz_)) && clock_hz_ > 0;
  if (ok) {
    timeline_.Unanchor();
    // The new client's clock starts from zero, so the count it is compared with must too.
    frames_written_ = 0;
    // The first buffer is filled before Start, so the device has samples from its first moment.
    ok = FillBuffer() && SUCCEEDED(client_->Start());
  }
  if (!ok) CloseDevice();
  return ok;
}

// Also clears up after an open that failed halfway, so any of the pointers may be null.
void WasapiSpeaker::CloseDevice() {
  if (client_) client_->Stop();
  ReleaseCom(clock_);
  ReleaseCom(render_);
  ReleaseCom(client_);
}

void WasapiSpeaker::Render(float* out, int frames) {
  // The source lives for this call only, so a change still held at the end would be lost with it.
  // Put back, it also keeps queue_ from being empty, and so the device from resting before the
  // change is played.
  QueueSource source{this};
  timeline_.Render(out, frames, TimerNow(), source);
  if (source.holding) {
    // The change looked at and not yet due goes back in front.
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_front(source.held);
  }
}

void WasapiSpeaker::SetState(int state) {
  state_.store(state);
  progress_.Signal();  // a Drain looks again
}

bool WasapiSpeaker::FillBuffer() {
  UINT32 padding = 0;
  if (FAILED(client_->GetCurrentPadding(&padding))) return false;
  // Only the free part is filled: with 4,800 frames in the buffer and 1,200 unplayed, 3,600 are
  // rendered. The min keeps the unsigned difference from wrapping.
  const UINT32 room = buffer_frames_ - std::min(padding, buffer_frames_);
  if (room == 0) return true;
  BYTE* data = nullptr;
  if (FAILED(render_->GetBuffer(room, &data))) return false;
  auto* out = reinterpret_cast<float*>(data);
  if (channels_ == 1) {
    Render(out, static_cast<int>(room));
  } else {
    std::vector<float> mono(room);
    Render(mono.data(), static_cast<int>(room));
    for (UINT32 i = 0; i < room; ++i) {
      // The one speaker sounds alike in all channels: with 6 channels, sample 2 goes to places 12
      // to 17.
      for (int c = 0; c < channels_; ++c) out[i * channels_ + c] = mono[i];
    }
  }
  if (FAILED(render_->ReleaseBuffer(room, 0))) return false;
  frames_written_ += room;
  // What the device has played, on the timeline: the samples written less
  // those it still holds.
  UINT64 position = 0;
  if (SUCCEEDED(clock_->GetPosition(&position, nullptr))) {
    // The position is in units of clock_hz_: 5,000,000 at 10 MHz is half a second, or 24,000
    // frames. With 26,400 written the device holds 2,400, so played_to_ lies 50 ms before the
    // timeline's next sample. The min keeps held from going negative if the clock runs ahead.
    const auto played = static_cast<std::int64_t>(position * kRate / clock_hz_);
    const double held = static_cast<double>(frames_written_ - std::min(played, frames_written_));
    played_to_.store(timeline_.wave().TimeOfNext() -
                     static_cast<TimerTime>(held / SquareWave::kSamplesPerClock));
  }
  progress_.Rendered();
  return true;
}

// The outer loop waits with the device closed, the inner one keeps it open and filled. The lock is
// dropped around each device call because Render takes mutex_ itself and would deadlock.
void WasapiSpeaker::RunDevice() {
  const bool com = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
  std::unique_lock<std::mutex> lock(mutex_);
  while (!ending_) {
    changed_.wait(lock, [&] { return ending_ || !queue_.empty(); });
    if (ending_) break;
    lock.unlock();
    const bool opened = OpenDevice();
    lock.lock();
    if (!opened) {
      // Done under the same lock in which Queue checks for kAbsent, so no change can pile up once
      // this thread has ended.
      queue_.clear();
      SetState(kAbsent);
      break;
    }
    SetState(kOpen);
    while (!ending_) {
      lock.unlock();
      // The engine signals each buffer it wants; the end signals it too.
      WaitForSingleObject(buffer_event_, INFINITE);
      const bool filled = FillBuffer();
      lock.lock();
      // A device that fails is closed like a resting one, and the next change, or one already
      // queued, opens the default output anew.
      if (!filled) break;
      const bool rendered_whole =
          queue_.empty() && timeline_.RenderedWhole(silence_.last_change_at());
      if (silence_.Next(MonotonicNs(), rendered_whole).kind == SpeakerSilence::Step::kRest) {
        break;  // at rest until the next change
      }
    }
    lock.unlock();
    CloseDevice();
    lock.lock();
    SetState(kIdle);
  }
  lock.unlock();
  // Only a successful CoInitializeEx may be balanced by this call.
  if (com) CoUninitialize();
}

// Waits until the device has played past the last change, its tail and one more buffer. kBufferHns
// counts 100 ns units, 10,000,000 to the second, so a buffer of 1,000,000 would add a tenth of
// kTimerHz. kDrainLimit bounds the wait.
void WasapiSpeaker::Drain() {
  WriteChangeLog();
  // The device's clock may run ahead of what its own buffers still play
  // (Wine's counts what it handed to the sound server): a buffer's worth
  // of silence after the sound is waited for too.
  const TimerTime until =
      silence_.last_change_at() + kTailClocks + kBufferHns * kTimerHz / 10'000'000;
  using Look = RenderProgress::Look;
  progress_.Wait(
      [&] {
        if (state_.load() != kOpen) return Look::kGivenUp;
        return played_to_.load() >= until ? Look::kDone : Look::kRendering;
      },
      kDrainLimit, kDrainLimit);
}

}  // namespace machine::windows
