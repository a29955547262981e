// Found ahead of the system's header in the strict POSIX build check.
#error "<sys/inotify.h> is not POSIX: its calls go in machine/posix/os/<system>/"
