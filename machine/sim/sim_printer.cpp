/*
 * Both calls pass through one counter, so the chosen failure can land on a write or a submit.
 */
#include "machine/sim/sim_printer.h"

namespace machine::sim {

bool SimPrinter::Failing() {
  ++calls;
  if (calls != fail_call_ || fail_fault_ == PrinterFault::kNone) return false;
  pending.clear();
  return true;
}

PrinterFault SimPrinter::Write(std::string_view bytes) {
  if (Failing()) return fail_fault_;
  pending += bytes;
  return PrinterFault::kNone;
}

PrinterFault SimPrinter::Submit() {
  if (Failing()) return fail_fault_;
  if (!pending.empty()) jobs.push_back(std::move(pending));
  // A moved-from string has no promised content, so it is emptied explicitly.
  pending.clear();
  return PrinterFault::kNone;
}

}  // namespace machine::sim
