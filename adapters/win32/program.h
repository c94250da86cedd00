// Start-up and ending of the program.
#pragma once

#include "core/program/service_hosts.h"

namespace velmora::win32 {

// Shows main_window centred and runs the message loop until no window of the
// program is left; then releases result_link, waits for unfinished transfers to
// stop, and gives the exit code (0, or 1 when the main window could not be
// created).
int run_program(const ServiceHosts& hosts);

}  // namespace velmora::win32
