/*
 * Collects printed bytes in memory and sends them to the default printer as one spooler document.
 * Write looks the printer up at a job's first bytes and from then on only appends; Submit converts
 * the text and does the spooling. The two share started_, which says that printer_ names the job's
 * printer; Submit clears it, so the next Write looks again. Spooler errors reach the caller as
 * PrinterFault values.
 */
#include "machine/windows/printer/spooler_printer.h"

#include <windows.h>
#include <winspool.h>

#include "machine/native/printer_text.h"

namespace machine::windows {
namespace {

constexpr wchar_t kJobTitle[] = L"Tarnwick";

PrinterFault FaultOf(DWORD error) {
  switch (error) {
    case ERROR_INVALID_PRINTER_NAME:
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PRINTER_NOT_FOUND:
    case RPC_S_SERVER_UNAVAILABLE:
    case ERROR_SERVICE_NOT_ACTIVE:
    case ERROR_NOT_READY: return PrinterFault::kNotReady;
    case ERROR_OUT_OF_PAPER: return PrinterFault::kOutOfPaper;
    case ERROR_WRITE_FAULT:
    case ERROR_PRINT_CANCELLED: return PrinterFault::kWriteFault;
    case ERROR_ACCESS_DENIED:
    case ERROR_PRINTQ_FULL:
    case ERROR_PRINTER_DELETED: return PrinterFault::kRefused;
    default: return PrinterFault::kOther;
  }
}

// The printer's own state, as the spooler last heard it.
PrinterFault StateFault(HANDLE printer) {
  DWORD needed = 0;
  GetPrinterW(printer, 2, nullptr, 0, &needed);
  if (needed == 0) return PrinterFault::kNone;
  std::string info(needed, '\0');
  if (!GetPrinterW(printer, 2, reinterpret_cast<BYTE*>(info.data()), needed, &needed)) {
    return PrinterFault::kNone;
  }
  const DWORD status = reinterpret_cast<const PRINTER_INFO_2W*>(info.data())->Status;
  // The status is a set of bits, so the order decides: out of paper and offline together report
  // out of paper.
  if (status & PRINTER_STATUS_PAPER_OUT) return PrinterFault::kOutOfPaper;
  if (status & (PRINTER_STATUS_OFFLINE | PRINTER_STATUS_NOT_AVAILABLE)) {
    return PrinterFault::kNotReady;
  }
  if (status & PRINTER_STATUS_ERROR) return PrinterFault::kWriteFault;
  if (status & PRINTER_STATUS_PENDING_DELETION) return PrinterFault::kRefused;
  return PrinterFault::kNone;
}

}  // namespace

PrinterFault SpoolerPrinter::Write(std::string_view bytes) {
  if (bytes.empty()) return PrinterFault::kNone;
  if (!started_) {
    DWORD n = 0;
    GetDefaultPrinterW(nullptr, &n);
    if (n == 0) return PrinterFault::kNotReady;  // no default printer
    std::wstring name(n, L'\0');
    if (!GetDefaultPrinterW(name.data(), &n)) return PrinterFault::kNotReady;
    // The count includes the terminating null, which the name must not keep: n = 6 leaves 5
    // characters.
    name.resize(n > 0 ? n - 1 : 0);
    HANDLE printer = nullptr;
    if (!OpenPrinterW(name.data(), &printer, nullptr)) return FaultOf(GetLastError());
    const PrinterFault state = StateFault(printer);
    ClosePrinter(printer);
    // Returning here leaves started_ false and these bytes unkept; the next Write checks the
    // printer afresh.
    if (state != PrinterFault::kNone) return state;
    printer_ = std::move(name);
    started_ = true;
  }
  job_.append(bytes);
  return PrinterFault::kNone;
}

PrinterFault SpoolerPrinter::Submit() {
  if (!started_) return PrinterFault::kNone;
  // The job is closed and its text taken before anything can fail, so a failed job is not sent
  // again with the next one.
  started_ = false;
  const std::string text = PrinterTextFromCp437(job_);
  job_.clear();
  HANDLE printer = nullptr;
  if (!OpenPrinterW(printer_.data(), &printer, nullptr)) return FaultOf(GetLastError());
  DOC_INFO_1W doc{};
  doc.pDocName = const_cast<wchar_t*>(kJobTitle);
  doc.pDatatype = const_cast<wchar_t*>(L"RAW");
  PrinterFault fault = PrinterFault::kNone;
  const DWORD job = StartDocPrinterW(printer, 1, reinterpret_cast<BYTE*>(&doc));
  if (job == 0) {
    fault = FaultOf(GetLastError());
  } else {
    DWORD written = 0;
    if (!StartPagePrinter(printer) ||
        !WritePrinter(printer, const_cast<char*>(text.data()), static_cast<DWORD>(text.size()),
                      &written) ||
        written != text.size()) {
      fault = FaultOf(GetLastError());
      // A short write may leave no error code that fits, so an unknown one is reported as a write
      // fault.
      if (fault == PrinterFault::kOther) fault = PrinterFault::kWriteFault;
      SetJob(printer, job, 0, nullptr, JOB_CONTROL_DELETE);  // whole or not at all
    } else {
      EndPagePrinter(printer);
    }
    // The document was started, so it is ended after a failed write too; the first fault is the
    // one kept.
    if (!EndDocPrinter(printer) && fault == PrinterFault::kNone) fault = FaultOf(GetLastError());
  }
  ClosePrinter(printer);
  return fault;
}

}  // namespace machine::windows
