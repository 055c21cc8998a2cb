// ds-many-clients: several client processes writing bills into one data sheet at once, then a
// check that nothing was lost or doubled.
//
//   ds-many-clients [--clients N] [--seconds S] [--products N] [--keep] TARGET
//   TARGET: --server ADDRESS [--user U] [--sslmode M]   a server database (libpq's password file)
//           --new-server                                a new one on libpq's PGHOST/PGPORT
//           --sheet FILE --program-folder P             a data-sheet file of installation P
//           --new-sheet DIR                             an installation with a blank sheet in DIR
//           --link FILE --program-folder P              a client link file of installation P
//           --new-link DIR                              a new server database (as --new-server)
//                                                       and a client installation in DIR with a
//                                                       link file to it
//
// Each client is a process of its own (this program started again with "client ..."), opening
// the target through the program's database layer and writing goods receipts and sales, each
// bill with its stock movements in one transaction, for the set time. A lock conflict that
// outlasts the engine's wait rolls the bill back and runs it again (a retry, not an error).
// Prints the transactions per second and exits 0 only when every bill a client saw committed
// is in the sheet exactly once, the stock moved by exactly those bills and nothing failed.
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstdio>

#include "Targets.h"
#include "Workload.h"
#include "platform/fs/FileModes.h"

using namespace ds;
using namespace ds::many;

