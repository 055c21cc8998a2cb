// ds-bench-create [scale] [source] [runs]: creates a data sheet with every import selected from
// a large source, and computes the same result with the best statement set in this process:
// the template copied into the save folder, the source opened with the new file attached, and
// in one transaction every table of the creator's own import plan, the final stock computed
// once and both opening bills. Prints the medians of both times, their ratio, the bill totals
// of both files and the peak memory of this process.
#include <sys/resource.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

#include "ChildRun.h"
#include "creation/DataSheetCreator.h"
#include "creation/DbQueryStocks.h"
#include "creation/OpeningStockSql.h"
#include "databook/dataBookCtler.h"
#include "installer/Installer.h"
#include "platform/ProgramFolder.h"
#include "platform/Settings.h"
#include "platform/db/Connection.h"

using namespace ds;

namespace {

const QString kTarget = QStringLiteral("jetext");

void selectEveryImport(DataSheetCreator& cr) {
    cr.IsImportPro = cr.IsImportCustomer = cr.IsImportSupplier = cr.IsImportStock = true;
    cr.IsImportInPrice = cr.IsImportOutPrice = cr.IsImportSysSet = cr.IsImportPrintTmpl = true;
}

// The creator's run through its public entry, as the wizard and the command line call it.
bench::Sample createWithCreator(const QString& source, const QString& save, const QString& name,
                                QString& path) {
    dataBookCtler ctl;
    DataSheetCreator cr;
    auto sheet = std::make_shared<DataSheet>();
    sheet->setName(name);
    sheet->setCode(name.right(3));
    sheet->OwnerBiz().setBizName(QStringLiteral("基准测试医疗器械公司"));
    cr.setDataSheet(sheet);
    cr.setBlankTmplFilePath(ctl.DBBlankTmplFileDefaultPath());
    cr.setSavePath(save);
    cr.setImportDataSheetPath(source);
    selectEveryImport(cr);
    QString guid;
    QElapsedTimer t;
    t.start();
    const double cpu = bench::selfCpuSeconds();
    const int32_t r = cr.SaveDataSheet(guid);
    const bench::Sample s{t.nsecsElapsed() / 1e9, bench::selfCpuSeconds() - cpu};
    if (r != 0) throw AppError(r, QStringLiteral("bench"), QStringLiteral("SaveDataSheet failed"));
    path = sheet->Path();
    return s;
}

QString columnList(db::Connection& source, db::Connection& target, const QString& table) {
    QStringList cols;
    const auto targetCols = target.columns(table);
    for (const auto& c : source.columns(table))
        if (DataSheetCreator::ColumnExists(targetCols, c.name)) cols << '[' + c.name + ']';
    return cols.join(',');
}

// The best statement set for the same file: one connection, one transaction.
bench::Sample createWithStatements(const QString& source, const QString& tmpl,
                                   const QString& path) {
    QElapsedTimer t;
    t.start();
    const double cpu = bench::selfCpuSeconds();
    QFile::copy(tmpl, path);
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::WriteOwner);
    auto src = db::Connection::openUnchecked(source, false);
    DataSheetCreator plan;
    selectEveryImport(plan);
    struct Table {
        QString table, filter, columns, key;
    };
    std::vector<Table> tables;
    {
        auto dst = db::Connection::openUnchecked(path, false);
        for (const auto& s : plan.ImportPlan(*src))
            tables.push_back({s.table, s.filter, columnList(*src, *dst, s.table),
                              src->primaryKeyColumns(s.table).value(0)});
    }
    DbQueryStocks views;
    views.AddView(*src);
    src->attach(path, kTarget);
    {
        db::Transaction tx(*src);
        for (const auto& t : tables) {
            src->execute(QStringLiteral("DELETE FROM jetext.[%1]").arg(t.table));
            src->execute(
                QStringLiteral("INSERT INTO jetext.[%1] (%2) SELECT %2 FROM main.[%1]%3")
                    .arg(t.table, t.columns,
                         t.filter.isEmpty() ? QString() : QStringLiteral(" WHERE ") + t.filter));
            if (!t.key.isEmpty())
                src->execute(QStringLiteral("UPDATE jetext.MAX_ID SET maxID=(SELECT "
                                            "IFNULL(MAX([%1]),0) FROM jetext.[%2]) WHERE "
                                            "tableName='%2'")
                                 .arg(t.key, t.table));
            if (t.table == QLatin1String("productDes"))
                src->execute(QStringLiteral(
                    "UPDATE jetext.productDes SET categoryID=categoryName WHERE "
                    "categoryID<>CAST(categoryName AS INTEGER) AND TRIM(categoryName)<>'' AND "
                    "TRIM(categoryName) NOT GLOB '*[^0-9]*'"));
            if (t.table == QLatin1String("customer"))
                src->execute(QStringLiteral(
                    "UPDATE jetext.customer SET shippingType=0 WHERE shippingType IS NULL"));
        }
        using namespace OpeningStockSql;
        src->executeScript(MaterialiseScript());
        const QDateTime now = QDateTime::currentDateTime();
        int last = 0;
        for (int bill : {1, 2}) {
            if (src->scalar(AnyLineSql(bill)).toInt() == 0) continue;
            src->execute(DetailInsertSql(bill, kTarget));
            src->execute(HeaderInsertSql(kTarget),
                         {bill, QStringLiteral("RK"), now, now, now, bill == 1 ? 8 : 9, now,
                          QStringLiteral("bench")});
            last = bill;
        }
        if (last) {
            src->execute(BillCounterSql(kTarget), {last});
            src->execute(DetailCounterSql(kTarget));
        }
        tx.commit();
    }
    src->detach(kTarget);
    src.reset();
    return {t.nsecsElapsed() / 1e9, bench::selfCpuSeconds() - cpu};
}

