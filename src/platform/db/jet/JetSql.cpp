#include "platform/db/jet/JetSql.h"

#include <QRegularExpression>
#include <cmath>

#include "platform/db/jet/JetEmitters.h"

namespace ds::db {
namespace {

const QDate kSerialEpoch(1899, 12, 30);

}  // namespace

QString translateJet(const QString& jetSql, Dialect dialect, int* paramCount) {
    auto tokens = detail::tokenize(jetSql);
    int end = static_cast<int>(tokens.size());
    const QStringView limit = detail::takeTop(tokens, end);
    int params = 0;
    QString out = dialect == Dialect::SQLite ? detail::emitSqlite(jetSql, tokens, end, params)
                                             : detail::emitPg(tokens, 0, end, params);
    if (!limit.isEmpty()) {
        out += QStringLiteral(" LIMIT ");
        out += limit;
    }
    if (paramCount) *paramCount = params;
    return out;
}

QString translateJet(const QString& jetSql) { return translateJet(jetSql, Dialect::SQLite); }

QString toStoredDate(const QDateTime& dt) {
    if (!dt.isValid()) return QString();
    const QDate d = dt.date();
    const QTime t = dt.time();
    if (d.year() < 0 || d.year() > 9999) return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    char16_t out[19] = {u'0', u'0', u'0', u'0', u'-', u'0', u'0', u'-', u'0', u'0',
                        u' ', u'0', u'0', u':', u'0', u'0', u':', u'0', u'0'};
    auto put = [&out](int at, int digits, int value) {
        for (int i = at + digits - 1; i >= at; --i, value /= 10)
            out[i] = static_cast<char16_t>(u'0' + value % 10);
    };
    put(0, 4, d.year());
    put(5, 2, d.month());
    put(8, 2, d.day());
    put(11, 2, t.hour());
    put(14, 2, t.minute());
    put(17, 2, t.second());
    return QString(reinterpret_cast<const QChar*>(out), 19);
}

std::optional<QDateTime> storedDateToDateTime(const QString& text) {
    if (text.size() != 19 || text[4] != u'-' || text[7] != u'-' || text[10] != u' ' ||
        text[13] != u':' || text[16] != u':')
        return std::nullopt;
    auto number = [&text](int from, int digits, int& out) {
        out = 0;
        for (int i = from; i < from + digits; ++i) {
            const char16_t c = text[i].unicode();
            if (c < u'0' || c > u'9') return false;
            out = out * 10 + (c - u'0');
        }
        return true;
    };
    int y, mo, d, h, mi, s;
    if (!number(0, 4, y) || !number(5, 2, mo) || !number(8, 2, d) || !number(11, 2, h) ||
        !number(14, 2, mi) || !number(17, 2, s))
        return std::nullopt;
    const QDate date(y, mo, d);
    const QTime time(h, mi, s);
    if (!date.isValid() || !time.isValid()) return std::nullopt;
    return QDateTime(date, time);
}

QDateTime storedDateTime(const QVariant& v) {
    return v.typeId() == QMetaType::QDate ? QDateTime(v.toDate(), QTime(0, 0)) : v.toDateTime();
}

std::optional<double> storedDateToSerial(const QString& text) {
    static const QRegularExpression re(QStringLiteral(
        "^(\\d{4})-(\\d{1,2})-(\\d{1,2})(?:[ T](\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?)?"));
    auto m = re.match(text.trimmed());
    if (!m.hasMatch()) return std::nullopt;
    const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!d.isValid()) return std::nullopt;
    const double days = static_cast<double>(kSerialEpoch.daysTo(d));
    const double secs =
        m.captured(4).toInt() * 3600.0 + m.captured(5).toInt() * 60.0 + m.captured(6).toInt();
    return days + secs / 86400.0;
}

QDateTime serialToDateTime(double serial) {
    const double whole = std::floor(serial);
    const QDate d = kSerialEpoch.addDays(static_cast<qint64>(whole));
    const int secs = static_cast<int>(std::lround((serial - whole) * 86400.0));
    return QDateTime(d, QTime(0, 0)).addSecs(secs);
}

}  // namespace ds::db
