/*
 * Sets the default stack size through a temporary attribute object.
 */
#include "machine/posix/os/thread_stack_default.h"

#include <pthread.h>

namespace machine::posix::os {

bool SetDefaultThreadStack(std::size_t bytes) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  // The default changes only if the size was accepted first.
  bool set = pthread_attr_setstacksize(&attr, bytes) == 0 && pthread_setattr_default_np(&attr) == 0;
  pthread_attr_destroy(&attr);
  return set;
}

}  // namespace machine::posix::os
