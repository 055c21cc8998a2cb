#include "platform/db/sqlite/SqliteJetFunctions.h"

#include <sqlite3.h>

#include <cmath>

#include "platform/Clock.h"
#include "platform/db/jet/JetSql.h"

namespace ds::db {
namespace {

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
    const QByteArray r = toStoredDate(Clock::now()).toUtf8();
    sqlite3_result_text(ctx, r.constData(), static_cast<int>(r.size()), SQLITE_TRANSIENT);
}

}  // namespace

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

}  // namespace ds::db
