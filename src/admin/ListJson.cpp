#include "admin/ListJson.h"

#include "platform/db/jet/JetSql.h"

namespace ds::admin {

using namespace std::string_view_literals;

ListJsonWriter::ListJsonWriter(FILE* out) : m_out(out) {
    m_buffer.reserve(1 << 17);
    m_buffer += '[';
}

void ListJsonWriter::appendString(std::string& out, QStringView text) {
    static const char hex[] = "0123456789abcdef";
    // Room for the worst case (six bytes a character), written through a pointer, then cut to
    // what was written.
    const size_t start = out.size();
    out.resize(start + 2 + 6 * static_cast<size_t>(text.size()));
    char* p = out.data() + start;
    *p++ = '"';
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = text[i].unicode();
        if (c < 0x80) {
            if (c >= 0x20 && c != '"' && c != '\\') {
                *p++ = static_cast<char>(c);
                continue;
            }
            *p++ = '\\';
            switch (c) {
                case '"':
                    *p++ = '"';
                    break;
                case '\\':
                    *p++ = '\\';
                    break;
                case '\b':
                    *p++ = 'b';
                    break;
                case '\f':
                    *p++ = 'f';
                    break;
                case '\n':
                    *p++ = 'n';
                    break;
                case '\r':
                    *p++ = 'r';
                    break;
                case '\t':
                    *p++ = 't';
                    break;
                default:
                    *p++ = 'u';
                    *p++ = '0';
                    *p++ = '0';
                    *p++ = hex[c >> 4];
                    *p++ = hex[c & 0xf];
            }
            continue;
        }
        if (QChar::isHighSurrogate(c) && i + 1 < n && text[i + 1].isLowSurrogate())
            c = QChar::surrogateToUcs4(static_cast<char16_t>(c), text[++i].unicode());
        else if (QChar::isSurrogate(c))
            c = 0xfffd;  // a lone half of a pair
        if (c < 0x800) {
            *p++ = static_cast<char>(0xc0 | (c >> 6));
        } else if (c < 0x10000) {
            *p++ = static_cast<char>(0xe0 | (c >> 12));
            *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        } else {
            *p++ = static_cast<char>(0xf0 | (c >> 18));
            *p++ = static_cast<char>(0x80 | ((c >> 12) & 0x3f));
            *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        }
        *p++ = static_cast<char>(0x80 | (c & 0x3f));
    }
    *p++ = '"';
    out.resize(static_cast<size_t>(p - out.data()));
}

void ListJsonWriter::key(std::string_view name) {
    m_buffer += m_firstMember ? "\n        \""sv : ",\n        \""sv;
    m_firstMember = false;
    m_buffer += name;
    m_buffer += "\": "sv;
}

void ListJsonWriter::add(const DataSheet& s, const SheetFileState& file, const QString& state,
                         const LinkFields* link) {
    m_buffer += m_first ? "\n    {"sv : ",\n    {"sv;
    m_first = false;
    m_firstMember = true;
    auto text = [this](std::string_view name, const QString& value) {
        key(name);
        appendString(m_buffer, value);
    };
    auto flag = [this](std::string_view name, bool value) {
        key(name);
        m_buffer += value ? "true"sv : "false"sv;
    };
    text("code", s.Code());
    text("dateCreated", db::toStoredDate(s.DateCreated()));
    text("dateLastModified", db::toStoredDate(file.lastModified));
    flag("fileExists", file.exists);
    text("guid", s.DataSheetGUID());
    flag("hidden", !s.IsPublic());
    if (link) flag("link", true);
    text("name", s.Name());
    text("path", s.TruePath());
    flag("recycled", s.IsRecycler());
    text("remark", s.Remark());
    if (s.IsServerSheet()) flag("server", true);
    if (link) {
        text("serverPath", link->serverPath);
        text("serverState", link->serverState);
    }
    text("sheetState", SheetStateKey(s.IsRecycler() ? SheetState::Recycled : file.state()));
    text("size", file.sizeText());
    key("sizeBytes");
    m_buffer += std::to_string(file.bytes);
    text("state", state);
    text("type", s.SheetType());
    m_buffer += "\n    }"sv;
    flushIfFull();
}

void ListJsonWriter::finish() {
    m_buffer += "\n]\n"sv;
    std::fwrite(m_buffer.data(), 1, m_buffer.size(), m_out);
    m_buffer.clear();
    std::fflush(m_out);
}

void ListJsonWriter::flushIfFull() {
    if (m_buffer.size() < (1 << 16)) return;
    std::fwrite(m_buffer.data(), 1, m_buffer.size(), m_out);
    m_buffer.clear();  // keeps its capacity
}

}  // namespace ds::admin
