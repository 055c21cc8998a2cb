// ds-bench-server-list [sheets] [runs]: the state of many server sheets, as `list` and the list
// window read it, on the server libpq's environment names (eval "$(scripts/pg-test-cluster
// start)"). Makes `sheets` empty databases (200 by default), then prints, each as a ratio to one
// `psql -c 'SELECT datname, pg_database_size(oid) FROM pg_database'` in the same run:
//   1. one look per sheet (a connection and a query each: how the list read them before);
//   2. the list's look (one connection and one catalogue query per server).
// The databases are dropped at the end.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>

#include "ChildRun.h"
#include "databook/store/SheetFileState.h"
#include "platform/AppError.h"
#include "platform/db/pg/PgServer.h"

using namespace ds;

namespace {

bench::Sample timed(const std::function<void()>& fn) {
    QElapsedTimer t;
    t.start();
    const double cpu = bench::selfCpuSeconds();
    fn();
    return {t.nsecsElapsed() / 1e9, bench::selfCpuSeconds() - cpu};
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int sheets = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const QString host = qEnvironmentVariable("PGHOST", QStringLiteral("127.0.0.1"));
    const int port =
        qEnvironmentVariableIntValue("PGPORT") > 0 ? qEnvironmentVariableIntValue("PGPORT") : 5432;
    db::ServerLogin login;
    login.user = qEnvironmentVariable("PGUSER");
    const db::PgServer server(host, port, login);
    const QString psql = db::PgServer::clientProgram(QStringLiteral("psql"));
    if (psql.isEmpty()) {
        std::fprintf(stderr, "psql not found\n");
        return 2;
    }
    QStringList names, locations;
    for (int i = 0; i < sheets; ++i) {
        names << QStringLiteral("dsbench_list_%1").arg(i, 4, 10, QLatin1Char('0'));
        locations << server.address(names.back());
    }
    int status = 0;
    try {
        for (const QString& n : names) {
            if (!server.exists(n)) server.create(n);
        }
        std::printf("%d server sheets, %d runs each\n", sheets, runs);
        const auto reference = [&] {
            const bench::ChildResult r = bench::runChild(
                psql, {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-At"),
                       QStringLiteral("-c"),
                       QStringLiteral("SELECT datname, pg_database_size(oid) FROM pg_database")});
            if (r.exitCode != 0)
                throw AppError(1, QStringLiteral("bench"), QStringLiteral("psql failed"));
            return r.sample();
        };
        bench::pair(
            "one look per sheet", runs,
            [&] {
                return timed([&] {
                    for (const QString& l : locations)
                        if (!SheetFileState::of(l).exists)
                            throw AppError(1, QStringLiteral("bench"), l);
                });
            },
            reference);
        bench::pair(
            "the list's look", runs,
            [&] {
                return timed([&] {
                    for (const SheetFileState& s : SheetStateProbe().of(locations))
                        if (!s.exists)
                            throw AppError(1, QStringLiteral("bench"), QStringLiteral("missing"));
                });
            },
            reference);
    } catch (const AppError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.description()));
        status = 1;
    }
    for (const QString& n : names) {
        try {
            server.drop(n);
        } catch (const AppError&) {
        }
    }
    return status;
}
