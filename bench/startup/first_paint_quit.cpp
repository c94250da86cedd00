// Linked into the start-up benchmark's two programs: the process ends as soon
// as its first window has been painted, so that a run measures start-up to the
// first painted window.
#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace {

class QuitAfterFirstPaint final : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!done_ && event->type() == QEvent::Paint && widget != nullptr && widget->isWindow()) {
      done_ = true;
      // After this paint has been carried out.
      QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    }
    return false;
  }

 private:
  bool done_ = false;
};

void install() { QCoreApplication::instance()->installEventFilter(new QuitAfterFirstPaint); }

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(install)
