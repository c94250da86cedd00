// The Qt front end as the program's logic sees it.
#pragma once

#include "ports/front_end.h"

namespace velmora {

// Message boxes, the clipboard and the result window of adapters/qt; one for
// the program.
FrontEnd& qt_front_end();

}  // namespace velmora
