// Start-up and ending of the program.
#pragma once

#include "core/program/service_hosts.h"

namespace velmora::win32 {

// Shows main_window centred and runs the message loop until no window of the
// program is left, within the program's start and end (run_program); gives
// the exit code (0, or 1 when the main window could not be created).
int run_win32_program(const ServiceHosts& hosts);

}  // namespace velmora::win32
