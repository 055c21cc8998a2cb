#include "platform/Settings.h"

#include <QSettings>
#include <memory>

namespace ds::Settings {
namespace {

QString g_file;

std::unique_ptr<QSettings> open() {
    if (!g_file.isEmpty()) return std::make_unique<QSettings>(g_file, QSettings::IniFormat);
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                       QString::fromLatin1(AppName), QString::fromLatin1(AppName));
}

QString fullKey(const QString& section, const QString& key) { return section + '/' + key; }

}  // namespace

QString get(const QString& section, const QString& key, const QString& defaultValue) {
    return open()->value(fullKey(section, key), defaultValue).toString();
}

void set(const QString& section, const QString& key, const QString& value) {
    auto s = open();
    s->setValue(fullKey(section, key), value);
    s->sync();
}

void remove(const QString& section, const QString& key) {
    auto s = open();
    s->remove(fullKey(section, key));
    s->sync();
}

void useFile(const QString& iniPath) { g_file = iniPath; }
QString usedFile() { return g_file; }

QString filePath() { return open()->fileName(); }

}  // namespace ds::Settings
