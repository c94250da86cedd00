// The Generate command.
#pragma once

#include "core/program/service_hosts.h"
#include "core/text/text_types.h"
#include "ports/front_end.h"

namespace velmora {

// The click handler of "生成网址": checks the names, builds the greeting-page
// link from them, shortens it when the box is ticked, stores it in
// result_link and opens the result window. Window events are dispatched while
// it works, so a second click starts a nested run; a run whose main window was
// closed meanwhile stops there. `window` stays readable (closed() at least)
// until the program ends.
void on_generate_clicked(const MainWindowControls& window, const ServiceHosts& hosts,
                         FrontEnd& front_end);

}  // namespace velmora
