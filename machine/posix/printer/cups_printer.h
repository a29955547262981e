// The standard printer on Linux: the default destination of the print
// system, CUPS, reached through CUPS's own client library (libcups), loaded
// at the first write of a job; without it there is no print service. The
// library speaks IPP to the scheduler itself, so no shell or command line is
// built, and it finds the print service as every CUPS client does
// (CUPS_SERVER, client.conf, then the local socket). The destination is the
// one lp picks: LPDEST, then PRINTER (unless it is "lp"), then the Default
// line of ~/.cups/lpoptions or the system's lpoptions, then the service's
// default queue.
//
// A job is kept in memory while it is written and sent in one piece by
// Submit: create the job, send one text/plain document, finish it. No
// connection is held open between calls, so a job written over a long run
// never meets the scheduler's idle timeout. text/plain is what CUPS's text
// filter prints on a real printer and what a raw queue passes on unchanged.
// The document is UTF-8: each byte's glyph in code page 437, except the
// printer's control codes BS, TAB, LF, FF and CR, which stay what they are.
//
// The first write of a job asks the destination's state; Submit asks again
// before it creates the job, then sends it. When a step of the job fails,
// the job is cancelled, so it is never printed in part.
//
// What the print system answers, as printer faults (first match):
//   no libcups, no connection to the print service, no default destination, or a
//   default that names no queue of the service (IPP not-found, gone)  kNotReady
//   the queue not accepting jobs                                       kRefused
//   printer-state-reasons media-empty or media-needed (as errors)      kOutOfPaper
//   any other printer-state-reason with the "-error" suffix            kWriteFault
//   the queue stopped, or an "offline" reason                          kNotReady
//   IPP server-error-service-unavailable, -temporary-error, -busy      kNotReady
//   the connection lost while the document is sent, or IPP
//   server-error-device-error                                          kWriteFault
//   IPP server-error-not-accepting-jobs, -printer-is-deactivated,
//   -job-canceled, -too-many-jobs, -too-many-documents, and every
//   client-error (forbidden, not authorized, the document, its size or
//   its attributes not supported)                                      kRefused
//   any other IPP error (server-error-internal-error...)               kOther
// libcups writes nothing to standard error.
#pragma once
#include <cups/ipp.h>

#include <string>
#include <string_view>
#include <vector>

#include "machine/posix/printer/cups_library.h"
#include "machine/printer.h"

namespace machine::posix {

class CupsPrinter final : public Printer {
 public:
  // How long a request waits for the print service's answer.
  static constexpr double kReplySeconds = 10.0;

  // Gives the client library, or null without one; called once, at the first need.
  using LibraryLoader = const CupsLibrary* (*)();

  // server: the print service's address (a socket path or host[:port]);
  // empty for the one the user's CUPS configuration names.
  explicit CupsPrinter(std::string server = {}, double reply_seconds = kReplySeconds,
                       LibraryLoader load_library = &SystemCupsLibrary);

  PrinterFault Write(std::string_view bytes) override;
  PrinterFault Submit() override;

 private:
  const CupsLibrary* Library();
  PrinterFault Check();
  PrinterFault Send();

  std::string server_;
  double reply_seconds_;
  LibraryLoader load_library_;
  const CupsLibrary* library_ = nullptr;
  bool library_loaded_ = false;
  std::string job_;  // the job's document, UTF-8
  bool checked_ = false;
};

// The state a destination reports, as a printer fault.
PrinterFault PrinterFaultFromState(bool accepting_jobs, ipp_pstate_t state,
                                   const std::vector<std::string>& reasons);
// An IPP status other than success, as a printer fault.
PrinterFault PrinterFaultFromIppStatus(ipp_status_t status);

}  // namespace machine::posix
