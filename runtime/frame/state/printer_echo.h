// Printer echo's side of the machine's printer: the console's copy written
// into the job, the job submitted, and the printer's faults raised as the
// run-time errors of a printer device.
#pragma once
#include <string_view>

namespace tarnwick {

// Adds bytes of the PC character set to the printer's job.
void EchoToPrinter(std::string_view bytes);
// Hands the job written so far to the printer (nothing when it is empty).
void SubmitPrinterJob();

}  // namespace tarnwick
