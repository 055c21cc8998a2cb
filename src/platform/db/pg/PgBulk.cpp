// Rows of a table streamed in and out of a server through COPY in its text format: one row per
// line, fields between tabs, \N for NULL, backslash escapes.
#include <libpq-fe.h>

#include "platform/db/TableDigest.h"
#include "platform/db/pg/PgCopy.h"
#include "platform/db/pg/PgEngine.h"
#include "platform/db/pg/PgServer.h"

namespace ds::db::detail {
namespace {

constexpr qsizetype kChunk = 256 * 1024;

// Names on a server are lower case (as the generated schema makes them).
QString pgCopyTarget(const QString& table, const std::vector<BulkColumn>& cols) {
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

// COPY ... TO STDOUT, begun at the first row. A reader left before the end reads the rest of the
// stream and throws it away, so the connection stays usable.
class PgRowReader final : public RowReader {
  public:
    PgRowReader(Connection& owner, PGconn* conn, const QString& table,
                const std::vector<BulkColumn>& cols)
        : m_owner(owner), m_conn(conn), m_table(table), m_cols(cols) {}
    ~PgRowReader() override {
        if (!m_started || m_done) return;
        char* buf = nullptr;
        while (PQgetCopyData(m_conn, &buf, 0) > 0) PQfreemem(buf);
        while (PGresult* rest = PQgetResult(m_conn)) PQclear(rest);
    }

    bool next() override {
        if (m_done) return false;
        if (!m_started) {
            m_started = true;
            startCopy(m_owner, m_conn,
                      QStringLiteral("COPY ") + pgCopyTarget(m_table, m_cols) +
                          QStringLiteral(" TO STDOUT"),
                      PGRES_COPY_OUT);
        }
        char* buf = nullptr;
        const int len = PQgetCopyData(m_conn, &buf, 0);
        if (len > 0) {
            const int lineLen = buf[len - 1] == '\n' ? len - 1 : len;
            m_line = QByteArray(buf, lineLen);
            PQfreemem(buf);
            m_split = false;
            return true;
        }
        m_done = true;
        if (len == -2) raisePg(m_owner, m_conn, m_table);
        expectResult(m_owner, m_conn, PGRES_COMMAND_OK, m_table);
        return false;
    }
    QVariant value(int i) const override {
        const auto& f = field(i);
        if (!f) return QVariant();
        if (i < static_cast<int>(m_cols.size()) && m_cols[i].bytes && f->startsWith("\\x"))
            return QVariant(QByteArray::fromHex(f->mid(2)));
        return QVariant(QString::fromUtf8(*f));
    }
    const QByteArray* copyLine() const override { return &m_line; }
    std::optional<QByteArray> canonical(int i) const override {
        const auto& f = field(i);
        if (!f) return std::nullopt;
        return canonicalServerField(
            *f, i < static_cast<int>(m_cols.size()) ? m_cols[i].type : QString());
    }

  private:
    const std::optional<QByteArray>& field(int i) const {
        static const std::optional<QByteArray> none;
        if (!m_split) {
            m_fields = splitCopyLine(m_line.constData(), static_cast<int>(m_line.size()));
            m_split = true;
        }
        return i < static_cast<int>(m_fields.size()) ? m_fields[i] : none;
    }

    Connection& m_owner;
    PGconn* m_conn;
    QString m_table;
    std::vector<BulkColumn> m_cols;
    bool m_started = false;
    bool m_done = false;
    QByteArray m_line;
    mutable bool m_split = false;
    mutable std::vector<std::optional<QByteArray>> m_fields;
};

}  // namespace

std::unique_ptr<RowReader> PgEngine::readRows(const QString& table,
                                              const std::vector<BulkColumn>& columns) {
    return std::make_unique<PgRowReader>(m_owner, m_conn, table, columns);
}

qint64 PgEngine::writeRows(const QString& table, const std::vector<BulkColumn>& columns,
                           RowReader& rows, const std::function<void()>& tick) {
    startCopy(
        m_owner, m_conn,
        QStringLiteral("COPY ") + pgCopyTarget(table, columns) + QStringLiteral(" FROM STDIN"),
        PGRES_COPY_IN);
    QByteArray chunk;
    chunk.reserve(kChunk + 4096);
    qint64 n = 0;
    auto send = [&] {
        if (chunk.isEmpty()) return;
        if (PQputCopyData(m_conn, chunk.constData(), static_cast<int>(chunk.size())) != 1)
            raisePg(m_owner, m_conn, table);
        chunk.clear();
    };
    try {
        while (rows.next()) {
            if (const QByteArray* line = rows.copyLine()) {
                chunk += *line;  // the same text format: passed on as it came
            } else {
                for (int i = 0; i < static_cast<int>(columns.size()); ++i) {
                    if (i) chunk += '\t';
                    appendEscaped(chunk, rows.value(i), columns[i].bytes);
                }
            }
            chunk += '\n';
            if (chunk.size() >= kChunk) send();
            if (++n % kBulkTickRows == 0 && tick) tick();
        }
        send();
    } catch (...) {
        PQputCopyEnd(m_conn, "source failed");
        while (PGresult* rest = PQgetResult(m_conn)) PQclear(rest);
        throw;
    }
    if (PQputCopyEnd(m_conn, nullptr) != 1) raisePg(m_owner, m_conn, table);
    expectResult(m_owner, m_conn, PGRES_COMMAND_OK, table);
    return n;
}

}  // namespace ds::db::detail
