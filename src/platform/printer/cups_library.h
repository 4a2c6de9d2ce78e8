// SPDX-License-Identifier: MIT
// libcups, loaded at run time the first time the spooler is asked. Linked
// in, it and the TLS, Kerberos and D-Bus libraries it needs would add about
// 3 ms to every start, before main, whether or not a spooler runs.
#pragma once

#include <cups/cups.h>

namespace platform::printer {

// The libcups functions the spooler printer calls.
struct CupsLibrary {
  decltype(&cupsServer) server = nullptr;
  decltype(&ippPort) port = nullptr;
  decltype(&cupsEncryption) encryption = nullptr;
  decltype(&cupsSetPasswordCB2) set_password_callback = nullptr;
  decltype(&httpConnect2) connect = nullptr;
  decltype(&httpSetTimeout) set_timeout = nullptr;
  decltype(&httpClose) close = nullptr;
  decltype(&cupsGetNamedDest) get_named_destination = nullptr;
  decltype(&cupsGetOption) get_option = nullptr;
  decltype(&cupsFreeDests) free_destinations = nullptr;
  decltype(&cupsLastError) last_error = nullptr;
  decltype(&cupsCreateJob) create_job = nullptr;
  decltype(&cupsStartDocument) start_document = nullptr;
  decltype(&cupsWriteRequestData) write_request_data = nullptr;
  decltype(&cupsFinishDocument) finish_document = nullptr;
  decltype(&cupsCancelJob2) cancel_job = nullptr;
};

// The library, loaded once for the whole program (from any thread); nullptr
// when it is not installed or lacks one of the functions, which is as good
// as no spooler.
const CupsLibrary* Cups();

}  // namespace platform::printer
