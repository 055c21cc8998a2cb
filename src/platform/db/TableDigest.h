#pragma once
// What a table holds, reduced to its number of rows and a checksum that reads the same on a file
// and on a server, so a copy between the two engines can be checked table by table. The rows are
// streamed (COPY ... TO STDOUT from a server, one statement on a file), never held whole.
//
// Each value is put into one canonical text in C++, whatever engine gave it: a number (SQLite's
// integers and reals, the server's bigint, smallint, double precision) as its integer digits when
// it is whole, else its shortest exact decimal form; a date (a server's timestamp, a file's text
// in a DATETIME column) as "yyyy-MM-dd HH:mm:ss", rounded to the second as the server keeps it;
// bytes as lower-case hex; text as it is; NULL apart from every text. A row's texts are hashed
// (SHA-256), and the hashes added up: the checksum does not depend on the order of the rows, and a
// row twice counts twice.
#include <QString>
#include <QStringList>
#include <functional>

#include "platform/db/Connection.h"

namespace ds::db {

struct TableDigest {
    qint64 rows = 0;
    quint64 sum[2] = {0, 0};

    bool operator==(const TableDigest& o) const {
        return rows == o.rows && sum[0] == o.sum[0] && sum[1] == o.sum[1];
    }
    bool operator!=(const TableDigest& o) const { return !(*this == o); }
    // 32 hex digits.
    QString checksum() const;
};

// The columns of `table` that both databases have, in lower case and name order.
QStringList sharedColumnNames(Connection& a, Connection& b, const QString& table);

// The digest of `columns` of every row of `table`. `tick` is told every thousand rows.
TableDigest digestTable(Connection& c, const QString& table, const QStringList& columns,
                        const std::function<void(qint64 rows)>& tick = {});

// The rows of `table` copied from `from` into `to` as copyTableRows does, and the digest of every
// column `from` has (lower case, in name order) taken from the rows on their way: what
// digestTable(from, ...) gives, without reading the table a second time. Raises when the copy
// would leave a column out (`to` lacks it), before any row is copied.
TableDigest copyTableRowsDigested(Connection& from, Connection& to, const QString& table,
                                  const std::function<void()>& tick = {});

// One value's canonical text (see above), for a value as the file engine gives it; `dateColumn`
// for a column declared DATETIME, DATE or TIMESTAMP. Exposed for the tests.
QByteArray canonicalFileValue(const QVariant& v, bool dateColumn);

namespace detail {
// For the engines' row readers: whether a file's declared column type holds dates, and one
// field of a server's COPY text in its canonical text, by the server's declared column type.
bool isFileDateType(const QString& declaredType);
QByteArray canonicalServerField(const QByteArray& field, const QString& declaredType);
}  // namespace detail

}  // namespace ds::db
