// The result window's handlers.
#pragma once

#include "ports/front_end.h"

namespace velmora {

// Puts result_link (the empty text when there is none) into the link box.
void on_result_window_created(ResultWindowControls& window);

// Copies the link box's current text to the clipboard and says so; an empty
// box does nothing, and a clipboard that does not take the text shows nothing.
void on_copy_link_clicked(const ResultWindowControls& window, FrontEnd& front_end);

}  // namespace velmora
