#include "adapters/win32/program.h"

#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

#include "adapters/win32/program_windows.h"
#include "adapters/win32/win32_event_pump.h"
#include "adapters/win32/win32_front_end.h"
#include "core/http/worker.h"
#include "core/program/result_link.h"

namespace velmora::win32 {

int run_program(const ServiceHosts& hosts) {
  // The standard controls from the common-controls library the manifest names.
  INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);

  Win32EventPump pump;
  install_event_pump(&pump);
  int exit_code = 1;
  {
    Win32FrontEnd front_end;
    MainWindow main_window(hosts, front_end);
    if (main_window.created()) {
      front_end.set_owner(main_window.handle());
      // Not while a result window or a message box of the program is open.
      main_window.may_close_when([&front_end] { return !front_end.modal_open(); });
      main_window.on_closed([&pump] { pump.set_ending(); });
      main_window.show();
      MSG message{};
      BOOL got = 0;
      while ((got = GetMessageW(&message, nullptr, 0, 0)) > 0) dispatch_message(message);
      exit_code = got == 0 ? static_cast<int>(message.wParam) : 1;
    }
  }
  install_event_pump(nullptr);
  on_program_exit();
  stop_all_threads();
  return exit_code;
}

}  // namespace velmora::win32
