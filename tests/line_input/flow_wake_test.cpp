// The main flow's wake on the POSIX machine: a raise is never lost between
// two waits, and a wait on a descriptor ends at a raise, at the
// descriptor, or at its limit, whichever comes.
#include "machine/posix/system/flow_wake.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

namespace {

using machine::posix::FlowWake;
using Woke = FlowWake::Woke;

// A pipe nobody writes to unless the test does.
struct Pipe {
  Pipe() { EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0); }
  ~Pipe() {
    for (int fd : fds) ::close(fd);
  }
  int fds[2] = {-1, -1};
};

TEST(FlowWake, ARaiseBeforeTheWaitEndsItOnceWithOrWithoutADescriptor) {
  for (const bool on_descriptor : {false, true}) {
    SCOPED_TRACE(on_descriptor ? "on a silent descriptor" : "on the wake alone");
    Pipe silent;
    const int fd = on_descriptor ? silent.fds[0] : -1;
    FlowWake wake;
    wake.Raise();
    wake.Raise();
    EXPECT_EQ(wake.Wait(fd, -1), Woke::kRaised) << "the raises came before the wait";
    EXPECT_EQ(wake.Wait(fd, 0), Woke::kTimedOut) << "both were seen by the first wait";
  }
}

TEST(FlowWake, AWaitWithoutLimitEndsAtARaiseFromAnotherThread) {
  for (const bool on_descriptor : {false, true}) {
    SCOPED_TRACE(on_descriptor ? "on a silent descriptor" : "on the wake alone");
    Pipe silent;
    FlowWake wake;
    // The pipe is made at the first wait on a descriptor: one raise after it.
    if (on_descriptor) {
      EXPECT_EQ(wake.Wait(silent.fds[0], 0), Woke::kTimedOut);
    }
    std::thread raiser([&] { wake.Raise(); });
    EXPECT_EQ(wake.Wait(on_descriptor ? silent.fds[0] : -1, -1), Woke::kRaised);
    raiser.join();
  }
}

TEST(FlowWake, AReadableOrClosedDescriptorIsReady) {
  for (const bool close_it : {false, true}) {
    SCOPED_TRACE(close_it ? "its writer closed" : "a byte written");
    Pipe pipe;
    FlowWake wake;
    if (close_it) {
      ::close(pipe.fds[1]);
      pipe.fds[1] = -1;
    } else {
      ASSERT_EQ(::write(pipe.fds[1], "x", 1), 1);
    }
    EXPECT_EQ(wake.Wait(pipe.fds[0], -1), Woke::kReady);
  }
}

}  // namespace
