// CUPS's client library, libcups, loaded at the first print rather than at
// start-up: a run that never prints maps none of it, nor the TLS, Kerberos
// and DNS-SD libraries beneath it (about 3.3 MB of resident pages).
#pragma once
#include <cups/cups.h>

#include <memory>

#include "machine/posix/os/cups_soname.h"

namespace machine::posix {

// The calls the printer makes, resolved from one loaded library.
struct CupsLibrary {
  decltype(&::cupsServer) cupsServer;
  decltype(&::cupsEncryption) cupsEncryption;
  decltype(&::cupsLastError) cupsLastError;
  decltype(&::ippPort) ippPort;
  decltype(&::httpConnect2) httpConnect2;
  decltype(&::httpSetTimeout) httpSetTimeout;
  decltype(&::httpGetFd) httpGetFd;
  decltype(&::httpClose) httpClose;
  decltype(&::httpAssembleURIf) httpAssembleURIf;
  decltype(&::cupsGetNamedDest) cupsGetNamedDest;
  decltype(&::cupsFreeDests) cupsFreeDests;
  decltype(&::ippNewRequest) ippNewRequest;
  decltype(&::ippAddString) ippAddString;
  decltype(&::ippAddStrings) ippAddStrings;
  decltype(&::ippDelete) ippDelete;
  decltype(&::cupsDoRequest) cupsDoRequest;
  decltype(&::ippGetStatusCode) ippGetStatusCode;
  decltype(&::ippFindAttribute) ippFindAttribute;
  decltype(&::ippGetCount) ippGetCount;
  decltype(&::ippGetString) ippGetString;
  decltype(&::ippGetBoolean) ippGetBoolean;
  decltype(&::ippGetInteger) ippGetInteger;
  decltype(&::cupsCreateJob) cupsCreateJob;
  decltype(&::cupsStartDocument) cupsStartDocument;
  decltype(&::cupsWriteRequestData) cupsWriteRequestData;
  decltype(&::cupsFinishDocument) cupsFinishDocument;
  decltype(&::cupsCancelJob2) cupsCancelJob2;
};

// The library's name as the dynamic loader finds it on this system.
using os::kCupsSoname;

// libcups, loaded by the first call and kept to the process's end; null
// when it is not installed or lacks one of the calls (every later call
// answers the same).
const CupsLibrary* SystemCupsLibrary();

// The calls from the library of that name, loaded now; null when it cannot
// be loaded or lacks one of them. The library stays loaded.
std::unique_ptr<const CupsLibrary> LoadCupsLibrary(const char* soname);

}  // namespace machine::posix
