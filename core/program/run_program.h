// The program's start and end, the same for every front end.
#pragma once

#include <functional>

#include "ports/event_pump.h"

namespace velmora {

// Installs the front end's `pump` for the run and calls `run_windows`, which
// shows the main window and runs the event loop until the program ends,
// giving the exit code. Then, whatever way `run_windows` left, ends the
// program: the pump is uninstalled, result_link is released
// (on_program_exit) and the transfers still running are told to stop and
// waited for (stop_all_threads). Gives the exit code of `run_windows`.
int run_program(EventPump& pump, const std::function<int()>& run_windows);

}  // namespace velmora
