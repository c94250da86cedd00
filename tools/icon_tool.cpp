// Build tool: writes the program's icon, drawn by the same code as the Linux
// program's windows use, to the file named on its command line: PNG for the
// desktop, ICO for the Windows program's resources.
#include <QGuiApplication>
#include <QImage>
#include <QString>

#include <cstdio>

#include "adapters/qt/icon.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: velmora_icon_tool OUTPUT.png|OUTPUT.ico\n");
    return 2;
  }
  // The image-format plug-ins (ICO among them) are found through the
  // application object; no window is opened.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  int app_argc = 1;
  char name[] = "velmora_icon_tool";
  char* app_argv[] = {name, nullptr};
  const QGuiApplication application(app_argc, app_argv);
  const QString path = QString::fromLocal8Bit(argv[1]);
  const char* format = path.endsWith(QStringLiteral(".ico"), Qt::CaseInsensitive) ? "ICO" : "PNG";
  return velmora::program_icon_image().save(path, format) ? 0 : 1;
}
