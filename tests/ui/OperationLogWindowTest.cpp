// The operation log in the window: the list's tools write their entries (a failure with what
// the user was told), and the 操作日志 window filters the log and exports it as CSV and PDF,
// each export recorded too.
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>

#include "UiFixture.h"
#include "records/OperationLog.h"
#include "support/ListInput.h"
#include "ui/dialogs/frmOperationLog.h"

namespace ds::test {
namespace {

class OperationLogWindow : public UiFixture {
  protected:
    QString logPath() const { return p.file(QStringLiteral("DataBook/OperationLog.ztl")); }
    std::vector<records::LogEntry> entries() {
        records::OperationLog log(logPath());
        return log.entries({});
    }
};

TEST_F(OperationLogWindow, ListToolsWriteTheirEntriesFailuresToo) {
    const QString guid = registerSheet({.name = "修"});
    auto& w = openWindow();
    w.selectRow(0);
    ASSERT_EQ(w.selectedKey(), guid);
    EXPECT_TRUE(clickTool(w, ListTool::Repair));
    // The file gone: the repair fails and says why.
    QFile::remove(p.file(QStringLiteral("DataBook/DataSheets/修.zth")));
    host.clear();
    EXPECT_TRUE(clickTool(w, ListTool::Repair));
    ASSERT_FALSE(host.messages.empty());
    const QString told = host.last().text;
    // Tools that only show something write nothing.
    EXPECT_TRUE(clickTool(w, ListTool::Refresh));

    const auto all = entries();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].operation, QStringLiteral("修复"));
    EXPECT_EQ(all[0].source, QStringLiteral("窗口"));
    EXPECT_EQ(all[0].result, QStringLiteral("成功"));
    EXPECT_EQ(all[0].sheet.guid, guid);
    EXPECT_EQ(all[0].sheet.name, QStringLiteral("修"));
    EXPECT_TRUE(all[0].details.contains(QStringLiteral("修复完成")))
        << all[0].details.toStdString();
    EXPECT_EQ(all[1].result, QStringLiteral("失败"));
    EXPECT_EQ(all[1].reason,
              QString(told).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).trimmed())
        << all[1].reason.toStdString();
}

TEST_F(OperationLogWindow, FiltersAndBothExports) {
    {
        records::OperationLog log(logPath());
        std::vector<std::pair<records::OperationStart, records::OperationEnd>> ops;
        for (int i = 0; i < 12; ++i) {
            records::OperationStart s{records::OperationSource::CommandLine,
                                      i % 3 ? QStringLiteral("备份") : QStringLiteral("清空数据"),
                                      {QStringLiteral("G%1").arg(i % 2), QStringLiteral("店"),
                                       QStringLiteral("01"), QStringLiteral("文件")},
                                      {}};
            records::OperationEnd e;
            e.ok = i % 4 != 0;
            e.reason = e.ok ? QString() : QStringLiteral("磁盘已满。");
            ops.emplace_back(s, e);
        }
        log.appendFinished(ops);
    }
    QTemporaryDir out;
    QStringList asked;
    ui::frmOperationLog::setSavePathChooser(
        [&](QWidget*, const QString& title, const QString& suggested, const QString&) {
            asked << title;
            return out.filePath(QStringLiteral("导出") + suggested.mid(suggested.lastIndexOf('.')));
        });
    {
        ui::frmOperationLog dlg;
        EXPECT_TRUE(dlg.lblChain->text().startsWith(QStringLiteral("日志完好")));
        EXPECT_EQ(dlg.lstEntries->topLevelItemCount(), 12);
        dlg.cboResult->setCurrentText(QStringLiteral("失败"));
        dlg.cboOperation->setCurrentText(QStringLiteral("清空数据"));
        QTest::mouseClick(dlg.btnQuery, Qt::LeftButton);
        // Operations 0, 4 and 8 failed; 0 is the only 清空数据 of them.
        ASSERT_EQ(dlg.lstEntries->topLevelItemCount(), 1);
        EXPECT_EQ(dlg.lstEntries->topLevelItem(0)->text(9), QStringLiteral("磁盘已满。"));
        dlg.cboOperation->setCurrentIndex(0);
        QTest::mouseClick(dlg.btnQuery, Qt::LeftButton);
        ASSERT_EQ(dlg.lstEntries->topLevelItemCount(), 3);
        // Newest first.
        EXPECT_EQ(dlg.lstEntries->topLevelItem(0)->text(0), QStringLiteral("17"));

        QTest::mouseClick(dlg.btnCsv, Qt::LeftButton);
        QTest::mouseClick(dlg.btnPdf, Qt::LeftButton);
    }
    ui::frmOperationLog::setSavePathChooser({});
    EXPECT_EQ(asked, (QStringList{QStringLiteral("导出 CSV"), QStringLiteral("导出 PDF")}));

    QFile csv(out.filePath(QStringLiteral("导出.csv")));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QByteArray bytes = csv.readAll();
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    EXPECT_EQ(bytes.count("\r\n"), 4) << "the header and the three failed operations";
    QFile pdf(out.filePath(QStringLiteral("导出.pdf")));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdf.read(5) == "%PDF-");
    EXPECT_FALSE(QFile::exists(out.filePath(QStringLiteral("导出.pdf.part"))));

    const auto all = entries();
    ASSERT_EQ(all.size(), 14u);
    for (size_t i = 12; i < 14; ++i) {
        EXPECT_EQ(all[i].operation, QStringLiteral("导出日志"));
        EXPECT_EQ(all[i].source, QStringLiteral("窗口"));
        EXPECT_EQ(all[i].result, QStringLiteral("成功"));
    }
    EXPECT_TRUE(all[12].details.startsWith(csv.fileName())) << all[12].details.toStdString();
    EXPECT_TRUE(all[13].details.startsWith(pdf.fileName())) << all[13].details.toStdString();
}

}  // namespace
}  // namespace ds::test
