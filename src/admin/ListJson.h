#pragma once
// The objects of `list --json`, written by hand: a registry of 10,000 sheets is listed in the
// time of a plain query and a stat per file, not in the time of a JSON document per sheet.
#include <QByteArray>
#include <QString>
#include <cstdio>

#include "databook/DataSheet.h"

namespace ds::admin {

class ListJsonWriter {
  public:
    // Writes "[" at once and the rest as the buffer fills.
    explicit ListJsonWriter(FILE* out);
    // One sheet: the members in name order, as QJsonDocument lays them out, indented as an
    // element of the array.
    void add(const DataSheet& sheet, const SheetFileState& file, const QString& state);
    // Closes the array and flushes.
    void finish();

    // A JSON string literal of `text` (quotes, backslashes and control characters escaped).
    static void appendString(QByteArray& out, const QString& text);

  private:
    void flushIfFull();

    FILE* m_out;
    QByteArray m_buffer;
    bool m_first = true;
};

}  // namespace ds::admin
