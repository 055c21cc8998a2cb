#pragma once
// The objects of `list --json`, written by hand: a registry of 10,000 sheets is listed in the
// time of a plain query and a stat per file, not in the time of a JSON document per sheet.
#include <QString>
#include <cstdio>
#include <string>
#include <string_view>

#include "databook/DataSheet.h"

namespace ds::admin {

class ListJsonWriter {
  public:
    // What a client installation lists of a link's server file besides the link itself.
    struct LinkFields {
        QString serverPath;
        QString serverState;  // empty when the link file itself is unusable
    };

    // Writes "[" at once and the rest as the buffer fills.
    explicit ListJsonWriter(FILE* out);
    // One sheet: the members in name order ("sheetState" is the state the store reports, as the
    // list window shows it; "state" whether it is listed, hidden or recycled), as QJsonDocument
    // lays them out, indented as an element of the array.
    void add(const DataSheet& sheet, const SheetFileState& file, const QString& state,
             const LinkFields* link = nullptr);
    // Closes the array and flushes.
    void finish();

    // A JSON string literal of `text` in UTF-8 (quotes, backslashes and control characters
    // escaped as QJsonDocument escapes them).
    static void appendString(std::string& out, QStringView text);

  private:
    void key(std::string_view name);
    void flushIfFull();

    FILE* m_out;
    std::string m_buffer;
    bool m_first = true;
    bool m_firstMember = true;
};

}  // namespace ds::admin
