// "清空数据": the business records go, everything else stays, the opening stock equals what a
// stock import of the sheet as it was books, and the backup written first holds the old sheet.
// A failure at any step leaves the sheet exactly as it was.
#include <QDir>
#include <QRegularExpression>

#include "CreationFixture.h"
#include "StockOracle.h"
#include "creation/DataSheetClear.h"
#include "platform/Settings.h"
#include "platform/fs/InUseLock.h"
#include "support/SheetCompare.h"

namespace ds::test {
namespace {

QByteArray bytes(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// The detail rows of the opening bills without their engine-given keys, sorted.
QStringList openingLines(db::Connection& c) {
    QStringList lines;
    for (const auto& r : c.query(
             "SELECT productEnterRecordID, itemNo, productDesID, exp, storeID, lot, "
             "sterilizeDate, productDate, price, quantity, proRegCode, sterilizeLot, sterilizeExp, "
             "serialCode, disc, goodsAmount, amount, qltDes, chkResult, certificate, stockQty, "
             "oriPrice FROM productEnterRecordDet")) {
        QStringList cells;
        for (const QVariant& v : r.values()) cells << (v.isNull() ? "<null>" : v.toString());
        lines << cells.join('|');
    }
    lines.sort();
    return lines;
}

class DataSheetClearTest : public CreationFixture {
  protected:
    void SetUp() override {
        CreationFixture::SetUp();
        backups = folder.file("backups");
        QDir().mkpath(backups);
    }

    // A registered sheet made from the sample template; `before` keeps a copy of it.
    QString createSample() {
        auto cr = creator(QStringLiteral("学习账套"));
        cr->setBlankTmplFilePath(sample);
        QString guid;
        EXPECT_EQ(cr->SaveDataSheet(guid), 0) << host.texts().join('\n').toStdString();
        const QString path = cr->DataSheet()->Path();
        before = folder.file("before.zth");
        QFile::remove(before);
        EXPECT_TRUE(QFile::copy(path, before));
        return path;
    }

    // Every table a clear keeps (MAX_ID is reset for the cleared tables, so it is left out).
    QStringList keptTables() {
        QStringList kept;
        for (const QString& t : raw(before)->tables())
            if (!DataSheetClear::BusinessTables().contains(t, Qt::CaseInsensitive) &&
                t.compare("MAX_ID", Qt::CaseInsensitive) != 0)
                kept << t;
        return kept;
    }

    QStringList backupEntries() const {
        return QDir(backups).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    QString backups, before;
};

TEST_F(DataSheetClearTest, BusinessRecordsGoMasterDataStaysOpeningStockAsAStockImport) {
    const QString path = createSample();
    const auto out = DataSheetClear::Run(path, true, backups);
    ASSERT_TRUE(out.done);

    // Every master, settings, operator and print row is there as it was.
    ASSERT_GT(keptTables().size(), 15);
    EXPECT_EQ(dumpTables(path, keptTables()), dumpTables(before, keptTables()));
    auto after = raw(path);
    auto old = raw(before);
    for (const char* t : {"productDes", "customer", "supplier", "store", "lastInPrice"})
        EXPECT_GT(after->scalar(QStringLiteral("SELECT COUNT(*) FROM [%1]").arg(t)).toInt(), 0);
    for (const char* t : {"stockProduct", "borrow", "borrowDet", "order", "orderDet"}) {
        SCOPED_TRACE(t);
        EXPECT_GT(old->scalar(QStringLiteral("SELECT COUNT(*) FROM [%1]").arg(t)).toInt(), 0);
        EXPECT_EQ(after->scalar(QStringLiteral("SELECT COUNT(*) FROM [%1]").arg(t)).toInt(), 0);
        EXPECT_EQ(after->scalar("SELECT maxID FROM MAX_ID WHERE tableName=?", {QString(t)}).toInt(),
                  0);
    }

    // The opening bills: the line-by-line oracle, and exactly what a new sheet importing the
    // stock of the sheet as it was gets.
    EXPECT_EQ(billedStock(*after), expectedStock(*old));
    auto imp = creator(QStringLiteral("导入库存"), QStringLiteral("002"));
    imp->IsImportStock = true;
    imp->setImportDataSheetPath(before);
    QString guid;
    ASSERT_EQ(imp->SaveDataSheet(guid), 0) << host.texts().join('\n').toStdString();
    auto imported = raw(imp->DataSheet()->Path());
    EXPECT_EQ(openingLines(*after), openingLines(*imported));
    const QString header =
        "SELECT productEnterRecordID, productEnterRecordCode, billKind, billState, amount, "
        "gooldsAmount, supplierID, operatorID FROM productEnterRecord ORDER BY 1";
    EXPECT_EQ(after->query(header).size(), 2u);
    for (size_t i = 0; i < 2; ++i)
        EXPECT_EQ(after->query(header)[i].values(), imported->query(header)[i].values());
    EXPECT_EQ(out.inboundLines, after
                                    ->scalar("SELECT COUNT(*) FROM productEnterRecordDet WHERE "
                                             "productEnterRecordID=1")
                                    .toInt());
    EXPECT_GT(out.outboundLines, 0);
    EXPECT_EQ(
        after->scalar("SELECT maxID FROM MAX_ID WHERE tableName='productEnterRecord'").toInt(), 2);
    EXPECT_TRUE(after->scalar("SELECT remark FROM productEnterRecord WHERE productEnterRecordID=1")
                    .toString()
                    .contains(out.backupPath));

    // The backup holds the old sheet; the save folder holds the sheet and nothing else.
    EXPECT_EQ(backupEntries(), QStringList{QFileInfo(out.backupPath).fileName()});
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^岱衡软件数据备份文件_学习账套_.*_清空前_\\d{8}-"
                                                  "\\d{6}\\.ztk$"))
                    .match(QFileInfo(out.backupPath).fileName())
                    .hasMatch())
        << out.backupPath.toStdString();
    EXPECT_EQ(dumpTables(out.backupPath), dumpTables(before));
    EXPECT_TRUE(ctl.IsEftDataSheetFile(path));
    EXPECT_EQ(saveFolderEntries(),
              (QStringList{QStringLiteral("学习账套.zth"), QStringLiteral("导入库存.zth")}));
    EXPECT_EQ(after->scalar("PRAGMA freelist_count").toInt(), 0);  // compacted
}

TEST_F(DataSheetClearTest, WithoutOpeningStockNoBillIsLeft) {
    const QString path = createSample();
    const auto out = DataSheetClear::Run(path, false, backups);
    ASSERT_TRUE(out.done);
    auto after = raw(path);
    EXPECT_EQ(after->scalar("SELECT COUNT(*) FROM productEnterRecord").toInt(), 0);
    EXPECT_EQ(after->scalar("SELECT COUNT(*) FROM productEnterRecordDet").toInt(), 0);
    EXPECT_EQ(
        after->scalar("SELECT maxID FROM MAX_ID WHERE tableName='productEnterRecord'").toInt(), 0);
    EXPECT_EQ(dumpTables(path, keptTables()), dumpTables(before, keptTables()));
}

TEST_F(DataSheetClearTest, ASheetInUseIsRefusedBeforeAnythingIsWritten) {
    const QString path = createSample();
    InUseLock mainProgram;  // the main program holds the sheet while it works on it
    ASSERT_TRUE(mainProgram.acquire(path, false));
    try {
        DataSheetClear::Run(path, true, backups);
        ADD_FAILURE() << "cleared a sheet in use";
    } catch (const AppError& e) {
        EXPECT_EQ(e.number(), ErrNo::PermissionDenied);
        EXPECT_TRUE(e.description().contains(QStringLiteral("文件正在使用中")));
    }
    EXPECT_EQ(bytes(path), bytes(before));
    EXPECT_TRUE(backupEntries().isEmpty());
}

// A sheet whose own triggers take master rows with the stock lines: the check after clearing
// notices, and the sheet stays exactly as it was, with no copy left beside it.
TEST_F(DataSheetClearTest, AFailedCheckLeavesTheSheetAsItWasAndKeepsTheBackup) {
    const QString path = createSample();
    raw(path)->executeScript(
        "CREATE TRIGGER takesCustomers AFTER DELETE ON stockProduct "
        "BEGIN DELETE FROM customer WHERE customerID=1; END;");
    QFile::remove(before);
    QFile::copy(path, before);
    try {
        DataSheetClear::Run(path, true, backups);
        ADD_FAILURE() << "cleared";
    } catch (const AppError& e) {
        EXPECT_EQ(e.number(), ErrNo::FileMissingOrNotDb);
        EXPECT_TRUE(e.description().startsWith(
            QStringLiteral("清空后表“customer”的行数与清空前不符，已放弃清空。")))
            << e.description().toStdString();
        ASSERT_EQ(backupEntries().size(), 1);
        EXPECT_TRUE(e.description().endsWith(QStringLiteral("清空前写入的备份仍保留在：") +
                                             QDir(backups).filePath(backupEntries().first())));
    }
    EXPECT_EQ(bytes(path), bytes(before));
    EXPECT_EQ(saveFolderEntries(), QStringList{QStringLiteral("学习账套.zth")});
}

TEST_F(DataSheetClearTest, TheCommandAsksForTheBackupFolderOnceAndTellsTheResult) {
    const QString path = createSample();
    DataSheet sheet;
    sheet.setName(QStringLiteral("学习账套"));
    sheet.setPath(path);
    host.folderAnswers = {backups};
    const auto out = DataSheetClear::ClearDataSheet(sheet, true);
    ASSERT_TRUE(out.done) << host.texts().join('\n').toStdString();
    EXPECT_EQ(Settings::get("dbCfg", "BackupDeftPath"), backups);
    EXPECT_EQ(
        host.last().text,
        QStringLiteral("账套“学习账套”的业务数据已清空。\r\n\r\n清空前的数据已备份到文件：\r\n") +
            out.backupPath +
            QStringLiteral("\r\n\r\n清空前的库存（含借出未还的货品）已转为期初库存：期初入库单 ") +
            QString::number(out.inboundLines) + QStringLiteral(" 行，期初出库单 ") +
            QString::number(out.outboundLines) + QStringLiteral(" 行。"));
    EXPECT_EQ(host.last().icon, MsgIcon::Information);
}

TEST(SheetCommandRefusal, RecycledLinkAndMissingSheetsAreRefused) {
    struct Case {
        bool recycled;
        QString clientVersion;
        QString path;
        QString text;
    } cases[] = {
        {true, {}, "/nowhere/a.ztk", "账套“甲”在回收站中，不能清空数据。"},
        {false, "3.2", "/nowhere/a.ztc",
         "账套“甲”是客户端链接账套，本机不保存它的业务数据，不能清空数据。"},
        {false, {}, "/nowhere/a.zth", "所选账套的物理文件已经无效或不存在"},
    };
    for (const auto& c : cases) {
        DataSheet s;
        s.setName(QStringLiteral("甲"));
        s.setPath(c.path);
        s.setIsRecycler(c.recycled);
        s.setRecyclerFilePath(c.path);
        s.setClientSheetVersion(c.clientVersion);
        EXPECT_EQ(RefuseSheetCommand(s, QStringLiteral("清空数据")), c.text);
    }
}

}  // namespace
}  // namespace ds::test
