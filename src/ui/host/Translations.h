#pragma once
// Qt's own texts (standard buttons, file and folder dialogs) in Chinese, like the program's.

namespace ds::ui {

// Installs Qt's Simplified Chinese translations (Debian package qt6-translations-l10n) on the
// running application. False when they are not installed: Qt's texts then stay in English.
bool LoadQtTranslations();

}  // namespace ds::ui