QString billTotals(const QString& path) {
    auto c = db::Connection::openUnchecked(path, false, true);
    QStringList parts;
    for (const auto& r : c->query(QStringLiteral(
             "SELECT h.productEnterRecordID AS id, COUNT(*) AS n, SUM(d.quantity) AS q, h.amount "
             "AS amount FROM productEnterRecord h JOIN productEnterRecordDet d USING "
             "(productEnterRecordID) GROUP BY h.productEnterRecordID ORDER BY 1")))
        parts << QStringLiteral("bill %1: %2 lines, quantity %3, amount %4")
                     .arg(r.text("id"), r.text("n"), r.text("q"),
                          QString::number(r.number("amount"), 'f', 2));
    parts << QStringLiteral("products %1, customers %2")
                 .arg(c->scalar(QStringLiteral("SELECT COUNT(*) FROM productDes")).toString(),
                      c->scalar(QStringLiteral("SELECT COUNT(*) FROM customer")).toString());
    parts << QStringLiteral("%1 MB").arg(QFileInfo(path).size() / 1048576.0, 0, 'f', 1);
    return parts.join(QStringLiteral("; "));
}

long peakKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString scale = args.size() > 1 ? args[1] : QStringLiteral("1");
    const int runs = args.size() > 3 ? args[3].toInt() : 3;
    QTemporaryDir work;
    const QString p = work.path() + "/P";
    try {
        install::installProgramFolder(p);
        setProgramFolder(p);
        Settings::useFile(work.path() + "/settings.ini");
        QString source = args.size() > 2 ? args[2] : QString();
        if (source.isEmpty()) {
            // Generated in a child process, so the peak memory below is the creation's alone.
            source = work.path() + "/source.zth";
            if (QProcess::execute(QStringLiteral(DS_BENCH_GEN), {source, scale}) != 0) return 1;
        }
        dataBookCtler ctl;
        const QString save = work.path() + "/save";
        QDir().mkpath(save);
        const long rssBefore = peakKb();

        QString oursPath, bestPath;
        int run = 0;
        const double ratio = bench::pair(
            "create with every import", runs,
            [&] {
                // Each run's files go before the next, so the disk holds the same.
                if (!oursPath.isEmpty()) QFile::remove(oursPath);
                return createWithCreator(source, save,
                                         QStringLiteral("基准账套%1").arg(++run + 100), oursPath);
            },
            [&] {
                if (!bestPath.isEmpty()) QFile::remove(bestPath);
                bestPath = save + QStringLiteral("/best%1.zth").arg(run);
                return createWithStatements(source, ctl.DBBlankTmplFileDefaultPath(), bestPath);
            });
        const long rssAfter = peakKb();
        std::printf("source: %s (scale %s), %d runs, ratio %.2f\n", qPrintable(source),
                    qPrintable(scale), runs, ratio);
        std::printf("creator:        %s\n", qPrintable(billTotals(oursPath)));
        std::printf("statement set:  %s\n", qPrintable(billTotals(bestPath)));
        std::printf("peak memory (ru_maxrss): %ld KB before the creations, %ld KB after\n",
                    rssBefore, rssAfter);
    } catch (const AppError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.description()));
        return 1;
    }
    return 0;
}
