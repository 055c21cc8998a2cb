// ds-bench-create [scale] [source]: creates a data sheet with every import selected from a large
// source, then runs the same statements directly in the sqlite3 shell, and prints both times,
// their ratio and the peak memory of this process.
#include <sys/resource.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstdio>

#include "creation/DataSheetCreator.h"
#include "creation/DbQueryStocks.h"
#include "creation/OpeningStockSql.h"
#include "databook/dataBookCtler.h"
#include "installer/Installer.h"
#include "platform/ProgramFolder.h"
#include "platform/Settings.h"
#include "platform/db/Connection.h"
#include "platform/db/JetSql.h"

using namespace ds;

namespace {

// The import order of the creator (products, partners, stores, prices; settings first).
const char* const kTables[] = {"sysSetting",   "operator",        "operatorRight", "printTemplate",
                               "printSetting", "productCategory", "productDes",    "supplier",
                               "customer",     "store",           "lastInPrice",   "lastOutPrice"};

using OpeningStockSql::kDetailColumns;
using OpeningStockSql::kDetailSource;

// Jet text as plain SQLite for the shell, which lacks the functions the program registers.
QString plain(const QString& jet) {
    QString s = db::translateJet(jet);
    static const QRegularExpression isNull(QStringLiteral("JetIsNull\\(([^()]*)\\)"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression zero(QStringLiteral("CDate\\(0\\)"),
                                         QRegularExpression::CaseInsensitiveOption);
    s.replace(isNull, QStringLiteral("(\\1 IS NULL)"));
    s.replace(zero, QStringLiteral("0"));
    return s;
}

QString quoted(const QString& path) {
    QString p = path;
    p.replace('\'', "''");
    return '\'' + p + '\'';
}

// The statements the creator runs for the imports, against a copy of the template.
QString shellScript(db::Connection& source, db::Connection& target, const QString& targetPath) {
    QString s = QStringLiteral(".bail on\nATTACH %1 AS jetext;\n").arg(quoted(targetPath));
    for (const char* t : kTables) {
        const QString table = QString::fromLatin1(t);
        QStringList cols;
        const auto targetCols = target.columns(table);
        for (const auto& c : source.columns(table))
            if (DataSheetCreator::ColumnExists(targetCols, c.name)) cols << '[' + c.name + ']';
        const QString key = source.primaryKeyColumns(table).value(0);
        s += QStringLiteral("DELETE FROM jetext.[%1];\n").arg(table);
        s += QStringLiteral("INSERT INTO jetext.[%1] (%2) SELECT %2 FROM main.[%1];\n")
                 .arg(table, cols.join(','));
        if (!key.isEmpty())
            s += QStringLiteral(
                     "UPDATE jetext.[MAX_ID] SET [maxID]=(SELECT IFNULL(MAX([%1]),0) FROM "
                     "jetext.[%2]) "
                     "WHERE [tableName]='%2';\n")
                     .arg(key, table);
    }
    s += QStringLiteral(
        "UPDATE jetext.productDes SET categoryID=categoryName WHERE categoryID<>CAST(categoryName "
        "AS INTEGER) AND TRIM(categoryName)<>'' AND TRIM(categoryName) NOT GLOB '*[^0-9]*';\n");
    s += QStringLiteral(
        "UPDATE jetext.[customer] SET [shippingType]=0 WHERE [shippingType] IS NULL;\n");
    DbQueryStocks views;
    for (const auto& q : views.Queries())
        s += QStringLiteral("CREATE TEMP VIEW [%1] AS %2;\n").arg(q.Name, plain(q.SQL));
    for (int bill : {1, 2}) {
        const QString filter = bill == 1 ? QStringLiteral("qty >0") : QStringLiteral("qty <0");
        s += QStringLiteral("SELECT storeID FROM Import_Sheet_Final WHERE %1 LIMIT 1;\n")
                 .arg(filter);
        s += QStringLiteral(
                 "INSERT INTO jetext.productEnterRecordDet (%1) SELECT %2%3 FROM "
                 "Import_Sheet_Final WHERE %4;\n")
                 .arg(QString::fromUtf8(kDetailColumns), QString::number(bill),
                      QString::fromUtf8(kDetailSource), filter);
        for (const char* c : {"exp", "productDate", "sterilizeExp"})
            s += QStringLiteral(
                     "UPDATE jetext.productEnterRecordDet SET %1=NULL WHERE "
                     "productEnterRecordID=%2 AND "
                     "NOT (%1 > 0) AND IFNULL(%1,0)=0;\n")
                     .arg(QString::fromLatin1(c))
                     .arg(bill);
        s += QStringLiteral(
                 "INSERT INTO jetext.productEnterRecord (productEnterRecordID, "
                 "productEnterRecordCode, enterDate, "
                 "fundStateID, supplierID, systemDate, operatorID, priceAudtOperatorID, "
                 "auditedDate, amount, disc, "
                 "billKind, billState, editorID, editTime, gooldsAmount, wayBillID, wayBillState, "
                 "priceType, "
                 "isIOFinish, isDirectIO, remark) SELECT %1, 'RK', date('now'), 2, 2, "
                 "datetime('now'), 1, 1, "
                 "datetime('now'), 0, 100, %2, -3, 1, datetime('now'), 0, -1, -22, -30, -1, -1, "
                 "'bench';\n")
                 .arg(bill)
                 .arg(bill == 1 ? 8 : 9);
        s += QStringLiteral(
                 "UPDATE jetext.productEnterRecordDet SET itemNo = numbered.n FROM (SELECT "
                 "productEnterRecordDetID AS "
                 "id, ROW_NUMBER() OVER (ORDER BY productEnterRecordDetID) AS n FROM "
                 "jetext.productEnterRecordDet "
                 "WHERE productEnterRecordID=%1) AS numbered WHERE productEnterRecordDetID = "
                 "numbered.id;\n")
                 .arg(bill);
        s += QStringLiteral(
                 "UPDATE jetext.productEnterRecord SET amount=(SELECT SUM(amount) FROM "
                 "jetext.productEnterRecordDet WHERE productEnterRecordID=%1), gooldsAmount=amount "
                 "WHERE productEnterRecordID=%1;\n")
                 .arg(bill);
        s += QStringLiteral(
                 "UPDATE jetext.MAX_ID SET maxID=%1 WHERE tableName='productEnterRecord';\n")
                 .arg(bill);
    }
    return s;
}

long peakKb(int who) {
    rusage u{};
    getrusage(who, &u);
    return u.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString scale = args.size() > 1 ? args[1] : QStringLiteral("1");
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
        const long rssBefore = peakKb(RUSAGE_SELF);

        DataSheetCreator cr;
        auto sheet = std::make_shared<DataSheet>();
        sheet->setName(QStringLiteral("基准账套"));
        sheet->setCode(QStringLiteral("001"));
        sheet->OwnerBiz().setBizName(QStringLiteral("基准测试医疗器械公司"));
        cr.setDataSheet(sheet);
        cr.setBlankTmplFilePath(ctl.DBBlankTmplFileDefaultPath());
        cr.setSavePath(save);
        cr.setImportDataSheetPath(source);
        cr.IsImportPro = cr.IsImportCustomer = cr.IsImportSupplier = cr.IsImportStock = true;
        cr.IsImportInPrice = cr.IsImportOutPrice = cr.IsImportSysSet = cr.IsImportPrintTmpl = true;
        QString guid;
        QElapsedTimer t;
        t.start();
        const int32_t r = cr.SaveDataSheet(guid);
        const double ours = t.elapsed() / 1000.0;
        if (r != 0) {
            std::fprintf(stderr, "SaveDataSheet failed: %d\n", r);
            return 1;
        }
        const long rssAfter = peakKb(RUSAGE_SELF);

        // The same statements, straight through the sqlite3 shell on a fresh copy of the template.
        const QString base = work.path() + "/shell.zth";
        QFile::copy(ctl.DBBlankTmplFileDefaultPath(), base);
        QFile::setPermissions(base, QFile::permissions(base) | QFileDevice::WriteOwner);
        QString script;
        {
            auto src = db::Connection::openUnchecked(source, false, true);
            auto tgt = db::Connection::openUnchecked(base, false, true);
            script = shellScript(*src, *tgt, base);
        }
        QFile f(work.path() + "/same.sql");
        f.open(QIODevice::WriteOnly);
        f.write(script.toUtf8());
        f.close();
        if (!qEnvironmentVariable("DS_BENCH_KEEP").isEmpty()) {
            QFile::copy(f.fileName(), qEnvironmentVariable("DS_BENCH_KEEP") + "/same.sql");
            QFile::copy(source, qEnvironmentVariable("DS_BENCH_KEEP") + "/source.zth");
            QFile::copy(ctl.DBBlankTmplFileDefaultPath(),
                        qEnvironmentVariable("DS_BENCH_KEEP") + "/blank.zth");
        }
        QProcess shell;
        t.restart();
        shell.start(QStringLiteral("sqlite3"), {source, QStringLiteral(".read ") + f.fileName()});
        shell.waitForFinished(-1);
        // The creator also copies the finished file into the save folder.
        QFile::copy(base, work.path() + "/shell-copy.zth");
        const double direct = t.elapsed() / 1000.0;
        if (shell.exitCode() != 0) {
            std::fprintf(stderr, "sqlite3: %s\n", shell.readAllStandardError().constData());
            return 1;
        }
        auto a = db::Connection::openUnchecked(sheet->Path(), false, true);
        auto b = db::Connection::openUnchecked(base, false, true);
        const QString rows =
            "SELECT COUNT(*) || '/' || IFNULL(SUM(quantity),0) FROM productEnterRecordDet";
        std::printf("source: %s (scale %s)\n", qPrintable(source), qPrintable(scale));
        std::printf("opening-stock lines: creator %s, shell %s\n",
                    qPrintable(a->scalar(rows).toString()), qPrintable(b->scalar(rows).toString()));
        std::printf("creator: %.2f s   sqlite3 shell: %.2f s   ratio: %.2f\n", ours, direct,
                    ours / direct);
        std::printf("peak memory (ru_maxrss): %ld KB before the creation, %ld KB after\n",
                    rssBefore, rssAfter);
    } catch (const AppError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.description()));
        return 1;
    }
    return 0;
}
