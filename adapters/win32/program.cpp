#include "adapters/win32/program.h"

#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

#include "adapters/win32/program_windows.h"
#include "adapters/win32/win32_event_pump.h"
#include "adapters/win32/win32_front_end.h"
#include "core/program/run_program.h"

namespace velmora::win32 {

int run_win32_program(const ServiceHosts& hosts) {
  // The standard controls from the common-controls library the manifest names.
  INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);

  Win32EventPump pump;
  Win32FrontEnd front_end;
  return run_program(pump, [&] {
    MainWindow main_window(hosts, front_end);
    if (!main_window.created()) return 1;
    front_end.set_owner(main_window.handle());
    // Not while a result window or a message box of the program is open.
    main_window.may_close_when([&front_end] { return !front_end.modal_open(); });
    main_window.on_closed([&pump] { pump.set_ending(); });
    main_window.show();
    MSG message{};
    BOOL got = 0;
    while ((got = GetMessageW(&message, nullptr, 0, 0)) > 0) dispatch_message(message);
    return got == 0 ? static_cast<int>(message.wParam) : 1;
  });
}

}  // namespace velmora::win32
