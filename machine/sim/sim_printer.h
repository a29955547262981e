// A printer that keeps every submitted job's bytes, as written, and can be
// made to fail one chosen call with a chosen fault.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "machine/printer.h"

namespace machine::sim {

class SimPrinter final : public Printer {
 public:
  // Writes and submits as the host's printer does: an empty write or an
  // empty submit does nothing, and a failing call drops the job being
  // written.
  PrinterFault Write(std::string_view bytes) override;
  PrinterFault Submit() override;

  // Makes call number `call` (Writes and Submits counted together from 1,
  // empty ones included) answer `fault` and do nothing else.
  void FailCall(int call, PrinterFault fault) {
    fail_call_ = call;
    fail_fault_ = fault;
  }

  std::vector<std::string> jobs;  // submitted, in order
  std::string pending;            // written since the last submit
  int calls = 0;

 private:
  bool Failing();

  int fail_call_ = 0;
  PrinterFault fail_fault_ = PrinterFault::kNone;
};

}  // namespace machine::sim
