#pragma once
// A small reader and writer of Windows-style ini files ("[section]" lines and "key=value"
// lines). Section and key names are matched without regard to case, as Windows does; values
// are trimmed and lose one pair of enclosing double quotes.
//
// Encoding: files are read as UTF-8 when they are valid UTF-8 and otherwise as GB18030 (the
// superset of GBK that files written by the Windows side of the suite use); files are always
// written as UTF-8 without a byte-order mark, so a Chinese server name survives on any system.
#include <QString>
#include <QStringList>

namespace ds {

class IniFile {
  public:
    // Reads the file; a missing or unreadable file gives an empty document.
    static IniFile load(const QString& path);
    static QString decode(const QByteArray& bytes);

    // Empty text when the section or key is missing.
    QString value(const QString& section, const QString& key) const;
    // Changes the first such key, or adds it at the end of its section (the section is added at
    // the end of the file when missing). Line breaks in a value are turned into blanks so a value
    // can never add keys of its own.
    void setValue(const QString& section, const QString& key, const QString& value);

    // Writes beside the target and renames it into place. Raises AppError on failure.
    void save(const QString& path) const;

    const QStringList& lines() const { return m_lines; }

  private:
    int sectionStart(const QString& section) const;  // index of the "[section]" line, or -1
    int sectionEnd(int start) const;                 // index after its last line
    static bool isSectionLine(const QString& line, QString* name = nullptr);
    static bool isKeyLine(const QString& line, QString* key, QString* value);

    QStringList m_lines;
};

}  // namespace ds
