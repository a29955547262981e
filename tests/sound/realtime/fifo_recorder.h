// Records what a sound driver writes into a named pipe: SDL's disk driver
// (which truncates a regular file each time it opens the device) or
// PulseAudio's pipe sink. The pipe is held open for reading and writing, so
// a writer may close and open it again and its sessions follow each other
// in one recording.
#pragma once
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace sound_test {

class FifoRecorder {
 public:
  // Makes the pipe at `path` and starts reading; ok() is false if it could not.
  explicit FifoRecorder(std::string path);
  ~FifoRecorder();
  FifoRecorder(const FifoRecorder&) = delete;
  FifoRecorder& operator=(const FifoRecorder&) = delete;

  bool ok() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }
  // Stops reading (taking what is still in the pipe) and gives the samples:
  // native-endian 32-bit floats.
  std::vector<float> Stop();

 private:
  void ReadAvailable();

  std::string path_;
  int fd_ = -1;
  std::string bytes_;
  std::atomic<bool> stop_{false};
  std::thread reader_;
};

}  // namespace sound_test
