// The cost of the database layer over SQLite's own C API, on the statements the program runs
// most: one INSERT and one keyed SELECT per row, each prepared per call (Connection::execute,
// Connection::queryOne) and with a statement prepared once and run again (Statement). The
// baseline is the C API doing the same work in the same run; the ratios are what to compare.
// With a PostgreSQL server in libpq's environment (PGHOST, PGPORT, PGUSER, PGPASSFILE; for
// example the test cluster of scripts/pg-test-cluster), the same inserts inside a transaction
// through the server engine against libpq's PQexecParams.
#include <sqlite3.h>
#ifndef DS_BENCH_NO_PG
#include <libpq-fe.h>

#include "platform/db/ServerAddress.h"
#endif

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

#include "platform/db/Connection.h"

using ds::db::Connection;

namespace {

const char* kSchema =
    "CREATE TABLE t (id INTEGER PRIMARY KEY, code TEXT COLLATE NOCASE, name TEXT COLLATE "
    "NOCASE, price REAL, d DATETIME)";
const char* kInsert = "INSERT INTO t (id, code, name, price, d) VALUES (?, ?, ?, ?, ?)";
const char* kSelect = "SELECT id, code, name, price, d FROM t WHERE id = ?";

double rawInserts(sqlite3* db, int n, bool reuse) {
    QElapsedTimer clock;
    clock.start();
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* s = nullptr;
    for (int i = 1; i <= n; ++i) {
        if (!s) sqlite3_prepare_v2(db, kInsert, -1, &s, nullptr);
        const QByteArray code = QByteArray::number(i), name = "name " + code;
        sqlite3_bind_int64(s, 1, i);
        sqlite3_bind_text(s, 2, code.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(s, 3, name.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(s, 4, i * 0.5);
        sqlite3_bind_text(s, 5, "2025-01-02 03:04:05", -1, SQLITE_TRANSIENT);
        sqlite3_step(s);
        if (reuse) {
            sqlite3_reset(s);
        } else {
            sqlite3_finalize(s);
            s = nullptr;
        }
    }
    sqlite3_finalize(s);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    return clock.nsecsElapsed() / 1e6;
}

double rawSelects(sqlite3* db, int n, bool reuse) {
    QElapsedTimer clock;
    clock.start();
    sqlite3_stmt* s = nullptr;
    double sum = 0;
    for (int i = 1; i <= n; ++i) {
        if (!s) sqlite3_prepare_v2(db, kSelect, -1, &s, nullptr);
        sqlite3_bind_int64(s, 1, i);
        if (sqlite3_step(s) == SQLITE_ROW) {
            sum += sqlite3_column_double(s, 3);
            sum +=
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 2))).size();
        }
        if (reuse) {
            sqlite3_reset(s);
        } else {
            sqlite3_finalize(s);
            s = nullptr;
        }
    }
    sqlite3_finalize(s);
    return sum > 0 ? clock.nsecsElapsed() / 1e6 : -1;
}

QVariantList row(int i) {
    const QString code = QString::number(i);
    return {i, code, QStringLiteral("name ") + code, i * 0.5,
            QStringLiteral("2025-01-02 03:04:05")};
}

double layerInserts(Connection& c, int n, bool reuse) {
    QElapsedTimer clock;
    clock.start();
    ds::db::Transaction tx(c);
    if (reuse) {
        ds::db::Statement s = c.prepare(QString::fromLatin1(kInsert));
        for (int i = 1; i <= n; ++i) {
            s.bindAll(row(i)).exec();
            s.reset();
        }
    } else {
        for (int i = 1; i <= n; ++i) c.execute(QString::fromLatin1(kInsert), row(i));
    }
    tx.commit();
    return clock.nsecsElapsed() / 1e6;
}

double layerSelects(Connection& c, int n, bool reuse) {
    QElapsedTimer clock;
    clock.start();
    double sum = 0;
    ds::db::Statement s = c.prepare(QString::fromLatin1(kSelect));
    for (int i = 1; i <= n; ++i) {
        if (reuse) {
            s.bind(1, i);
            if (s.next()) {
                const auto r = s.row();
                sum += r.number(QStringLiteral("price")) + r.text(QStringLiteral("name")).size();
            }
            s.reset();
        } else if (const auto r = c.queryOne(QString::fromLatin1(kSelect), {i})) {
            sum += r->number(QStringLiteral("price")) + r->text(QStringLiteral("name")).size();
        }
    }
    return sum > 0 ? clock.nsecsElapsed() / 1e6 : -1;
}

#ifndef DS_BENCH_NO_PG
const char* kPgTable =
    "CREATE TEMP TABLE t (id bigint PRIMARY KEY, code text, name text, price double precision, "
    "d timestamp(0))";

double rawPgInserts(PGconn* pg, int n) {
    QElapsedTimer clock;
    clock.start();
    PQclear(PQexec(pg, "BEGIN"));
    for (int i = 1; i <= n; ++i) {
        const QByteArray id = QByteArray::number(i), name = "name " + id,
                         price = QByteArray::number(i * 0.5, 'g', 17);
        const char* values[] = {id.constData(), id.constData(), name.constData(), price.constData(),
                                "2025-01-02 03:04:05"};
        PQclear(PQexecParams(pg,
                             "INSERT INTO t (id, code, name, price, d) VALUES ($1, $2, $3, $4, $5)",
                             5, nullptr, values, nullptr, nullptr, 0));
    }
    PQclear(PQexec(pg, "COMMIT"));
    return clock.nsecsElapsed() / 1e6;
}

void benchServer(int n) {
    if (qEnvironmentVariableIsEmpty("PGPORT")) return;
    PGconn* pg = PQconnectdb("dbname=postgres");
    if (PQstatus(pg) != CONNECTION_OK) return;
    PQclear(PQexec(pg, kPgTable));
    const ds::db::ServerAddress a{qEnvironmentVariable("PGHOST", QStringLiteral("127.0.0.1")),
                                  qEnvironmentVariable("PGPORT").toInt(),
                                  QStringLiteral("postgres")};
    auto c = Connection::openServer(a.toString());
    c->execute(QString::fromLatin1(kPgTable));
    const double raw = rawPgInserts(pg, n), layer = layerInserts(*c, n, false);
    std::printf("server insert in a transaction  %8.1f / %8.1f  ratio %.2f\n", layer, raw,
                layer / raw);
    PQfinish(pg);
}
#endif

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int n = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    QTemporaryDir dir;
    std::printf("%d rows each; times in ms (layer / C API)\n", n);
    for (const bool reuse : {false, true}) {
        const QString rawFile = dir.filePath(reuse ? "raw2.db" : "raw1.db");
        const QString layerFile = dir.filePath(reuse ? "layer2.db" : "layer1.db");
        sqlite3* db = nullptr;
        sqlite3_open(QFile::encodeName(rawFile).constData(), &db);
        sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr);
        auto c = Connection::openUnchecked(layerFile, true);
        c->executeScript(QString::fromLatin1(kSchema));
        const double ri = rawInserts(db, n, reuse), li = layerInserts(*c, n, reuse);
        const double rs = rawSelects(db, n, reuse), ls = layerSelects(*c, n, reuse);
        sqlite3_close(db);
        const char* how = reuse ? "prepared once" : "prepared per call";
        std::printf("insert, %-17s  %8.1f / %8.1f  ratio %.2f\n", how, li, ri, li / ri);
        std::printf("select, %-17s  %8.1f / %8.1f  ratio %.2f\n", how, ls, rs, ls / rs);
    }
#ifndef DS_BENCH_NO_PG
    benchServer(n / 10);
#endif
    return 0;
}
