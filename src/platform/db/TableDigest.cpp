#include "platform/db/TableDigest.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QtEndian>
#include <cmath>

#include "platform/db/EngineAccess.h"

namespace ds::db {
namespace {

constexpr qint64 kTickRows = 1000;

QByteArray numberText(double d) {
    if (std::isnan(d)) return QByteArrayLiteral("NaN");
    if (std::isinf(d))
        return d > 0 ? QByteArrayLiteral("Infinity") : QByteArrayLiteral("-Infinity");
    if (d == std::floor(d) && std::fabs(d) < 9.0e18)
        return QByteArray::number(static_cast<qint64>(d));
    return QString::number(d, 'g', QLocale::FloatingPointShortest).toLatin1();
}

// "yyyy-MM-dd HH:mm:ss", the form both engines keep; another form a file may hold is read and
// rounded to the second as the server's timestamp(0) does. Text that is no date stays as it is
// (and so differs from anything a server could hold).
QByteArray dateText(const QByteArray& t) {
    if (t.size() == 19 && t[4] == '-' && t[7] == '-' && t[10] == ' ' && t[13] == ':' &&
        t[16] == ':')
        return t;
    static const QRegularExpression re(
        QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})(?:[ "
                       "T](\\d{1,2}):(\\d{2})(?::(\\d{2})(?:\\.(\\d+))?)?)?$"));
    const auto m = re.match(QString::fromUtf8(t.trimmed()));
    if (!m.hasMatch()) return t;
    QDateTime dt(QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()),
                 QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt()),
                 Qt::UTC);
    if (!dt.isValid()) return t;
    if (!m.captured(7).isEmpty() && m.captured(7).at(0) >= QLatin1Char('5')) dt = dt.addSecs(1);
    return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toLatin1();
}

enum class Kind { Text, Number, Date, Bytes };

Kind serverKind(const QString& type) {
    const QString t = type.toLower();
    for (const char* n : {"bigint", "integer", "smallint", "double", "real", "numeric"})
        if (t.startsWith(QLatin1String(n))) return Kind::Number;
    if (t.startsWith(QLatin1String("timestamp")) || t == QLatin1String("date")) return Kind::Date;
    if (t == QLatin1String("bytea")) return Kind::Bytes;
    return Kind::Text;
}

QByteArray canonicalServerText(const QByteArray& f, Kind k) {
    switch (k) {
        case Kind::Number: {
            bool ok = false;
            const qint64 i = f.toLongLong(&ok);
            if (ok) return QByteArray::number(i);
            const double d = f.toDouble(&ok);
            return ok ? numberText(d) : f;
        }
        case Kind::Date:
            return dateText(f);
        case Kind::Bytes:
            return f.startsWith("\\x") ? f.mid(2).toLower() : f.toHex();
        case Kind::Text:
            break;
    }
    return f;
}

// One row's texts into the running sums: each value with its length first, NULL as a length no
// text has.
class RowHasher {
  public:
    void add(const std::optional<QByteArray>& v) {
        const quint32 len = v ? static_cast<quint32>(v->size()) : 0xFFFFFFFFu;
        char head[4];
        qToLittleEndian(len, head);
        m_row.append(head, 4);
        if (v) m_row.append(*v);
    }
    void endRow(TableDigest& d) {
        m_hash.reset();
        m_hash.addData(m_row);
        const QByteArrayView r = m_hash.resultView();
        d.sum[0] += qFromLittleEndian<quint64>(r.data());
        d.sum[1] += qFromLittleEndian<quint64>(r.data() + 8);
        ++d.rows;
        m_row.clear();
    }

  private:
    QCryptographicHash m_hash{QCryptographicHash::Sha256};
    QByteArray m_row;
};

TableDigest digestRows(Connection& c, const QString& table, const QStringList& columns,
                       const std::function<void(qint64)>& tick) {
    std::vector<detail::BulkColumn> cols;
    const auto declared = c.columns(table);
    for (const QString& name : columns) {
        detail::BulkColumn col{name, QString(), false};
        for (const ColumnInfo& ci : declared)
            if (ci.name.compare(name, Qt::CaseInsensitive) == 0) col.type = ci.type;
        cols.push_back(col);
    }
    TableDigest d;
    RowHasher h;
    const auto rows = detail::EngineAccess::of(c).readRows(table, cols);
    while (rows->next()) {
        for (int i = 0; i < static_cast<int>(cols.size()); ++i) h.add(rows->canonical(i));
        h.endRow(d);
        if (tick && d.rows % kTickRows == 0) tick(d.rows);
    }
    return d;
}

