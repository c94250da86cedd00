/*
 * Builds the Qt application, runs the main window's event loop inside run_program, and hands the
 * clipboard over once the loop has ended.
 */
#include "adapters/qt/program.h"

#include <QApplication>

#include "adapters/qt/clipboard_handover.h"
#include "adapters/qt/qt_event_pump.h"
#include "adapters/qt/qt_front_end.h"
#include "adapters/qt/translations.h"
#include "core/program/run_program.h"

namespace velmora {

void end_program_when_closed(MainWindow& main_window, QtEventPump& pump) {
  main_window.on_closed([&pump] {
    pump.set_ending();
    QCoreApplication::exit(0);
  });
}

int run_qt_program(const ServiceHosts& hosts) {
  // Qt is given no arguments of the user's: the program reads none.
  int argc = 1;
  char name[] = "velmora";
  char* argv[] = {name, nullptr};
  QApplication application(argc, argv);
  // Closing a message box or the result window must not end the loop; only the main window's close
  // hook does.
  QApplication::setQuitOnLastWindowClosed(false);
  QGuiApplication::setDesktopFileName(QStringLiteral("org.velmora.Velmora"));
  install_chinese_translation();

  QtEventPump pump;
  QtFrontEnd front_end;
  return run_program(pump, [&] {
    MainWindow main_window(hosts, front_end);
    end_program_when_closed(main_window, pump);
    main_window.place_centred();
    main_window.show();
    const int exit_code = QApplication::exec();
    // Runs while main_window and the application still exist, so the clipboard can still be read.
    hand_over_clipboard();
    return exit_code;
  });
}

}  // namespace velmora
