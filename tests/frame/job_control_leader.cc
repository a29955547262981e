// A session leader that runs one program as a foreground job, as a
// job-control shell does: the program gets a process group of its own, in
// the terminal's foreground, with this process as its parent in the same
// session, so the kernel carries out its stops. It waits through every stop
// and ends the way the program ended.
// Usage: job_control_leader PROGRAM [ARGS...]
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

int main(int argc, char** argv) {
  if (argc < 2) return 127;
  constexpr int kTerminal = 2;  // standard error stays on the terminal
  ::signal(SIGTTOU, SIG_IGN);   // handing the foreground over from here
  const pid_t child = ::fork();
  if (child < 0) return 127;
  if (child == 0) {
    ::setpgid(0, 0);
    ::tcsetpgrp(kTerminal, ::getpid());
    ::signal(SIGTTOU, SIG_DFL);
    ::execv(argv[1], argv + 1);
    ::_exit(127);
  }
  ::setpgid(child, child);
  ::tcsetpgrp(kTerminal, child);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return 127;
  }
  if (WIFSIGNALED(status)) {
    ::signal(WTERMSIG(status), SIG_DFL);
    ::raise(WTERMSIG(status));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 127;
}