namespace {

struct Options {
    Target target;
    int clients = 8;
    int seconds = 30;
    int products = 200;
    bool keep = false;
    bool newServer = false;
    QString newSheetDir;
    QString newLinkDir;
    // client mode
    int client = -1;
    QString run, log;
    qint64 startMs = 0, untilMs = 0;
};

void out(const QString& s) {
    std::fputs(qPrintable(s + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

int usage() {
    std::fputs(
        "usage: ds-many-clients [--clients N] [--seconds S] [--products N] [--keep] TARGET\n"
        "  TARGET: --server ADDRESS [--user U] [--sslmode M] | --new-server |\n"
        "          --sheet FILE --program-folder P | --new-sheet DIR |\n"
        "          --link FILE --program-folder P | --new-link DIR\n",
        stderr);
    return 2;
}

bool parse(const QStringList& args, Options& o) {
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        auto next = [&]() -> QString { return i + 1 < args.size() ? args[++i] : QString(); };
        using K = Target::Kind;
        if (a == QLatin1String("--clients"))
            o.clients = next().toInt();
        else if (a == QLatin1String("--seconds"))
            o.seconds = next().toInt();
        else if (a == QLatin1String("--products"))
            o.products = next().toInt();
        else if (a == QLatin1String("--keep"))
            o.keep = true;
        else if (a == QLatin1String("--server"))
            o.target = {K::Server, next(), {}, o.target.login};
        else if (a == QLatin1String("--sheet")) {
            o.target.kind = K::Sheet;
            o.target.where = next();
        } else if (a == QLatin1String("--link")) {
            o.target.kind = K::Link;
            o.target.where = next();
        } else if (a == QLatin1String("--program-folder"))
            o.target.programFolder = next();
        else if (a == QLatin1String("--user"))
            o.target.login.user = next();
        else if (a == QLatin1String("--sslmode"))
            o.target.login.sslMode = next();
        else if (a == QLatin1String("--new-server"))
            o.newServer = true;
        else if (a == QLatin1String("--new-sheet"))
            o.newSheetDir = next();
        else if (a == QLatin1String("--new-link"))
            o.newLinkDir = next();
        else if (a == QLatin1String("--client"))
            o.client = next().toInt();
        else if (a == QLatin1String("--run"))
            o.run = next();
        else if (a == QLatin1String("--log"))
            o.log = next();
        else if (a == QLatin1String("--start"))
            o.startMs = next().toLongLong();
        else if (a == QLatin1String("--until"))
            o.untilMs = next().toLongLong();
        else
            return false;
    }
    return o.clients > 0 && o.seconds > 0 && o.products >= 5;
}

int runAsClient(const Options& o) {
    const Target t = o.target;
    const ClientTotals r =
        runClient([&t] { return t.open(); }, o.run, o.client, o.startMs, o.untilMs, o.log);
    return r.errors == 0 ? 0 : 1;
}

int runAll(Options o) {
    QTemporaryDir work;
    QString serverSheet;  // made here, dropped at the end unless kept
    if (o.newServer || !o.newLinkDir.isEmpty()) {
        const QString name = QStringLiteral("ds_many_%1_%2")
                                 .arg(QCoreApplication::applicationPid())
                                 .arg(QRandomGenerator::global()->bounded(1000000));
        serverSheet = createServerSheet(o.target.login, name);
        o.target.kind = Target::Kind::Server;
        o.target.where = serverSheet;
    }
    if (!o.newLinkDir.isEmpty()) {
        QDir().mkpath(o.newLinkDir);
        o.target.programFolder = QDir(o.newLinkDir).absolutePath();
        o.target.kind = Target::Kind::Link;
        o.target.where = createLinkToServer(o.target.programFolder, serverSheet, o.target.login);
    } else if (!o.newSheetDir.isEmpty()) {
        QDir().mkpath(o.newSheetDir);
        o.target.programFolder = QDir(o.newSheetDir).absolutePath();
        o.target.kind = Target::Kind::Sheet;
        o.target.where = createFileSheet(o.target.programFolder);
    }
    if (o.target.kind == Target::Kind::None) return usage();

    auto c = o.target.open();
    prepareSheet(*c, o.products);
    const auto before = stockByProduct(*c);
    out(QStringLiteral("target: %1 (%2)").arg(o.target.describe(), durability(*c)));
    c->close();

    const QString run = QStringLiteral("R%1").arg(QDateTime::currentMSecsSinceEpoch());
    const qint64 start = QDateTime::currentMSecsSinceEpoch() + 1500;
    const qint64 until = start + qint64(o.seconds) * 1000;
    std::vector<std::unique_ptr<QProcess>> procs;
    QStringList logs;
    for (int i = 1; i <= o.clients; ++i) {
        const QString log = work.filePath(QStringLiteral("client-%1.log").arg(i));
        logs << log;
        QStringList args = {QStringLiteral("client"),
                            QStringLiteral("--client"),
                            QString::number(i),
                            QStringLiteral("--run"),
                            run,
                            QStringLiteral("--log"),
                            log,
                            QStringLiteral("--start"),
                            QString::number(start),
                            QStringLiteral("--until"),
                            QString::number(until)};
        args << o.target.arguments();
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->setStandardOutputFile(QProcess::nullDevice());
        p->start(QCoreApplication::applicationFilePath(), args);
        procs.push_back(std::move(p));
    }
    for (auto& p : procs) p->waitForFinished(qint64(o.seconds) * 1000 + 120000);

    c = o.target.open();
    const CheckResult r = checkRun(*c, run, logs, before);
    c->close();
    out(QStringLiteral("clients %1, %2 s: %3 transactions (%4 bill lines), %5 per second; "
                       "%6 retries, %7 errors")
            .arg(o.clients)
            .arg(o.seconds)
            .arg(r.commits)
            .arg(r.lines)
            .arg(double(r.commits) / o.seconds, 0, 'f', 1)
            .arg(r.retries)
            .arg(r.errors));
    out(QStringLiteral("check: %1 bills logged, %2 missing or different, %3 doubled, %4 not "
                       "logged, %5 stock lines off, %6 stock lines against the bills off: %7")
            .arg(r.bills)
            .arg(r.missing)
            .arg(r.doubled)
            .arg(r.unexpected)
            .arg(r.stockMismatch)
            .arg(r.ledgerMismatch)
            .arg(r.ok() ? QStringLiteral("OK") : QStringLiteral("FAILED")));
    for (const QString& p : r.problems) out(QStringLiteral("  ") + p);
    if (!serverSheet.isEmpty() && !o.keep) dropServerSheet(o.target.login, serverSheet);
    if (o.keep) work.setAutoRemove(false);
    return r.ok() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    FileModes::restrictToOwner();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ORVANEDataSheetSystem"));
    QStringList args = QCoreApplication::arguments().mid(1);
    const bool client = !args.isEmpty() && args.front() == QLatin1String("client");
    if (client) args.removeFirst();
    Options o;
    if (!parse(args, o)) return usage();
    try {
        return client ? runAsClient(o) : runAll(o);
    } catch (const AppError& e) {
        std::fprintf(stderr, "ds-many-clients: %s (%d, %s)\n", qPrintable(e.description()),
                     e.number(), qPrintable(e.source()));
        return 1;
    }
}
