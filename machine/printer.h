// The standard printer as the console's printer echo sees it: bytes of the
// PC character set are written into a job, and the job is handed to the
// printer as a whole when it is submitted. Every call answers with one of
// the kinds of failure a DOS-era printer port distinguished; the host maps
// its print system's answers onto them.
//
// - Write adds bytes to the job being written; the first write of a job
//   also makes sure a printer is there to take it, so a printer that is off
//   line is reported by the write that would have gone to it. An empty
//   write does nothing and answers kNone.
// - Submit sends the job written so far as one print job and starts a new,
//   empty one. With nothing written it sends nothing and answers kNone.
//   A job is sent whole or not at all: when Submit fails, nothing of it is
//   printed.
// - After any failure the job written so far is dropped (the failing call
//   has reported it); the next Write begins a new job.
#pragma once
#include <cstdint>
#include <string_view>

namespace machine {

enum class PrinterFault : std::uint8_t {
  kNone,
  kNotReady,    // no printer to print on: no destination, no print service,
                // or the printer is off line
  kOutOfPaper,  // the printer reports it has no paper
  kWriteFault,  // the printer, or the print service taking the job, failed
                // while the job's data was being sent
  kRefused,     // the printer or the print service refused the job
  kOther,       // any other failure
};

class Printer {
 public:
  virtual ~Printer() = default;

  virtual PrinterFault Write(std::string_view bytes) = 0;
  virtual PrinterFault Submit() = 0;
};

}  // namespace machine
