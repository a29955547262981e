// The printer on Windows: printer echo goes to the user's default printer
// through the print spooler, one document a job, its text converted from
// the PC character set to UTF-8 (the spooler's TEXT data type prints text
// in the system's code page, so the job is sent RAW, as a text file sent
// with `copy /b` would be).
#pragma once
#include <string>

#include "machine/printer.h"

namespace machine::windows {

class SpoolerPrinter final : public Printer {
 public:
  PrinterFault Write(std::string_view bytes) override;
  PrinterFault Submit() override;

 private:
  std::wstring printer_;  // the default printer, found at the job's first write
  std::string job_;
  bool started_ = false;
};

}  // namespace machine::windows
