// SPDX-License-Identifier: MIT
#include "platform/printer/cups_library.h"

#include <dlfcn.h>

namespace platform::printer {

namespace {

// The ABI the headers describe; never unloaded, for libcups keeps
// per-thread state with destructors of its own.
constexpr const char* kSoname = "libcups.so.2";

// Looks up one symbol and stores it in `function`. The pointer type is deduced from the
// CupsLibrary field passed in, so the cast always takes the signature the cups headers declare.
// False when the symbol is absent.
template <typename Function>
bool Resolve(void* handle, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(handle, name));
  return function != nullptr;
}

// Fills the table only as a whole: the chain of && stops at the first missing name, and a partly
// filled table is never returned, so callers need not test single fields for null.
const CupsLibrary* Load() {
  // RTLD_NOW makes a function that cannot be bound fail here, where it reads as no library, and
  // not at a later call.
  void* handle = dlopen(kSoname, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return nullptr;
  static CupsLibrary library;
  const bool complete = Resolve(handle, "cupsServer", library.server) &&
                        Resolve(handle, "ippPort", library.port) &&
                        Resolve(handle, "cupsEncryption", library.encryption) &&
                        Resolve(handle, "cupsSetPasswordCB2", library.set_password_callback) &&
                        Resolve(handle, "httpConnect2", library.connect) &&
                        Resolve(handle, "httpSetTimeout", library.set_timeout) &&
                        Resolve(handle, "httpClose", library.close) &&
                        Resolve(handle, "cupsGetNamedDest", library.get_named_destination) &&
                        Resolve(handle, "cupsGetOption", library.get_option) &&
                        Resolve(handle, "cupsFreeDests", library.free_destinations) &&
                        Resolve(handle, "cupsLastError", library.last_error) &&
                        Resolve(handle, "cupsCreateJob", library.create_job) &&
                        Resolve(handle, "cupsStartDocument", library.start_document) &&
                        Resolve(handle, "cupsWriteRequestData", library.write_request_data) &&
                        Resolve(handle, "cupsFinishDocument", library.finish_document) &&
                        Resolve(handle, "cupsCancelJob2", library.cancel_job);
  return complete ? &library : nullptr;
}

}  // namespace

const CupsLibrary* Cups() {
  // The static is initialized once, with other threads waiting for it. A failed load is kept too:
  // nullptr stays the answer until the program ends.
  static const CupsLibrary* const library = Load();
  return library;
}

}  // namespace platform::printer
