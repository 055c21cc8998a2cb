#include "platform/db/JetSql.h"

#include <sqlite3.h>

#include <QRegularExpression>
#include <cmath>

namespace ds::db {
namespace {

const QDate kSerialEpoch(1899, 12, 30);

// Applies `fn` to every stretch of text outside '...' literals.
template <typename Fn>
QString outsideLiterals(const QString& sql, Fn fn) {
    QString out;
    QString chunk;
    int i = 0;
    const int n = sql.size();
    while (i < n) {
        const QChar c = sql[i];
        if (c == QLatin1Char('\'')) {
            out += fn(chunk);
            chunk.clear();
            int j = i + 1;
            while (j < n) {
                if (sql[j] == QLatin1Char('\'')) {
                    if (j + 1 < n && sql[j + 1] == QLatin1Char('\'')) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            out += sql.mid(i, j - i + 1);
            i = j + 1;
        } else {
            chunk += c;
            ++i;
        }
    }
    out += fn(chunk);
    return out;
}

QString translateChunk(const QString& chunk) {
    static const QRegularExpression deleteStar(QStringLiteral("\\bDELETE\\s+\\*\\s+FROM\\b"),
                                               QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression isNull(QStringLiteral("\\bIsNull\\s*\\("),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression dateLit(QStringLiteral(
        "#(\\d{1,2})/(\\d{1,2})/(\\d{4})(?:\\s+(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?)?#"));
    QString s = chunk;
    s.replace(deleteStar, QStringLiteral("DELETE FROM"));
    s.replace(isNull, QStringLiteral("JetIsNull("));
    QString out;
    qsizetype last = 0;
    auto it = dateLit.globalMatch(s);
    while (it.hasNext()) {
        auto m = it.next();
        out += s.mid(last, m.capturedStart() - last);
        QDateTime dt(QDate(m.captured(3).toInt(), m.captured(1).toInt(), m.captured(2).toInt()),
                     QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt()));
        out += QLatin1Char('\'') + toStoredDate(dt) + QLatin1Char('\'');
        last = m.capturedEnd();
    }
    out += s.mid(last);
    return out;
}

QString sqlText(sqlite3_value* v) {
    const auto* t = reinterpret_cast<const char16_t*>(sqlite3_value_text16(v));
    return t ? QString::fromUtf16(t) : QString();
}

void fnIsNull(sqlite3_context* ctx, int, sqlite3_value** argv) {
    sqlite3_result_int(ctx, sqlite3_value_type(argv[0]) == SQLITE_NULL ? 1 : 0);
}

void fnCDate(sqlite3_context* ctx, int, sqlite3_value** argv) {
    switch (sqlite3_value_type(argv[0])) {
        case SQLITE_NULL:
            sqlite3_result_null(ctx);
            return;
        case SQLITE_INTEGER:
        case SQLITE_FLOAT:
            sqlite3_result_double(ctx, sqlite3_value_double(argv[0]));
            return;
        default:
            break;
    }
    const QString t = sqlText(argv[0]).trimmed();
    bool ok = false;
    const double d = t.toDouble(&ok);
    if (ok) {
        sqlite3_result_double(ctx, d);
        return;
    }
    if (auto serial = storedDateToSerial(t)) {
        sqlite3_result_double(ctx, *serial);
        return;
    }
    sqlite3_result_error(ctx, "类型不匹配", -1);
}

void fnCInt(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    // Jet rounds half to even (banker's rounding): nearbyint under the default rounding mode.
    const double d = sqlite3_value_double(argv[0]);
    sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(std::nearbyint(d)));
}

void fnCase(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const bool upper = sqlite3_user_data(ctx) != nullptr;
    const QString t = sqlText(argv[0]);
    const QString r = upper ? t.toUpper() : t.toLower();
    sqlite3_result_text16(ctx, r.utf16(), static_cast<int>(r.size() * 2), SQLITE_TRANSIENT);
}

void fnNow(sqlite3_context* ctx, int, sqlite3_value**) {
    const QByteArray r = toStoredDate(QDateTime::currentDateTime()).toUtf8();
    sqlite3_result_text(ctx, r.constData(), static_cast<int>(r.size()), SQLITE_TRANSIENT);
}

}  // namespace

QString translateJet(const QString& jetSql) {
    static const QRegularExpression top(
        QStringLiteral("^(\\s*SELECT\\s+(?:DISTINCT\\s+)?)TOP\\s+(\\d+)\\s+"),
        QRegularExpression::CaseInsensitiveOption);
    QString s = outsideLiterals(jetSql, translateChunk);
    auto m = top.match(s);
    if (m.hasMatch()) {
        const QString n = m.captured(2);
        s = m.captured(1) + s.mid(m.capturedEnd());
        // Drop a trailing semicolon before adding the limit.
        while (!s.isEmpty() && (s.back().isSpace() || s.back() == QLatin1Char(';'))) s.chop(1);
        s += QStringLiteral(" LIMIT ") + n;
    }
    return s;
}

void registerJetFunctions(sqlite3* db) {
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    sqlite3_create_function(db, "JetIsNull", 1, flags, nullptr, fnIsNull, nullptr, nullptr);
    sqlite3_create_function(db, "CDATE", 1, flags, nullptr, fnCDate, nullptr, nullptr);
    sqlite3_create_function(db, "CINT", 1, flags, nullptr, fnCInt, nullptr, nullptr);
    sqlite3_create_function(db, "LCASE", 1, flags, nullptr, fnCase, nullptr, nullptr);
    static int upperTag = 1;
    sqlite3_create_function(db, "UCASE", 1, flags, &upperTag, fnCase, nullptr, nullptr);
    sqlite3_create_function(db, "NOW", 0, SQLITE_UTF8, nullptr, fnNow, nullptr, nullptr);
}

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
