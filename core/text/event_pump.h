// How the rest of the program reaches the window thread's event loop.
//
// The windowing layer implements EventPump over its own event loop and installs
// it at start-up. Without one installed, a built-in pump is used: it has no
// events to dispatch, and its wait only sleeps until woken or the deadline.
#pragma once

#include "ports/event_pump.h"

namespace velmora {

// Installs the pump of the windowing layer; nullptr puts the built-in one back.
// Call on the window thread, and uninstall before the pump is destroyed.
void install_event_pump(EventPump* pump);

// The pump in use.
EventPump& event_pump();

// Dispatches the pending window events (see EventPump::dispatch_pending).
void process_events();

// Wakes the window thread's wait from any thread; safe while pumps are swapped.
void wake_window_thread();

}  // namespace velmora
