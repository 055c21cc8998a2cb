#pragma once
// The per-user settings store of application "ORVANEDataSheetSystem": section/key pairs.
#include <QString>

namespace ds::Settings {

inline constexpr const char* AppName = "ORVANEDataSheetSystem";

QString get(const QString& section, const QString& key, const QString& defaultValue = {});
void set(const QString& section, const QString& key, const QString& value);
void remove(const QString& section, const QString& key);

// Tests and the administrator's command line point the store at an ini file of their own.
void useFile(const QString& iniPath);
// The ini file set by useFile; empty for the user's own store.
QString usedFile();
// The file the store is kept in (the ini file in use, or the user's own store).
QString filePath();

}  // namespace ds::Settings
