#include "admin/ListJson.h"

#include <QStringEncoder>

#include "platform/db/JetSql.h"

namespace ds::admin {

ListJsonWriter::ListJsonWriter(FILE* out) : m_out(out) { m_buffer = "["; }

void ListJsonWriter::appendString(QByteArray& out, const QString& text) {
    static const char hex[] = "0123456789abcdef";
    QStringEncoder utf8(QStringEncoder::Utf8);
    // Runs of plain characters go straight into the buffer as UTF-8; only the few characters
    // JSON needs escaped are written one by one.
    auto appendRun = [&](QStringView run) {
        if (run.isEmpty()) return;
        const qsizetype at = out.size();
        out.resize(at + utf8.requiredSpace(run.size()));
        char* end = utf8.appendToBuffer(out.data() + at, run);
        out.truncate(end - out.constData());
    };
    out += '"';
    const QStringView view(text);
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < view.size(); ++i) {
        const char16_t u = view[i].unicode();
        if (u >= 0x20 && u != u'"' && u != u'\\') continue;
        appendRun(view.sliced(runStart, i - runStart));
        runStart = i + 1;
        switch (u) {
            case u'"':
                out += "\\\"";
                break;
            case u'\\':
                out += "\\\\";
                break;
            case u'\b':
                out += "\\b";
                break;
            case u'\f':
                out += "\\f";
                break;
            case u'\n':
                out += "\\n";
                break;
            case u'\r':
                out += "\\r";
                break;
            case u'\t':
                out += "\\t";
                break;
            default:
                out += "\\u00";
                out += hex[u >> 4];
                out += hex[u & 0xf];
        }
    }
    appendRun(view.sliced(runStart));
    out += '"';
}

void ListJsonWriter::add(const DataSheet& s, const SheetFileState& file, const QString& state) {
    QByteArray& o = m_buffer;
    o += m_first ? "\n    {" : ",\n    {";
    m_first = false;
    bool firstMember = true;
    auto key = [&](const char* name) {
        o += firstMember ? "\n        \"" : ",\n        \"";
        firstMember = false;
        o += name;
        o += "\": ";
    };
    auto text = [&](const char* name, const QString& value) {
        key(name);
        appendString(o, value);
    };
    auto flag = [&](const char* name, bool value) {
        key(name);
        o += value ? "true" : "false";
    };
    text("code", s.Code());
    text("dateCreated", db::toStoredDate(s.DateCreated()));
    text("dateLastModified", db::toStoredDate(file.lastModified));
    flag("fileExists", file.exists);
    text("guid", s.DataSheetGUID());
    flag("hidden", !s.IsPublic());
    text("name", s.Name());
    text("path", s.TruePath());
    flag("recycled", s.IsRecycler());
    text("remark", s.Remark());
    text("size", file.sizeText());
    key("sizeBytes");
    o += QByteArray::number(file.bytes);
    text("state", state);
    text("type", s.SheetType());
    o += "\n    }";
    flushIfFull();
}

void ListJsonWriter::finish() {
    m_buffer += "\n]\n";
    std::fwrite(m_buffer.constData(), 1, static_cast<size_t>(m_buffer.size()), m_out);
    m_buffer.clear();
    std::fflush(m_out);
}

void ListJsonWriter::flushIfFull() {
    if (m_buffer.size() < 65536) return;
    std::fwrite(m_buffer.constData(), 1, static_cast<size_t>(m_buffer.size()), m_out);
    m_buffer.clear();
}

}  // namespace ds::admin
