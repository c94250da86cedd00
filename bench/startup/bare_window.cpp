// The yardstick of the start-up benchmark: a bare Qt window holding the same
// controls as the program's main window, at the same places, and nothing else.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

int main() {
  int argc = 1;
  char name[] = "bare_window";
  char* argv[] = {name, nullptr};
  QApplication application(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("Velmora"));
  window.setFixedSize(265, 201);
  (new QLabel(QStringLiteral("你爱的TA："), &window))->setGeometry(16, 64, 64, 24);
  (new QLabel(QStringLiteral("你的名字："), &window))->setGeometry(16, 16, 64, 24);
  auto* box = new QCheckBox(QStringLiteral("默认短地址"), &window);
  box->setGeometry(16, 120, 88, 24);
  box->setChecked(true);
  (new QLineEdit(&window))->setGeometry(80, 64, 152, 24);
  (new QLineEdit(&window))->setGeometry(80, 16, 152, 24);
  (new QPushButton(QStringLiteral("生成网址"), &window))->setGeometry(120, 112, 120, 40);
  window.show();
  return QApplication::exec();
}
