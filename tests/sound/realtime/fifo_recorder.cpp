/*
 * A background thread drains a named pipe into one byte buffer, which is handed back as floats
 * once recording stops. The buffer has no lock: after the thread starts, it alone touches the
 * bytes until Stop() has joined it, and only then does Stop() read the remainder and convert.
 */
#include "tests/sound/realtime/fifo_recorder.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace sound_test {
namespace {

constexpr int kPipeBytes = 1 << 20;  // 5 s of 48 kHz float mono
constexpr int kPollMs = 20;

}  // namespace

FifoRecorder::FifoRecorder(std::string path) : path_(std::move(path)) {
  ::unlink(path_.c_str());
  if (::mkfifo(path_.c_str(), 0600) != 0) return;
  fd_ = ::open(path_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) return;
  ::fcntl(fd_, F_SETPIPE_SZ, kPipeBytes);  // more slack for a reader kept waiting
  reader_ = std::thread([this] {
    while (!stop_.load()) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, kPollMs) > 0) ReadAvailable();
    }
  });
}

FifoRecorder::~FifoRecorder() {
  Stop();
  ::unlink(path_.c_str());
}

void FifoRecorder::ReadAvailable() {
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd_, buf, sizeof buf);
    // The descriptor is non-blocking, so an empty pipe gives -1 here; a blocking read would hang
    // and Stop() could not join the thread.
    if (n <= 0) return;
    bytes_.append(buf, static_cast<std::size_t>(n));
  }
}

std::vector<float> FifoRecorder::Stop() {
  if (fd_ < 0) return {};
  stop_.store(true);
  if (reader_.joinable()) reader_.join();
  ReadAvailable();
  ::close(fd_);
  fd_ = -1;
  // Whole samples only: 10 bytes give 2 floats, and the last 2 bytes are left out.
  std::vector<float> samples(bytes_.size() / sizeof(float));
  if (!samples.empty()) std::memcpy(samples.data(), bytes_.data(), samples.size() * sizeof(float));
  return samples;
}

}  // namespace sound_test
