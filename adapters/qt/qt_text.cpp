/*
 * Converts between code page 936 texts and QString through UTF-16, the units QString stores.
 */
#include "adapters/qt/qt_text.h"

#include <string>

#include "core/text/code_pages/codepage.h"

namespace velmora {

QString to_qstring(const Text& text) {
  const std::u16string units = gbk_to_utf16(text.view());
  return QString::fromUtf16(units.data(), static_cast<qsizetype>(units.size()));
}

Text from_qstring(const QString& string) {
  // QString holds UTF-16 units, which char16_t names.
  const auto* units = reinterpret_cast<const char16_t*>(string.utf16());
  // size() counts UTF-16 units, so surrogate pairs pass through whole.
  return Text(utf16_to_gbk(std::u16string_view(units, static_cast<std::size_t>(string.size()))));
}

}  // namespace velmora
