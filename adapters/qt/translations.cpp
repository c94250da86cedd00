/*
 * Loads Qt's built-in Simplified Chinese strings from a resource; the static translator makes
 * repeat calls return true without loading again.
 */
#include "adapters/qt/translations.h"

#include <QCoreApplication>
#include <QTranslator>

namespace velmora {

bool install_chinese_translation() {
  static QTranslator translator;
  if (!translator.isEmpty()) return true;
  if (!translator.load(QStringLiteral(":/velmora/translations/qtbase_zh_CN.qm"))) return false;
  return QCoreApplication::installTranslator(&translator);
}

}  // namespace velmora
