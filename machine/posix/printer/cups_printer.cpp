#include "machine/posix/printer/cups_printer.h"

#include <sys/socket.h>

#include <array>
#include <chrono>
#include <memory>
#include <string_view>

#include "machine/machine.h"
#include "machine/native/printer_text.h"
#include "machine/process.h"

namespace machine::posix {
namespace {

// A print service that answers at all answers a local request well within
// this and CupsPrinter::kReplySeconds; they only bound a hung one.
constexpr int kConnectMilliseconds = 5000;
constexpr const char* kJobTitle = "Tarnwick";

struct HttpClose {
  const CupsLibrary* cups;
  void operator()(http_t* http) const {
    if (Process* process = Current().process) process->CutAtEndRequest(-1);
    cups->httpClose(http);
  }
};
using Connection = std::unique_ptr<http_t, HttpClose>;

struct IppDelete {
  const CupsLibrary* cups;
  void operator()(ipp_t* ipp) const { cups->ippDelete(ipp); }
};
using Ipp = std::unique_ptr<ipp_t, IppDelete>;

// A wait for the service's reply is looked at this often: a request to end
// gives it up.
constexpr double kReplySliceSeconds = 0.05;

// Gives up a connection's requests once they have waited the reply limit in
// all, or at a request to end.
struct ReplyWait {
  std::chrono::steady_clock::time_point give_up;
};
int KeepWaiting(http_t*, void* data) {
  if (Process* process = Current().process;
      process && (process->EndRequest() != 0 || process->BreakCame())) {
    return 0;
  }
  return std::chrono::steady_clock::now() < static_cast<const ReplyWait*>(data)->give_up ? 1 : 0;
}

Connection Connect(const CupsLibrary& cups, const std::string& server, double reply_seconds) {
  const char* host = server.empty() ? cups.cupsServer() : server.c_str();
  Connection http(cups.httpConnect2(host, cups.ippPort(), nullptr, AF_UNSPEC, cups.cupsEncryption(),
                                    1, kConnectMilliseconds, nullptr),
                  HttpClose{&cups});
  static ReplyWait wait;  // the printer is used from the main flow only
  wait.give_up = std::chrono::steady_clock::now() +
                 std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                     std::chrono::duration<double>(reply_seconds));
  if (http) {
    cups.httpSetTimeout(http.get(), kReplySliceSeconds, KeepWaiting, &wait);
    // A request to end or a break cuts the connection: a wait on the service
    // ends at once.
    if (Process* process = Current().process) process->CutAtEndRequest(cups.httpGetFd(http.get()));
  }
  return http;
}

struct DestFree {
  const CupsLibrary* cups;
  void operator()(cups_dest_t* dest) const { cups->cupsFreeDests(1, dest); }
};

// The queue lp would print on, or empty when there is none. An instance
// ("queue/instance") prints on its queue: the name leaves the instance out.
std::string DefaultQueue(const CupsLibrary& cups, http_t* http) {
  const std::unique_ptr<cups_dest_t, DestFree> dest(cups.cupsGetNamedDest(http, nullptr, nullptr),
                                                    DestFree{&cups});
  if (!dest || !dest->name) return {};
  return dest->name;
}

PrinterFault AskState(const CupsLibrary& cups, http_t* http, const std::string& queue) {
  char uri[HTTP_MAX_URI];
  cups.httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost",
                        cups.ippPort(), "/printers/%s", queue.c_str());
  ipp_t* request = cups.ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  cups.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
  static const char* const kWanted[] = {"printer-is-accepting-jobs", "printer-state",
                                        "printer-state-reasons"};
  cups.ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                     static_cast<int>(std::size(kWanted)), nullptr, kWanted);
  Ipp response(cups.cupsDoRequest(http, request, "/"), IppDelete{&cups});  // takes the request
  if (!response || cups.ippGetStatusCode(response.get()) > IPP_STATUS_OK_EVENTS_COMPLETE) {
    return PrinterFaultFromIppStatus(cups.cupsLastError());
  }
  ipp_attribute_t* accepting =
      cups.ippFindAttribute(response.get(), "printer-is-accepting-jobs", IPP_TAG_BOOLEAN);
  ipp_attribute_t* state = cups.ippFindAttribute(response.get(), "printer-state", IPP_TAG_ENUM);
  ipp_attribute_t* reasons =
      cups.ippFindAttribute(response.get(), "printer-state-reasons", IPP_TAG_KEYWORD);
  std::vector<std::string> reason_list;
  for (int i = 0; reasons && i < cups.ippGetCount(reasons); ++i) {
    if (const char* r = cups.ippGetString(reasons, i, nullptr)) reason_list.emplace_back(r);
  }
  return PrinterFaultFromState(
      !accepting || cups.ippGetBoolean(accepting, 0),
      state ? static_cast<ipp_pstate_t>(cups.ippGetInteger(state, 0)) : IPP_PSTATE_IDLE,
      reason_list);
}

PrinterFault CheckQueue(const CupsLibrary& cups, http_t* http, std::string& queue) {
  queue = DefaultQueue(cups, http);
  if (queue.empty()) return PrinterFault::kNotReady;
  return AskState(cups, http, queue);
}

bool HasSuffix(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// A reason keyword without its severity suffix, and whether it is an error
// (the "-error" suffix, or none, which IPP reads as an error).
std::string_view ReasonKeyword(std::string_view reason, bool& error) {
  for (std::string_view suffix : {"-report", "-warning"}) {
    if (HasSuffix(reason, suffix)) {
      error = false;
      return reason.substr(0, reason.size() - suffix.size());
    }
  }
  error = true;
  if (HasSuffix(reason, "-error")) return reason.substr(0, reason.size() - 6);
  return reason;
}

}  // namespace