// The rows of another reader passed on as they are, each digested on its way.
class DigestingReader final : public detail::RowReader {
  public:
    DigestingReader(detail::RowReader& inner, std::vector<int> order, TableDigest& digest)
        : m_inner(inner), m_order(std::move(order)), m_digest(digest) {}
    bool next() override {
        if (!m_inner.next()) return false;
        for (const int i : m_order) m_hasher.add(m_inner.canonical(i));
        m_hasher.endRow(m_digest);
        return true;
    }
    QVariant value(int i) const override { return m_inner.value(i); }
    const QByteArray* copyLine() const override { return m_inner.copyLine(); }
    std::optional<QByteArray> canonical(int i) const override { return m_inner.canonical(i); }

  private:
    detail::RowReader& m_inner;
    std::vector<int> m_order;
    TableDigest& m_digest;
    RowHasher m_hasher;
};

}  // namespace

TableDigest copyTableRowsDigested(Connection& from, Connection& to, const QString& table,
                                  const std::function<void()>& tick) {
    const auto cols = detail::sharedBulkColumns(from, to, table);
    // The copy's columns in the digest's order: every column of `from`, by lower-case name.
    QStringList names;
    for (const ColumnInfo& c : from.columns(table)) names << c.name.toLower();
    names.sort();
    std::vector<int> order;
    for (const QString& name : names) {
        int at = -1;
        for (int i = 0; i < static_cast<int>(cols.size()); ++i)
            if (cols[i].name.compare(name, Qt::CaseInsensitive) == 0) at = i;
        if (at < 0)
            throw AppError(ErrNo::NotSupported, QStringLiteral("TableDigest"),
                           QStringLiteral("复制数据表“") + table +
                               QStringLiteral("”时缺少数据列“") + name + QStringLiteral("”。"));
        order.push_back(at);
    }
    TableDigest d;
    if (cols.empty()) {
        d.rows = from.scalar(QStringLiteral("SELECT COUNT(*) FROM [") + table + QLatin1Char(']'))
                     .toLongLong();
        return d;
    }
    const auto rows = detail::EngineAccess::of(from).readRows(table, cols);
    DigestingReader digesting(*rows, std::move(order), d);
    detail::EngineAccess::of(to).writeRows(table, cols, digesting, tick);
    return d;
}

QString TableDigest::checksum() const {
    return QStringLiteral("%1%2")
        .arg(sum[0], 16, 16, QLatin1Char('0'))
        .arg(sum[1], 16, 16, QLatin1Char('0'));
}

QByteArray canonicalFileValue(const QVariant& v, bool dateColumn) {
    switch (v.typeId()) {
        case QMetaType::LongLong:
        case QMetaType::Int:
        case QMetaType::ULongLong:
        case QMetaType::UInt:
        case QMetaType::Bool:
            return QByteArray::number(v.toLongLong());
        case QMetaType::Double:
        case QMetaType::Float:
            return numberText(v.toDouble());
        case QMetaType::QByteArray:
            return v.toByteArray().toHex();
        default: {
            const QByteArray t = v.toString().toUtf8();
            return dateColumn ? dateText(t) : t;
        }
    }
}

QStringList sharedColumnNames(Connection& a, Connection& b, const QString& table) {
    QStringList out;
    const auto theirs = b.columns(table);
    for (const ColumnInfo& c : a.columns(table))
        for (const ColumnInfo& t : theirs)
            if (t.name.compare(c.name, Qt::CaseInsensitive) == 0) {
                out << c.name.toLower();
                break;
            }
    out.sort();
    return out;
}

TableDigest digestTable(Connection& c, const QString& table, const QStringList& columns,
                        const std::function<void(qint64)>& tick) {
    if (columns.isEmpty()) {
        TableDigest d;
        d.rows = c.scalar(QStringLiteral("SELECT COUNT(*) FROM [") + table + QLatin1Char(']'))
                     .toLongLong();
        return d;
    }
    return digestRows(c, table, columns, tick);
}

namespace detail {

bool isFileDateType(const QString& declaredType) {
    const QString t = declaredType.toUpper();
    return t == QLatin1String("DATETIME") || t == QLatin1String("DATE") ||
           t == QLatin1String("TIMESTAMP");
}

QByteArray canonicalServerField(const QByteArray& field, const QString& declaredType) {
    return canonicalServerText(field, serverKind(declaredType));
}

}  // namespace detail

}  // namespace ds::db
