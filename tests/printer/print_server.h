// A private CUPS scheduler for one test: cupsd in the foreground with its
// configuration, spool and state in a scratch directory, reached through
// its own socket. Its queues print through a small backend that writes each
// job's document to a file the test reads back.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace testing_support {

class PrintServer {
 public:
  PrintServer() = default;
  ~PrintServer();
  PrintServer(const PrintServer&) = delete;
  PrintServer& operator=(const PrintServer&) = delete;

  // Starts the scheduler and points this process's CUPS clients (and the
  // commands it runs) at it, with no user default destination. Empty on
  // success; otherwise why the scheduler cannot run on this machine.
  // extra_config: more lines for cupsd.conf.
  std::string Start(const std::string& extra_config = {});
  // Kills the scheduler at once, as a crash would.
  void Kill();
  // Stops the scheduler where it is: connections are still taken by the
  // system, but nothing answers them.
  void Freeze();

  // Runs a CUPS command (lpadmin, cupsreject, ...) against the scheduler;
  // its exit status, with its output in `output`.
  int Run(const std::vector<std::string>& argv, std::string* output = nullptr);
  // A queue printing into its own folder, enabled and accepting jobs.
  bool AddQueue(const std::string& queue);
  // From now on the queue's backend reports `reason` (a printer-state-reason
  // keyword such as "media-empty-error") and stops the queue, instead of
  // printing.
  void FailQueue(const std::string& queue, const std::string& reason);

  // The documents the queue's backend received, in job order, once there
  // are at least `count` of them (or whatever arrived within a generous
  // bound).
  std::vector<std::string> WaitForJobs(const std::string& queue, std::size_t count);
  // Jobs the scheduler holds, `which` as lpstat -W takes it ("all",
  // "not-completed"...), or -1 when it cannot be asked.
  int JobsKnown(const std::string& which = "all");
  // Waits until the queue's printer-state is stopped; false within the bound.
  bool WaitUntilStopped(const std::string& queue);

  const std::string& socket() const { return socket_; }
  bool running() const { return pid_ > 0; }

 private:
  TempDir dir_;
  std::string socket_;
  pid_t pid_ = -1;
};

}  // namespace testing_support