PrinterFault PrinterFaultFromState(bool accepting_jobs, ipp_pstate_t state,
                                   const std::vector<std::string>& reasons) {
  if (!accepting_jobs) return PrinterFault::kRefused;
  bool offline = false;
  bool other_error = false;
  for (const std::string& reason : reasons) {
    bool error = false;
    const std::string_view keyword = ReasonKeyword(reason, error);
    if (keyword == "offline") {
      offline = true;
    } else if (error && (keyword == "media-empty" || keyword == "media-needed")) {
      return PrinterFault::kOutOfPaper;
    } else if (error && HasSuffix(reason, "-error")) {
      other_error = true;
    }
  }
  if (other_error) return PrinterFault::kWriteFault;
  if (offline || state == IPP_PSTATE_STOPPED) return PrinterFault::kNotReady;
  return PrinterFault::kNone;
}

PrinterFault PrinterFaultFromIppStatus(ipp_status_t status) {
  switch (status) {
    case IPP_STATUS_ERROR_NOT_FOUND:
    case IPP_STATUS_ERROR_GONE:
    case IPP_STATUS_ERROR_SERVICE_UNAVAILABLE:
    case IPP_STATUS_ERROR_TEMPORARY:
    case IPP_STATUS_ERROR_BUSY: return PrinterFault::kNotReady;
    case IPP_STATUS_ERROR_DEVICE: return PrinterFault::kWriteFault;
    case IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS:
    case IPP_STATUS_ERROR_PRINTER_IS_DEACTIVATED:
    case IPP_STATUS_ERROR_JOB_CANCELED:
    case IPP_STATUS_ERROR_TOO_MANY_JOBS:
    case IPP_STATUS_ERROR_TOO_MANY_DOCUMENTS:
    case IPP_STATUS_ERROR_CUPS_AUTHENTICATION_CANCELED: return PrinterFault::kRefused;
    default:
      if (status >= IPP_STATUS_ERROR_BAD_REQUEST && status < IPP_STATUS_ERROR_INTERNAL) {
        return PrinterFault::kRefused;
      }
      return PrinterFault::kOther;
  }
}

CupsPrinter::CupsPrinter(std::string server, double reply_seconds, LibraryLoader load_library)
    : server_(std::move(server)), reply_seconds_(reply_seconds), load_library_(load_library) {}

PrinterFault CupsPrinter::Write(std::string_view bytes) {
  if (bytes.empty()) return PrinterFault::kNone;
  if (!checked_) {
    const PrinterFault fault = Check();
    if (fault != PrinterFault::kNone) {
      job_.clear();
      return fault;
    }
    checked_ = true;
  }
  job_ += PrinterTextFromCp437(bytes);
  return PrinterFault::kNone;
}

PrinterFault CupsPrinter::Submit() {
  PrinterFault fault = PrinterFault::kNone;
  if (!job_.empty()) fault = Send();
  job_.clear();
  checked_ = false;
  return fault;
}

const CupsLibrary* CupsPrinter::Library() {
  if (!library_loaded_) {
    library_ = load_library_();
    library_loaded_ = true;
  }
  return library_;
}

PrinterFault CupsPrinter::Check() {
  const CupsLibrary* cups = Library();
  if (cups == nullptr) return PrinterFault::kNotReady;  // no CUPS client: no print service
  Connection http = Connect(*cups, server_, reply_seconds_);
  if (!http) return PrinterFault::kNotReady;
  std::string queue;
  return CheckQueue(*cups, http.get(), queue);
}

PrinterFault CupsPrinter::Send() {
  const CupsLibrary* cups = Library();
  if (cups == nullptr) return PrinterFault::kNotReady;
  Connection http = Connect(*cups, server_, reply_seconds_);
  if (!http) return PrinterFault::kNotReady;
  std::string queue;
  if (PrinterFault fault = CheckQueue(*cups, http.get(), queue); fault != PrinterFault::kNone) {
    return fault;
  }
  const int job_id = cups->cupsCreateJob(http.get(), queue.c_str(), kJobTitle, 0, nullptr);
  if (job_id == 0) return PrinterFaultFromIppStatus(cups->cupsLastError());

  PrinterFault fault = PrinterFault::kNone;
  if (cups->cupsStartDocument(http.get(), queue.c_str(), job_id, kJobTitle, CUPS_FORMAT_TEXT, 1) !=
      HTTP_STATUS_CONTINUE) {
    fault = PrinterFaultFromIppStatus(cups->cupsLastError());
  } else if (const http_status_t sent =
                 cups->cupsWriteRequestData(http.get(), job_.data(), job_.size());
             sent != HTTP_STATUS_CONTINUE) {
    // The connection failed, or the service answered early with a refusal.
    fault = sent == HTTP_STATUS_ERROR ? PrinterFault::kWriteFault
                                      : PrinterFaultFromIppStatus(cups->cupsLastError());
  } else if (const ipp_status_t status = cups->cupsFinishDocument(http.get(), queue.c_str());
             status > IPP_STATUS_OK_EVENTS_COMPLETE) {
    fault = PrinterFaultFromIppStatus(status);
  }
  if (fault == PrinterFault::kNone) return fault;
  // The document was never finished, so the service drops what it has of
  // it when the request breaks off; the job itself is cancelled over a
  // fresh connection, since this one may be broken.
  http.reset();
  if (Connection again = Connect(*cups, server_, reply_seconds_)) {
    cups->cupsCancelJob2(again.get(), queue.c_str(), job_id, 0);
  }
  return fault;
}

}  // namespace machine::posix
