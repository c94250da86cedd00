// At the program's end on X11: a link the program holds on the clipboard would
// go with it, so it is handed to velmora-keep-clipboard, a small process that
// keeps it pasteable until another program takes the clipboard or the X
// session ends.
#pragma once

namespace velmora {

// True when the clipboard was handed over; false when there was nothing to hand
// (not X11, the program does not own the clipboard) or the keeper could not
// take it. Waits at most about half a second.
bool hand_over_clipboard();

}  // namespace velmora
