// Rows of a table streamed in and out of a file, one prepared statement at a time.
#include "platform/db/TableDigest.h"
#include "platform/db/sqlite/SqliteEngine.h"

namespace ds::db::detail {
namespace {

QString bracketList(const std::vector<BulkColumn>& cols) {
    QStringList l;
    for (const auto& c : cols) l << QLatin1Char('[') + c.name + QLatin1Char(']');
    return l.join(QLatin1Char(','));
}

class SqliteRowReader final : public RowReader {
  public:
    SqliteRowReader(Connection& c, const QString& table, const std::vector<BulkColumn>& cols)
        : m_rows(c.prepare(QStringLiteral("SELECT ") + bracketList(cols) +
                           QStringLiteral(" FROM [") + table + QLatin1Char(']'))) {
        for (const auto& col : cols) m_date.push_back(isFileDateType(col.type));
        m_values.resize(cols.size());
    }
    bool next() override {
        m_read.assign(m_date.size(), false);
        return m_rows.next();
    }
    // Each value is read from the statement once per row: a copy that digests the rows on their
    // way asks for it twice (its text and its canonical text).
    QVariant value(int i) const override {
        if (i < 0 || i >= static_cast<int>(m_read.size())) return m_rows.value(i);
        if (!m_read[i]) {
            m_values[i] = m_rows.value(i);
            m_read[i] = true;
        }
        return m_values[i];
    }
    std::optional<QByteArray> canonical(int i) const override {
        const QVariant v = value(i);
        if (v.isNull()) return std::nullopt;
        return canonicalFileValue(v, i < static_cast<int>(m_date.size()) && m_date[i]);
    }

  private:
    Statement m_rows;
    std::vector<bool> m_date;
    mutable std::vector<QVariant> m_values;
    mutable std::vector<bool> m_read;
};

}  // namespace

std::unique_ptr<RowReader> SqliteEngine::readRows(const QString& table,
                                                  const std::vector<BulkColumn>& columns) {
    return std::make_unique<SqliteRowReader>(m_owner, table, columns);
}

qint64 SqliteEngine::writeRows(const QString& table, const std::vector<BulkColumn>& columns,
                               RowReader& rows, const std::function<void()>& tick) {
    QStringList marks;
    for (size_t i = 0; i < columns.size(); ++i) marks << QStringLiteral("?");
    Statement insert = m_owner.prepare(
        QStringLiteral("INSERT INTO [") + table + QStringLiteral("] (") + bracketList(columns) +
        QStringLiteral(") VALUES (") + marks.join(QLatin1Char(',')) + QLatin1Char(')'));
    qint64 n = 0;
    while (rows.next()) {
        insert.reset();
        for (int i = 0; i < static_cast<int>(columns.size()); ++i)
            insert.bind(i + 1, rows.value(i));
        insert.exec();
        if (++n % kBulkTickRows == 0 && tick) tick();
    }
    return n;
}

}  // namespace ds::db::detail
