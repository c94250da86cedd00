// The widget tests run against the real widgets on Qt's offscreen platform,
// with the program's own event pump installed.
#include <QApplication>

#include <gtest/gtest.h>

#include "adapters/qt/qt_event_pump.h"
#include "adapters/qt/translations.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  velmora::install_chinese_translation();
  velmora::QtEventPump pump;
  velmora::install_event_pump(&pump);
  const int result = RUN_ALL_TESTS();
  velmora::install_event_pump(nullptr);
  return result;
}
