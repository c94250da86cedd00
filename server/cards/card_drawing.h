// The preview card of a greeting page: a 1200x630 PNG with both names, the
// heart and the page's words, drawn with Pango and Cairo, for the chat apps
// that show a picture beside a link.
#pragma once

#include <string>

#include "server/routes/names.h"

namespace velmora::server {

inline constexpr int kCardWidth = 1200;
inline constexpr int kCardHeight = 630;

// The PNG bytes of the card from the sender to the loved one. The names are
// drawn as text, never read as markup; a name too wide is set smaller, then
// cut with an ellipsis; a character no font has is drawn as a box.
std::string draw_card(const GreetingNames& names);

// Lowers the calling thread's scheduling priority (nice 10), once per thread,
// so that a drawing worker drawing at full rate leaves the CPU to the event
// loops whenever they have work.
void yield_to_event_loops();

}  // namespace velmora::server
