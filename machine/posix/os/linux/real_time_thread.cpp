#include "machine/posix/os/real_time_thread.h"

#include <pthread.h>
#include <sched.h>

namespace machine::posix::os {

// Needs CAP_SYS_NICE or an RLIMIT_RTPRIO of at least the priority.
bool MakeThisThreadRealTime(int priority) {
  sched_param param{};
  param.sched_priority = priority;
  return pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
}

}  // namespace machine::posix::os
