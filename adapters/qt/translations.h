// The interface is Chinese whatever the locale: Qt's own dialogs and buttons
// (OK, Cancel, Yes, No…) speak Simplified Chinese too.
#pragma once

namespace velmora {

// Installs Qt's Simplified Chinese translation of its standard texts, built into
// the program; true when it was loaded. Call once a QCoreApplication exists.
bool install_chinese_translation();

}  // namespace velmora
