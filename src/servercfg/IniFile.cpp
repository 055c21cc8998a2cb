#include "servercfg/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include "platform/AppError.h"

namespace ds {
namespace {

const QByteArray kUtf8Bom("\xEF\xBB\xBF");
const QByteArray kUtf16LEBom("\xFF\xFE");
const QByteArray kUtf16BEBom("\xFE\xFF");

// The ini reader drops one pair of enclosing quotes, double or single, when both ends match.
QString cleanValue(QString v) {
    v = v.trimmed();
    while (v.endsWith(QChar(0))) v.chop(1);
    v = v.trimmed();
    if (v.size() >= 2 && (v.front() == QLatin1Char('"') || v.front() == QLatin1Char('\'')) &&
        v.back() == v.front())
        v = v.mid(1, v.size() - 2);
    return v;
}

QStringDecoder gbDecoder() {
    QStringDecoder gb("GB18030");
    if (!gb.isValid()) gb = QStringDecoder("GBK");
    return gb;
}

QStringEncoder gbEncoder() {
    QStringEncoder gb("GB18030");
    if (!gb.isValid()) gb = QStringEncoder("GBK");
    return gb;
}

// The encoding of a file's bytes and the length of its byte-order mark.
IniFile::Encoding detect(const QByteArray& bytes, int& bomLength) {
    bomLength = 0;
    if (bytes.startsWith(kUtf8Bom)) {
        bomLength = 3;
        return IniFile::Encoding::Utf8;
    }
    if (bytes.startsWith(kUtf16LEBom)) {
        bomLength = 2;
        return IniFile::Encoding::Utf16LE;
    }
    if (bytes.startsWith(kUtf16BEBom)) {
        bomLength = 2;
        return IniFile::Encoding::Utf16BE;
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);  // decoding happens on conversion
    Q_UNUSED(text);
    if (!utf8.hasError()) return IniFile::Encoding::Utf8;
    // No Chinese code page available: keep every byte, so ASCII keys and values still read.
    return gbDecoder().isValid() ? IniFile::Encoding::Gb18030 : IniFile::Encoding::Latin1;
}

QString decodeAs(IniFile::Encoding e, const QByteArray& bytes) {
    switch (e) {
        case IniFile::Encoding::Utf8:
            return QString::fromUtf8(bytes);
        case IniFile::Encoding::Utf16LE:
            return QStringDecoder(QStringDecoder::Utf16LE, QStringDecoder::Flag::Stateless)
                .decode(bytes);
        case IniFile::Encoding::Utf16BE:
            return QStringDecoder(QStringDecoder::Utf16BE, QStringDecoder::Flag::Stateless)
                .decode(bytes);
        case IniFile::Encoding::Gb18030: {
            QStringDecoder gb = gbDecoder();
            return gb.decode(bytes);
        }
        case IniFile::Encoding::Latin1:
            break;
    }
    return QString::fromLatin1(bytes);
}

int unitSize(IniFile::Encoding e) {
    return e == IniFile::Encoding::Utf16LE || e == IniFile::Encoding::Utf16BE ? 2 : 1;
}

// The code unit at byte offset `i` (a byte, or a 16-bit unit in the file's byte order).
char16_t unitAt(const QByteArray& b, qsizetype i, IniFile::Encoding e) {
    const auto byte = [&](qsizetype k) { return static_cast<char16_t>(static_cast<uchar>(b[k])); };
    if (e == IniFile::Encoding::Utf16LE) return static_cast<char16_t>(byte(i) | (byte(i + 1) << 8));
    if (e == IniFile::Encoding::Utf16BE) return static_cast<char16_t>((byte(i) << 8) | byte(i + 1));
    return byte(i);
}

}  // namespace

QString IniFile::decode(const QByteArray& bytes) {
    int bom = 0;
    const Encoding e = detect(bytes, bom);
    return decodeAs(e, bytes.mid(bom));
}

IniFile IniFile::load(const QString& path) {
    IniFile ini;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return ini;
    const QByteArray bytes = f.readAll();
    int bom = 0;
    ini.m_encoding = detect(bytes, bom);
    ini.m_bom = bytes.left(bom);
    // Lines are cut at CR LF, LF or a lone CR, on code units, so every line keeps its own bytes.
    const int unit = unitSize(ini.m_encoding);
    const qsizetype n = bytes.size();
    bool firstEnd = true;
    qsizetype start = bom;
    qsizetype i = bom;
    while (i + unit <= n) {
        const char16_t c = unitAt(bytes, i, ini.m_encoding);
        if (c != u'\r' && c != u'\n') {
            i += unit;
            continue;
        }
        qsizetype next = i + unit;
        if (c == u'\r' && next + unit <= n && unitAt(bytes, next, ini.m_encoding) == u'\n')
            next += unit;
        if (firstEnd) {
            ini.m_lineEnd = decodeAs(ini.m_encoding, bytes.mid(i, next - i));
            firstEnd = false;
        }
        ini.m_lines.push_back({decodeAs(ini.m_encoding, bytes.mid(start, i - start)),
                               bytes.mid(start, next - start), true});
        start = i = next;
    }
    if (start < n)
        ini.m_lines.push_back(
            {decodeAs(ini.m_encoding, bytes.mid(start)), bytes.mid(start), false});
    return ini;
}

QStringList IniFile::lines() const {
    QStringList out;
    for (const Line& l : m_lines) out << l.text;
    return out;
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
    for (int i = 0; i < static_cast<int>(m_lines.size()); ++i)
        if (isSectionLine(m_lines[i].text, &name) &&
            name.compare(section.trimmed(), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int IniFile::sectionEnd(int start) const {
    int i = start + 1;
    while (i < static_cast<int>(m_lines.size()) && !isSectionLine(m_lines[i].text)) ++i;
    return i;
}

QString IniFile::value(const QString& section, const QString& key) const {
    const int start = sectionStart(section);
    if (start < 0) return QString();
    const int end = sectionEnd(start);
    QString k, v;
    for (int i = start + 1; i < end; ++i)
        if (isKeyLine(m_lines[i].text, &k, &v) &&
            k.compare(key.trimmed(), Qt::CaseInsensitive) == 0)
            return cleanValue(v).left(
                8191);  // the reader's buffer holds 8192 characters with the NUL
    return QString();
}

void IniFile::setLine(int index, const QString& text) {
    Line& l = m_lines[static_cast<size_t>(index)];
    if (l.text == text && !l.raw.isEmpty()) return;  // unchanged: its bytes stay
    l.text = text;
    l.raw.clear();
}

void IniFile::insertLine(int index, const QString& text) {
    m_lines.insert(m_lines.begin() + index, Line{text, QByteArray(), true});
}

void IniFile::setValue(const QString& section, const QString& key, const QString& value) {
    QString v = value;
    v.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    v.replace(QLatin1Char('\r'), QLatin1Char(' '));
    v.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QString line = key.trimmed() + QLatin1Char('=') + v;
    int start = sectionStart(section);
    if (start < 0) {
        const int at = static_cast<int>(m_lines.size());
        insertLine(at, QLatin1Char('[') + section.trimmed() + QLatin1Char(']'));
        insertLine(at + 1, line);
        return;
    }
    const int end = sectionEnd(start);
    QString k, old;
    int last = start;
    for (int i = start + 1; i < end; ++i) {
        if (isKeyLine(m_lines[i].text, &k, &old)) {
            if (k.compare(key.trimmed(), Qt::CaseInsensitive) == 0) {
                setLine(i, line);
                return;
            }
            last = i;
        }
    }
    insertLine(last + 1, line);
}

QByteArray IniFile::encodeLine(const QString& text) const {
    switch (m_encoding) {
        case Encoding::Utf8:
            return text.toUtf8();
        case Encoding::Utf16LE: {
            QStringEncoder e(QStringEncoder::Utf16LE, QStringEncoder::Flag::Stateless);
            return e.encode(text);
        }
        case Encoding::Utf16BE: {
            QStringEncoder e(QStringEncoder::Utf16BE, QStringEncoder::Flag::Stateless);
            return e.encode(text);
        }
        case Encoding::Gb18030: {
            QStringEncoder e = gbEncoder();
            const QByteArray out = e.encode(text);
            if (!e.hasError()) return out;
            break;
        }
        case Encoding::Latin1: {
            bool latin1 = true;
            for (QChar ch : text) latin1 = latin1 && ch.unicode() <= 0xFF;
            if (latin1) return text.toLatin1();
            break;
        }
    }
    throw AppError(ErrNo::CommandError, QStringLiteral("IniFile"),
                   QStringLiteral("“") + text + QStringLiteral("”无法按文件原有的编码写入。"));
}

void IniFile::save(const QString& path) const {
    QByteArray out = m_bom;
    const QByteArray lineEnd = encodeLine(m_lineEnd);
    for (size_t i = 0; i < m_lines.size(); ++i) {
        const Line& l = m_lines[i];
        if (!l.raw.isEmpty()) {
            out += l.raw;
            // The last line read had no line end; a line now follows it.
            if (!l.hasLineEnd && i + 1 < m_lines.size()) out += lineEnd;
        } else {
            out += encodeLine(l.text) + lineEnd;
        }
    }
    // QSaveFile writes a temporary file in the same folder and renames it over the target only
    // when commit() succeeds, so a full disk never leaves a cut-off file behind.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        throw AppError(
            ErrNo::PermissionDenied, QStringLiteral("IniFile"),
            QStringLiteral("无法写入文件“") + path + QStringLiteral("”：") + f.errorString());
    }
    if (f.write(out) != out.size() || !f.commit()) {
        throw AppError(
            ErrNo::DiskFull, QStringLiteral("IniFile"),
            QStringLiteral("写入文件“") + path + QStringLiteral("”失败：") + f.errorString());
    }
}

}  // namespace ds
