// Rows of one table copied between two databases of either engine, streamed: a server takes them
// through COPY ... FROM STDIN and gives them through COPY ... TO STDOUT (its text format), a file
// reads and writes them one prepared statement at a time. No table is ever held in memory whole.
#include <libpq-fe.h>

#include "platform/db/EngineAccess.h"
#include "platform/db/pg/PgCopy.h"
#include "platform/db/pg/PgServer.h"

namespace ds::db {
namespace {

using detail::expectResult;
using detail::raisePg;
using detail::startCopy;

constexpr qsizetype kChunk = 256 * 1024;

struct CopyColumn {
    QString name;
    bool bytes = false;  // bytea on the server: \x hex in the text format
};

std::vector<CopyColumn> sharedColumns(Connection& from, Connection& to, const QString& table) {
    const auto target = to.columns(table);
    std::vector<CopyColumn> out;
    for (const ColumnInfo& c : from.columns(table)) {
        for (const ColumnInfo& t : target) {
            if (t.name.compare(c.name, Qt::CaseInsensitive) != 0) continue;
            const bool bytes = t.type.contains(QLatin1String("bytea"), Qt::CaseInsensitive) ||
                               c.type.contains(QLatin1String("bytea"), Qt::CaseInsensitive);
            out.push_back({t.name, bytes});
            break;
        }
    }
    return out;
}

QString bracketList(const std::vector<CopyColumn>& cols) {
    QStringList l;
    for (const auto& c : cols) l << QLatin1Char('[') + c.name + QLatin1Char(']');
    return l.join(QLatin1Char(','));
}

// Names on a server are lower case (as the generated schema makes them).
QString pgCopyTarget(const QString& table, const std::vector<CopyColumn>& cols) {
    QStringList l;
    for (const auto& c : cols) l << PgServer::quoteIdent(c.name.toLower());
    return PgServer::quoteIdent(table.toLower()) + QStringLiteral(" (") + l.join(QLatin1Char(',')) +
           QLatin1Char(')');
}

void appendEscaped(QByteArray& out, const QVariant& v, bool bytes) {
    if (v.isNull() || !v.isValid()) {
        out += "\\N";
        return;
    }
    QByteArray text;
    if (bytes || v.typeId() == QMetaType::QByteArray) {
        text = "\\x" + v.toByteArray().toHex();
    } else if (v.typeId() == QMetaType::Double) {
        text = QByteArray::number(v.toDouble(), 'g', 17);
    } else {
        text = v.toString().toUtf8();
    }
    for (const char ch : text) {
        switch (ch) {
            case '\\':
                out += "\\\\";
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
                out += ch;
        }
    }
}

// One line of the text format (without its newline) back into values.
QVariantList parseLine(const char* data, int len, const std::vector<CopyColumn>& cols) {
    QVariantList values;
    const auto fields = detail::splitCopyLine(data, len);
    for (size_t i = 0; i < fields.size(); ++i) {
        const auto& f = fields[i];
        if (!f)
            values.append(QVariant());
        else if (i < cols.size() && cols[i].bytes && f->startsWith("\\x"))
            values.append(QVariant(QByteArray::fromHex(f->mid(2))));
        else
            values.append(QVariant(QString::fromUtf8(*f)));
    }
    return values;
}

qint64 serverToServer(Connection& from, Connection& to, const QString& table,
                      const std::vector<CopyColumn>& cols, const std::function<void()>& tick) {
    PGconn* in = detail::EngineAccess::pg(from)->conn();
    PGconn* out = detail::EngineAccess::pg(to)->conn();
    const QString target = pgCopyTarget(table, cols);
    startCopy(from, in, QStringLiteral("COPY ") + target + QStringLiteral(" TO STDOUT"),
              PGRES_COPY_OUT);
    startCopy(to, out, QStringLiteral("COPY ") + target + QStringLiteral(" FROM STDIN"),
              PGRES_COPY_IN);
    qint64 n = 0;
    char* buf = nullptr;
    int len = 0;
    while ((len = PQgetCopyData(in, &buf, 0)) > 0) {
        const int ok = PQputCopyData(out, buf, len);
        PQfreemem(buf);
        if (ok != 1) raisePg(to, out, table);
        if (++n % 5000 == 0 && tick) tick();
    }
    if (len == -2) {
        PQputCopyEnd(out, "source failed");
        raisePg(from, in, table);
    }
    expectResult(from, in, PGRES_COMMAND_OK, table);
    if (PQputCopyEnd(out, nullptr) != 1) raisePg(to, out, table);
    expectResult(to, out, PGRES_COMMAND_OK, table);
    return n;
}

qint64 fileToServer(Connection& from, Connection& to, const QString& table,
                    const std::vector<CopyColumn>& cols, const std::function<void()>& tick) {
    PGconn* out = detail::EngineAccess::pg(to)->conn();
    Statement rows = from.prepare(QStringLiteral("SELECT ") + bracketList(cols) +
                                  QStringLiteral(" FROM [") + table + QLatin1Char(']'));
    startCopy(to, out,
              QStringLiteral("COPY ") + pgCopyTarget(table, cols) + QStringLiteral(" FROM STDIN"),
              PGRES_COPY_IN);
    QByteArray chunk;
    chunk.reserve(kChunk + 4096);
    qint64 n = 0;
    auto send = [&] {
        if (chunk.isEmpty()) return;
        if (PQputCopyData(out, chunk.constData(), static_cast<int>(chunk.size())) != 1)
            raisePg(to, out, table);
        chunk.clear();
    };
    try {
        while (rows.next()) {
            for (int i = 0; i < static_cast<int>(cols.size()); ++i) {
                if (i) chunk += '\t';
                appendEscaped(chunk, rows.value(i), cols[i].bytes);
            }
            chunk += '\n';
            if (chunk.size() >= kChunk) send();
            if (++n % 5000 == 0 && tick) tick();
        }
        send();
    } catch (...) {
        PQputCopyEnd(out, "source failed");
        while (PGresult* rest = PQgetResult(out)) PQclear(rest);
        throw;
    }
    if (PQputCopyEnd(out, nullptr) != 1) raisePg(to, out, table);
    expectResult(to, out, PGRES_COMMAND_OK, table);
    return n;
}

qint64 serverToFile(Connection& from, Connection& to, const QString& table,
                    const std::vector<CopyColumn>& cols, const std::function<void()>& tick) {
    PGconn* in = detail::EngineAccess::pg(from)->conn();
    QStringList marks;
    for (size_t i = 0; i < cols.size(); ++i) marks << QStringLiteral("?");
    Statement insert = to.prepare(QStringLiteral("INSERT INTO [") + table + QStringLiteral("] (") +
                                  bracketList(cols) + QStringLiteral(") VALUES (") +
                                  marks.join(QLatin1Char(',')) + QLatin1Char(')'));
    startCopy(from, in,
              QStringLiteral("COPY ") + pgCopyTarget(table, cols) + QStringLiteral(" TO STDOUT"),
              PGRES_COPY_OUT);
    qint64 n = 0;
    char* buf = nullptr;
    int len = 0;
    try {
        while ((len = PQgetCopyData(in, &buf, 0)) > 0) {
            const int lineLen = len > 0 && buf[len - 1] == '\n' ? len - 1 : len;
            const QVariantList values = parseLine(buf, lineLen, cols);
            PQfreemem(buf);
            buf = nullptr;
            insert.reset();
            insert.bindAll(values);
            insert.exec();
            if (++n % 5000 == 0 && tick) tick();
        }
    } catch (...) {
        if (buf) PQfreemem(buf);
        // The rest of the stream is read and thrown away, so the connection stays usable.
        while ((len = PQgetCopyData(in, &buf, 0)) > 0) PQfreemem(buf);
        while (PGresult* rest = PQgetResult(in)) PQclear(rest);
        throw;
    }
    if (len == -2) raisePg(from, in, table);
    expectResult(from, in, PGRES_COMMAND_OK, table);
    return n;
}

qint64 fileToFile(Connection& from, Connection& to, const QString& table,
                  const std::vector<CopyColumn>& cols, const std::function<void()>& tick) {
    QStringList marks;
    for (size_t i = 0; i < cols.size(); ++i) marks << QStringLiteral("?");
    Statement rows = from.prepare(QStringLiteral("SELECT ") + bracketList(cols) +
                                  QStringLiteral(" FROM [") + table + QLatin1Char(']'));
    Statement insert = to.prepare(QStringLiteral("INSERT INTO [") + table + QStringLiteral("] (") +
                                  bracketList(cols) + QStringLiteral(") VALUES (") +
                                  marks.join(QLatin1Char(',')) + QLatin1Char(')'));
    qint64 n = 0;
    while (rows.next()) {
        insert.reset();
        insert.bindAll(rows.row().values());
        insert.exec();
        if (++n % 5000 == 0 && tick) tick();
    }
    return n;
}

}  // namespace

qint64 copyTableRows(Connection& from, Connection& to, const QString& table,
                     const std::function<void()>& tick) {
    const auto cols = sharedColumns(from, to, table);
    if (cols.empty()) return 0;
    if (to.isServer())
        return from.isServer() ? serverToServer(from, to, table, cols, tick)
                               : fileToServer(from, to, table, cols, tick);
    return from.isServer() ? serverToFile(from, to, table, cols, tick)
                           : fileToFile(from, to, table, cols, tick);
}

}  // namespace ds::db
