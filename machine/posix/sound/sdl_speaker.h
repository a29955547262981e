// The host's speaker: the square wave rendered to the user's sound device
// through SDL2's audio, 48 kHz mono.
//
// Timing and drift are the speaker timeline's (speaker_timeline.h): the
// audio callback renders kRenderDelay behind the present, the changes coming
// to it through a lock-free ring. The delay is the smallest that holds: the
// tone clock's headroom for a late caller, one buffer of the device's, and
// a margin for the threads' wake-ups.
//
// Rest (speaker_silence.h): SDL's audio thread wakes for every buffer while
// a device is open, even paused, so once the speaker has been silent for
// rest_after the device is closed, and opened again by the next change (a
// local device or sound server opens well within the fixed delay; the
// wave's timeline is anchored afresh either way). SDL's disk driver is kept
// open: opening it again would start its file afresh.
//
// The end. Drain waits until the sound up to the last change, and as much
// silence after it as the device holds in its buffers, has been taken by
// the device, so that closing it cuts nothing that was due: the audio
// callback signals each buffer it fills (render_progress.h). The wait is
// bounded, and given up at once if the device takes nothing. A device that
// took the sound whole is then left open, playing silence: SDL's close
// waits on its audio thread (two buffers' sleep, and PulseAudio's stream
// drain), and the process's exit closes it at once; the destructor closes
// it otherwise. A device given up on is closed the slow way.
//
// PulseAudio. SDL asks for a stream buffer of one callback (3 ms), which
// runs dry, a click, whenever SDL's audio thread wakes a little late; the
// speaker asks for kPulseLatencyMs instead (PULSE_LATENCY_MSEC).
//
// The session bus. SDL's start-up asks for it; on an X display with none
// running, the speaker keeps libdbus from starting one that would outlive
// the program (DBUS_SESSION_BUS_ADDRESS set to "disabled:").
//
// No sound device (a server, an SSH session, CI): the opening fails, every
// change is dropped and the run goes on, timed by the tone clock, silent.
// SDL's own settings are honoured (SDL_AUDIODRIVER=disk with
// SDL_DISKAUDIOFILE records what would be heard). Whatever SDL and the audio
// libraries print while the device is opened and closed is kept off the
// terminal.
#pragma once
#include <SDL2/SDL.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "machine/native/render_progress.h"
#include "machine/native/speaker_silence.h"
#include "machine/native/wave/queued_speaker.h"
#include "machine/native/wave/speaker_timeline.h"
#include "machine/native/wave/square_wave.h"
#include "machine/speaker.h"

namespace machine::posix {

using wave::SquareWave;

class SdlSpeaker final : public wave::QueuedSpeaker {
 public:
  // A whole number of milliseconds: SDL's disk driver paces itself by whole-ms sleeps.
  static constexpr int kBufferFrames = 144;                       // 3 ms
  static constexpr TimerTime kRenderDelay = 7 * kToneTickClocks;  // 12.0 ms
  static constexpr std::chrono::milliseconds kRestAfter = SpeakerSilence::kRestAfter;
  // The stream buffer asked of PulseAudio, unless PULSE_LATENCY_MSEC says.
  static constexpr const char* kPulseLatencyMs = "25";
  // Drain's bound, and how long the device may take nothing before Drain
  // gives up on it.
  static constexpr std::chrono::milliseconds kDrainLimit{100};
  static constexpr std::chrono::milliseconds kDrainStall{40};

  // Opens the sound device on a thread of its own; changes that come before
  // it is open are kept and sound once it is.
  explicit SdlSpeaker(std::chrono::milliseconds rest_after = kRestAfter);
  ~SdlSpeaker() override;
  // False when its device thread could not be made.
  bool started() const { return device_thread_.joinable(); }
  SdlSpeaker(const SdlSpeaker&) = delete;
  SdlSpeaker& operator=(const SdlSpeaker&) = delete;

  void Drain() override;

 private:
  friend class SdlSpeakerProbe;  // tests and figures (tests/sound/realtime)

  enum State : int { kOpening, kOpen, kResting, kAbsent };
  static constexpr std::uint32_t kRingSize = 8192;  // about 14 s of ticks

  // Waits until the first opening has succeeded or failed; true with a device.
  bool WaitUntilOpen();
  void RunDevice();
  bool OpenDevice();
  void CloseDevice();
  void SetState(State state);
  bool SoundFullyRendered() const;
  bool SoundTakenByDevice() const;
  void Queue(const SpeakerChange& c) override;
  static void SDLCALL Callback(void* self, Uint8* stream, int len);
  void Fill(float* out, int n);
  void PublishLead(std::int64_t now_ns);

  // The consumer's view of the ring, for the timeline's Render.
  struct RingSource {
    SdlSpeaker* speaker;
    const SpeakerChange* Peek();
    void Pop();
  };
  static constexpr std::int64_t kBufferNs =
      std::int64_t{kBufferFrames} * 1'000'000'000 / SquareWave::kRate;

  std::array<SpeakerChange, kRingSize> ring_{};
  std::atomic<std::uint32_t> head_{0};  // taken by the callback
  std::atomic<std::uint32_t> tail_{0};  // written by the producer
  std::atomic<int> state_{kOpening};
  SpeakerSilence silence_;  // noted by the producer, read by the device thread

  // The device thread opens, rests and closes the device.
  std::mutex mutex_;
  std::condition_variable wake_;  // a change while resting, a silence begun, the end
  bool ending_ = false;
  bool first_opening_done_ = false;
  std::condition_variable first_opening_;
  SDL_AudioDeviceID device_ = 0;
  bool may_rest_ = true;
  std::atomic<bool> to_file_{false};  // SDL's disk driver
  bool leave_open_ = false;           // Drain saw the sound taken whole
  bool left_open_ = false;            // the device thread ended with the device open

  // The callback's own (the timeline's emitted_to and watch are any thread's).
  wave::SpeakerTimeline timeline_{kRenderDelay};
  bool fresh_device_ = true;  // set before each opening
  bool filling_ = true;       // the device fills its buffers, callbacks back to back
  std::int64_t last_callback_ns_ = 0;
  std::int64_t device_start_ns_ = 0;
  std::int64_t device_start_sample_ = 0;

  // Published by the callback for Drain, which waits on its progress.
  std::atomic<double> device_lead_{0};  // samples asked ahead of the wall clock, at most
  RenderProgress progress_;

  std::thread device_thread_;  // started once everything above is set
};

}  // namespace machine::posix
