#include "servercfg/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include "platform/AppError.h"

namespace ds {
namespace {

QString cleanValue(QString v) {
    v = v.trimmed();
    while (v.endsWith(QChar(0))) v.chop(1);
    v = v.trimmed();
    if (v.size() >= 2 && v.startsWith(QLatin1Char('"')) && v.endsWith(QLatin1Char('"')))
        v = v.mid(1, v.size() - 2);
    return v;
}

}  // namespace

QString IniFile::decode(const QByteArray& bytes) {
    QByteArray data = bytes;
    if (data.startsWith("\xEF\xBB\xBF")) data.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(data);
    if (!utf8.hasError()) return text;
    QStringDecoder gb("GB18030");
    if (!gb.isValid()) gb = QStringDecoder("GBK");
    if (gb.isValid()) return gb.decode(data);
    // No Chinese code page available: keep every byte, so ASCII keys and values still read.
    return QString::fromLatin1(data);
}

IniFile IniFile::load(const QString& path) {
    IniFile ini;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return ini;
    QString text = decode(f.readAll());
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    ini.m_lines = text.split(QLatin1Char('\n'));
    if (!ini.m_lines.isEmpty() && ini.m_lines.last().isEmpty()) ini.m_lines.removeLast();
    return ini;
}

bool IniFile::isSectionLine(const QString& line, QString* name) {
    const QString t = line.trimmed();
    if (!t.startsWith(QLatin1Char('['))) return false;
    const int close = t.indexOf(QLatin1Char(']'));
    if (close < 0) return false;
    if (name) *name = t.mid(1, close - 1).trimmed();
    return true;
}

bool IniFile::isKeyLine(const QString& line, QString* key, QString* value) {
    const QString t = line.trimmed();
    if (t.isEmpty() || t.startsWith(QLatin1Char(';'))) return false;
    const int eq = t.indexOf(QLatin1Char('='));
    if (eq <= 0) return false;
    *key = t.left(eq).trimmed();
    *value = t.mid(eq + 1);
    return true;
}

int IniFile::sectionStart(const QString& section) const {
    QString name;
    for (int i = 0; i < m_lines.size(); ++i)
        if (isSectionLine(m_lines[i], &name) &&
            name.compare(section.trimmed(), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int IniFile::sectionEnd(int start) const {
    int i = start + 1;
    while (i < m_lines.size() && !isSectionLine(m_lines[i])) ++i;
    return i;
}

QString IniFile::value(const QString& section, const QString& key) const {
    const int start = sectionStart(section);
    if (start < 0) return QString();
    const int end = sectionEnd(start);
    QString k, v;
    for (int i = start + 1; i < end; ++i)
        if (isKeyLine(m_lines[i], &k, &v) && k.compare(key.trimmed(), Qt::CaseInsensitive) == 0)
            return cleanValue(v).left(
                8191);  // the reader's buffer holds 8192 characters with the NUL
    return QString();
}

void IniFile::setValue(const QString& section, const QString& key, const QString& value) {
    QString v = value;
    v.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    v.replace(QLatin1Char('\r'), QLatin1Char(' '));
    v.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QString line = key.trimmed() + QLatin1Char('=') + v;
    int start = sectionStart(section);
    if (start < 0) {
        m_lines << QLatin1Char('[') + section.trimmed() + QLatin1Char(']') << line;
        return;
    }
    const int end = sectionEnd(start);
    QString k, old;
    int last = start;
    for (int i = start + 1; i < end; ++i) {
        if (isKeyLine(m_lines[i], &k, &old)) {
            if (k.compare(key.trimmed(), Qt::CaseInsensitive) == 0) {
                m_lines[i] = line;
                return;
            }
            last = i;
        }
    }
    m_lines.insert(last + 1, line);
}

void IniFile::save(const QString& path) const {
    // QSaveFile writes a temporary file in the same folder and renames it over the target only
    // when commit() succeeds, so a full disk never leaves a cut-off file behind.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        throw AppError(
            ErrNo::PermissionDenied, QStringLiteral("IniFile"),
            QStringLiteral("无法写入文件“") + path + QStringLiteral("”：") + f.errorString());
    }
    QByteArray out;
    for (const QString& l : m_lines) out += l.toUtf8() + "\r\n";
    if (f.write(out) != out.size() || !f.commit()) {
        throw AppError(
            ErrNo::DiskFull, QStringLiteral("IniFile"),
            QStringLiteral("写入文件“") + path + QStringLiteral("”失败：") + f.errorString());
    }
}

}  // namespace ds
