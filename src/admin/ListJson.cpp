#include "admin/ListJson.h"

#include "platform/db/JetSql.h"

namespace ds::admin {

ListJsonWriter::ListJsonWriter(FILE* out) : m_out(out) { m_buffer = "["; }

void ListJsonWriter::appendString(QByteArray& out, const QString& text) {
    static const char hex[] = "0123456789abcdef";
    out += '"';
    const QByteArray utf8 = text.toUtf8();
    for (const char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (u < 0x20) {
                    out += "\\u00";
                    out += hex[u >> 4];
                    out += hex[u & 0xf];
                } else {
                    out += c;
                }
        }
    }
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
