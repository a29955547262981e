// A private PulseAudio server for one test or figure: no sound card, a pipe
// sink at 48 kHz float mono whose output is recorded, a socket of its own.
// Clients find it through the environment ClientEnvironment() gives.
#pragma once
#include <sys/types.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/sound/realtime/fifo_recorder.h"

namespace sound_test {

// Under the thread sanitizer a sound client runs several times slower, too
// slow to keep a sound server's 25 ms stream buffer filled or its device's
// rest on time: the server then plays silence the stamps know nothing of.
#if defined(__SANITIZE_THREAD__)
inline constexpr bool kTooSlowForASoundServer = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
inline constexpr bool kTooSlowForASoundServer = true;
#else
inline constexpr bool kTooSlowForASoundServer = false;
#endif
#else
inline constexpr bool kTooSlowForASoundServer = false;
#endif

class PulseServer {
 public:
  // Starts the server in `dir` and waits (a few seconds at most) until it
  // takes connections; running() tells whether it does, failure() why not.
  explicit PulseServer(const std::string& dir);
  ~PulseServer();
  PulseServer(const PulseServer&) = delete;
  PulseServer& operator=(const PulseServer&) = delete;

  bool running() const { return running_; }
  const std::string& failure() const { return failure_; }

  // PULSE_SERVER, PULSE_SINK and SDL_AUDIODRIVER for a client of this server.
  std::vector<std::pair<std::string, std::string>> ClientEnvironment() const;
  // Sets that environment in this process.
  void UseInThisProcess() const;

  // Ends the server and gives everything its sink played, silence included.
  std::vector<float> StopAndTakeRecording();
  // The server's own reports, from its log, of a client's stream running
  // dry (it then plays silence the client never sent): one line each.
  std::vector<std::string> Underruns() const;

 private:
  void Stop();

  std::string dir_;
  std::string socket_;
  std::unique_ptr<FifoRecorder> recorder_;
  pid_t pid_ = -1;
  bool running_ = false;
  std::string failure_;
};

}  // namespace sound_test
