#include "runtime/frame/state/printer_echo.h"

#include "machine/machine.h"
#include "machine/printer.h"
#include "runtime/frame/state/run_time_error.h"

namespace tarnwick {
namespace {

// A printer port's answers, as a printer device's run-time errors.
void RaiseFault(machine::PrinterFault fault) {
  switch (fault) {
    case machine::PrinterFault::kNone: return;
    case machine::PrinterFault::kNotReady: RaiseError(kDeviceTimeout);
    case machine::PrinterFault::kOutOfPaper: RaiseError(kOutOfPaper);
    case machine::PrinterFault::kWriteFault: RaiseError(kDeviceFault);
    case machine::PrinterFault::kRefused:
    case machine::PrinterFault::kOther: RaiseError(kDeviceIoError);
  }
  RaiseError(kDeviceIoError);
}

}  // namespace

// A machine without a printer is one that is never ready.
void EchoToPrinter(std::string_view bytes) {
  if (bytes.empty()) return;
  machine::Printer* printer = machine::Current().printer;
  RaiseFault(printer ? printer->Write(bytes) : machine::PrinterFault::kNotReady);
}

void SubmitPrinterJob() {
  if (machine::Printer* printer = machine::Current().printer) RaiseFault(printer->Submit());
}

}  // namespace tarnwick
