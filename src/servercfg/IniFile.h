#pragma once
// A small reader and writer of Windows-style ini files ("[section]" lines and "key=value"
// lines). Section and key names are matched without regard to case, as Windows does; values
// are trimmed and lose one pair of enclosing quotes (double or single, as long as both ends
// match).
//
// Encoding: a byte-order mark says UTF-8 or UTF-16 (either byte order); without one a file is
// read as UTF-8 when it is valid UTF-8 and otherwise as GB18030 (the superset of GBK that files
// written by the Windows side of the suite use). A file is written back in the encoding it was
// read in, with its byte-order mark and its line ends; only the lines this program changes or
// adds are written anew, every other line keeps its bytes. A new file is UTF-8 without a mark.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

namespace ds {

class IniFile {
  public:
    enum class Encoding { Utf8, Gb18030, Utf16LE, Utf16BE, Latin1 };

    // Reads the file; a missing or unreadable file gives an empty document.
    static IniFile load(const QString& path);
    static QString decode(const QByteArray& bytes);

    // Empty text when the section or key is missing.
    QString value(const QString& section, const QString& key) const;
    // Changes the first such key, or adds it at the end of its section (the section is added at
    // the end of the file when missing). Line breaks in a value are turned into blanks so a value
    // can never add keys of its own.
    void setValue(const QString& section, const QString& key, const QString& value);

    // Writes beside the target and renames it into place. Raises AppError on failure, also when
    // a value cannot be written in the file's encoding.
    void save(const QString& path) const;

    QStringList lines() const;
    Encoding encoding() const { return m_encoding; }

  private:
    struct Line {
        QString text;            // without its line end
        QByteArray raw;          // the bytes read, line end included; empty when changed or new
        bool hasLineEnd = true;  // false only for a last line read without one
    };

    int sectionStart(const QString& section) const;  // index of the "[section]" line, or -1
    int sectionEnd(int start) const;                 // index after its last line
    static bool isSectionLine(const QString& line, QString* name = nullptr);
    static bool isKeyLine(const QString& line, QString* key, QString* value);
    QByteArray encodeLine(const QString& text) const;
    void setLine(int index, const QString& text);
    void insertLine(int index, const QString& text);

    std::vector<Line> m_lines;
    Encoding m_encoding = Encoding::Utf8;
    QByteArray m_bom;                            // the byte-order mark read, written back as it was
    QString m_lineEnd = QStringLiteral("\r\n");  // of the first line read; used for new lines
};

}  // namespace ds
