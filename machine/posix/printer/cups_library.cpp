/*
 * Binds libcups at run time through dlopen and dlsym. LoadCupsLibrary opens the given name and has
 * Resolve fill a table of function pointers, which it returns only when every lookup succeeded.
 * SystemCupsLibrary does this once for kCupsSoname and shares the result.
 */
#include "machine/posix/printer/cups_library.h"

#include <dlfcn.h>

#include <memory>

namespace machine::posix {
namespace {

// Call is deduced from the table's member, and dlsym's untyped address is cast to it. Nothing
// checks the signature, so name and member must match.
template <typename Call>
bool Resolve(void* handle, const char* name, Call& call) {
  call = reinterpret_cast<Call>(::dlsym(handle, name));
  return call != nullptr;
}

}  // namespace

std::unique_ptr<const CupsLibrary> LoadCupsLibrary(const char* soname) {
  // Never closed: libcups keeps per-thread state and atexit work of its own.
  void* handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return nullptr;
  auto library = std::make_unique<CupsLibrary>();
  CupsLibrary& l = *library;
  // The chain stops at the first missing symbol and leaves later pointers unfilled, so a partial
  // table must not get out. In a returned table every pointer looked up here is non-null.
  const bool complete =
      Resolve(handle, "cupsServer", l.cupsServer) &&
      Resolve(handle, "cupsEncryption", l.cupsEncryption) &&
      Resolve(handle, "cupsLastError", l.cupsLastError) && Resolve(handle, "ippPort", l.ippPort) &&
      Resolve(handle, "httpConnect2", l.httpConnect2) &&
      Resolve(handle, "httpSetTimeout", l.httpSetTimeout) &&
      Resolve(handle, "httpGetFd", l.httpGetFd) && Resolve(handle, "httpClose", l.httpClose) &&
      Resolve(handle, "httpAssembleURIf", l.httpAssembleURIf) &&
      Resolve(handle, "cupsGetNamedDest", l.cupsGetNamedDest) &&
      Resolve(handle, "cupsFreeDests", l.cupsFreeDests) &&
      Resolve(handle, "ippNewRequest", l.ippNewRequest) &&
      Resolve(handle, "ippAddString", l.ippAddString) &&
      Resolve(handle, "ippAddStrings", l.ippAddStrings) &&
      Resolve(handle, "ippDelete", l.ippDelete) &&
      Resolve(handle, "cupsDoRequest", l.cupsDoRequest) &&
      Resolve(handle, "ippGetStatusCode", l.ippGetStatusCode) &&
      Resolve(handle, "ippFindAttribute", l.ippFindAttribute) &&
      Resolve(handle, "ippGetCount", l.ippGetCount) &&
      Resolve(handle, "ippGetString", l.ippGetString) &&
      Resolve(handle, "ippGetBoolean", l.ippGetBoolean) &&
      Resolve(handle, "ippGetInteger", l.ippGetInteger) &&
      Resolve(handle, "cupsCreateJob", l.cupsCreateJob) &&
      Resolve(handle, "cupsStartDocument", l.cupsStartDocument) &&
      Resolve(handle, "cupsWriteRequestData", l.cupsWriteRequestData) &&
      Resolve(handle, "cupsFinishDocument", l.cupsFinishDocument) &&
      Resolve(handle, "cupsCancelJob2", l.cupsCancelJob2);
  if (!complete) return nullptr;  // the handle stays: another caller may share it
  return library;
}

const CupsLibrary* SystemCupsLibrary() {
  // Loaded on the first call, with concurrent first callers waiting for it. A failure is kept too:
  // null stays null for the rest of the process.
  static const std::unique_ptr<const CupsLibrary> library = LoadCupsLibrary(kCupsSoname);
  return library.get();
}

}  // namespace machine::posix
