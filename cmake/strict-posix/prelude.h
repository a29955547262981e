// Included first in the strict POSIX build check (cmake/strict-posix.cmake).
// GCC's C++ library is built for glibc with its GNU extensions on, and its
// headers call these few outside POSIX: they are declared here for those
// headers alone, with glibc's prototypes.
#include <pthread.h>
#include <time.h>

extern "C" {
long syscall(long number, ...) noexcept;
int pthread_cond_clockwait(pthread_cond_t*, pthread_mutex_t*, clockid_t, const struct timespec*);
int pthread_mutex_clocklock(pthread_mutex_t*, clockid_t, const struct timespec*) noexcept;
int pthread_rwlock_clockrdlock(pthread_rwlock_t*, clockid_t, const struct timespec*) noexcept;
int pthread_rwlock_clockwrlock(pthread_rwlock_t*, clockid_t, const struct timespec*) noexcept;
}
