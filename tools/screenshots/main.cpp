// ds-screenshots [output folder]: lays out a program folder in a temporary directory, fills its
// data book, and renders the list window (empty and filled), the task dialog and the error
// report offscreen into PNG files. Default output: docs/screenshots of the source tree.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTreeView>

#include "app/AppState.h"
#include "databook/Bussiness.h"
#include "databook/DataBook.h"
#include "databook/DataSheet.h"
#include "databook/dataBookCtler.h"
#include "dbtools/BackupLog.h"
#include "dbtools/BackupRetention.h"
#include "dbtools/BackupSchedule.h"
#include "dbtools/DBTool.h"
#include "installer/Installer.h"
#include "platform/AppError.h"
#include "platform/ProgramFolder.h"
#include "platform/Settings.h"
#include "ui/dialogs/TaskDialog.h"
#include "ui/dialogs/frmBackupChooser.h"
#include "ui/dialogs/frmBackupHistory.h"
#include "ui/dialogs/frmOptions.h"
#include "ui/dialogs/frmVBError.h"
#include "ui/host/QtUserHost.h"
#include "ui/host/UIViewUtily.h"
#include "ui/list/frmDataSheetsList.h"
#include "ui/wizard/frmDataSheetCfg.h"

namespace {

using namespace ds;

struct Sheet {
    QString code, name;
    bool sample = false;
    bool deleteFile = false;
    bool recycle = false;
    bool hidden = false;
    QString company;
    QString backedUpAt;  // "yyyy-MM-dd HH:mm:ss": a backup record of that time
};

// Registers a data sheet the way the creation pipeline does: its own row, then the data book.
QString registerSheet(const QString& p, const Sheet& s) {
    const QString path =
        p + QStringLiteral("/DataBook/DataSheets/") + s.name + QStringLiteral(".zth");
    if (s.sample)
        install::createSampleDataSheet(path);
    else
        install::createBlankDataSheet(path);
    DataSheet sheet;
    sheet.setCode(s.code);
    sheet.setName(s.name);
    sheet.setSheetType(DataSheet::GetCreateSheetType(s.sample ? 2 : 1));
    sheet.setPath(path);
    sheet.setIsPublic(!s.hidden);
    dataBookCtler ctler;
    if (auto own = ctler.OpenDataSheet(path)) sheet.Save(*own);
    auto book = ctler.OpenDataBook();
    if (!book)
        throw AppError(ErrNo::FileMissingOrNotDb, QStringLiteral("screenshots"),
                       QStringLiteral("无法打开账套簿"));
    const QString guid = sheet.Save(*book, sheet.DataSheetGUID());
    if (s.recycle) {
        const QString target =
            p + QStringLiteral("/DataBook/Recycler/") + s.name + QStringLiteral(".zth");
        QDir().mkpath(QFileInfo(target).path());
        QFile::rename(path, target);
        book->execute(
            QStringLiteral(
                "UPDATE System_DataSheet SET IsRecycler=1, RecyclerFileName=? WHERE GUID=?"),
            {target, guid});
    }
    if (s.deleteFile) QFile::remove(path);
    if (!s.company.isEmpty())
        book->execute(QStringLiteral("INSERT INTO CompanyInfo (DataSheetGUID, Name) VALUES (?, ?)"),
                      {guid, s.company});
    if (!s.backedUpAt.isEmpty())
        BackupLog::record(
            guid, p + QStringLiteral("/backups/") + s.name + QStringLiteral(".ztk"),
            QDateTime::fromString(s.backedUpAt, QStringLiteral("yyyy-MM-dd HH:mm:ss")), 1048576,
            true);
    return guid;
}

// The options window with a daily schedule in place and a last run on record, and the history of
// one data sheet with a few generations of backups. systemctl is a stand-in that says the timer
// is enabled and active: the picture must not depend on the machine it is made on.
void prepareBackups(const QString& tmp, const QString& p) {
    const QString backups = tmp + QStringLiteral("/备份");
    QDir().mkpath(backups);
    const QString units = tmp + QStringLiteral("/units");
    QDir().mkpath(units);
    const QString systemctl = tmp + QStringLiteral("/systemctl");
    {
        QFile f(systemctl);
        f.open(QIODevice::WriteOnly);
        f.write(
            "#!/bin/sh\ncase \"$2\" in is-enabled) echo enabled;; is-active) echo active;; "
            "is-system-running) echo running;; esac\nexit 0\n");
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    }
    Settings::set(QStringLiteral("BackupSchedule"), QStringLiteral("UnitFolder"), units);
    Settings::set(QStringLiteral("BackupSchedule"), QStringLiteral("Systemctl"), systemctl);
    BackupScheduleConfig c;
    c.frequency = BackupScheduleConfig::Frequency::Daily;
    c.time = QTime(2, 30);
    c.keep = 14;
    c.folder = backups;
    c.Save();
    BackupScheduler scheduler(SchedulerEnvironment::FromSettings());
    QFile(scheduler.TimerPath()).open(QIODevice::WriteOnly);
    BackupRunLog::begin(QDateTime(QDate(2026, 3, 12), QTime(2, 30)));
    BackupRunLog::finish(QDateTime(QDate(2026, 3, 12), QTime(2, 31)), 0,
                         QStringLiteral("已备份 3 个账套"));

    const QString sheet = p + QStringLiteral("/DataBook/DataSheets/华东医疗器械2025.zth");
    dataBookCtler ctler;
    QString builder;
    QString guid;
    {
        auto c2 = ctler.OpenDataSheet(sheet);
        builder = DBTool::GentBackupFileName(*c2);
        guid = c2->scalar(QStringLiteral("SELECT [GUID] FROM System_DataSheet")).toString();
    }
    QString first;
    for (int day = 8; day <= 12; ++day) {
        const QDateTime when(QDate(2026, 3, day), QTime(2, 30, 4));
        const QString file =
            backups + QLatin1Char('/') + StampedBackupFileName(builder, when, backups);
        DBTool().BakupLocalMDBDatabase(sheet, file);
        BackupLog::record(guid, file, when, QFileInfo(file).size(), true);
        if (first.isEmpty()) first = file;
    }
    // One put there by hand: found by its name, not yet verified.
    const QString byHand = backups + QLatin1Char('/') + builder;
    QFile::copy(first, byHand);
    QFile f(byHand);
    if (f.open(QIODevice::ReadWrite))
        f.setFileTime(QDateTime(QDate(2026, 3, 1), QTime(18, 5)),
                      QFileDevice::FileModificationTime);
}

bool save(QWidget& w, const QString& file, QTextStream& out) {
    w.show();
    QApplication::processEvents();
    const bool ok = w.grab().save(file);
    out << (ok ? "wrote " : "FAILED ") << file << '\n';
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QTextStream out(stdout);
    const QString outDir = argc > 1 ? QString::fromLocal8Bit(argv[1])
                                    : QStringLiteral(DS_SOURCE_DIR "/docs/screenshots");
    QDir().mkpath(outDir);
    // The Chinese texts need a CJK face; offscreen there is no desktop to pick one.
    for (const QString& family : QFontDatabase::families())
        if (family.startsWith(QLatin1String("Noto Sans CJK SC"))) {
            QFont f(family, 9);
            QApplication::setFont(f);
            break;
        }

    QTemporaryDir tmp;
    const QString p = tmp.path() + QStringLiteral("/岱衡账套管理器");
    setProgramFolder(p);
    Settings::useFile(tmp.path() + QStringLiteral("/settings.ini"));
    ui::QtUserHost userHost;
    static ui::UIViewUtily viewUtily;
    ui::gUIViewUtily = &viewUtily;
    bool ok = true;
    try {
        install::installProgramFolder(p);
        gDataBook = std::make_unique<DataBook>();
        gBussiness = std::make_unique<Bussiness>();

        {
            ui::frmDataSheetsList empty;
            ui::ApplyViewUpdate(&empty);
            ok &= save(empty, outDir + QStringLiteral("/list-empty.png"), out);
        }
        {
            // The same empty book seen by the client link manager.
            gMainProKind = 3;
            ui::frmDataSheetsList client;
            ui::ApplyViewUpdate(&client);
            ok &= save(client, outDir + QStringLiteral("/list-client-empty.png"), out);
            gMainProKind = 0;
        }

        auto sheet = [](const char* code, const char* name) {
            Sheet s;
            s.code = QString::fromUtf8(code);
            s.name = QString::fromUtf8(name);
            return s;
        };
        Sheet working = sheet("001", "华东医疗器械2025");
        working.company = QStringLiteral("华东医疗器械有限公司");
        working.backedUpAt = QStringLiteral("2026-03-02 02:30:11");
        registerSheet(p, working);
        Sheet sample = sheet("002", "学习账套");
        sample.sample = true;
        registerSheet(p, sample);
        Sheet missing = sheet("003", "旧分公司");
        missing.deleteFile = true;
        registerSheet(p, missing);
        Sheet recycled = sheet("004", "试剂事业部2023");
        recycled.recycle = true;
        registerSheet(p, recycled);
        Sheet hidden = sheet("005", "西南分公司");
        hidden.hidden = true;
        hidden.company = QStringLiteral("成都青川医疗器械有限公司");
        hidden.backedUpAt = QStringLiteral("2026-02-27 18:05:40");
        registerSheet(p, hidden);
        Sheet older = sheet("006", "华东医疗器械2024");
        older.company = QStringLiteral("华东医疗器械有限公司");
        const QString damaged = registerSheet(p, older);
        {
            ui::frmDataSheetsList list;
            ui::ApplyViewUpdate(&list);
            list.tool(ui::ListTool::IncludeRecycel)->setChecked(true);
            // Hidden sheets revealed (Shift+Ctrl+Alt+M), and one that an open found damaged.
            list.LoadDataSheets(damaged, true);
            list.SetDataSheetIcon(DataSheetStatus::InvalidFile);
            list.selectRow(0);
            ok &= save(list, outDir + QStringLiteral("/list-filled.png"), out);
            list.searchBox()->setText(QStringLiteral("华东"));
            ok &= save(list, outDir + QStringLiteral("/list-search.png"), out);
            list.searchBox()->setText(QStringLiteral("上海"));
            ok &= save(list, outDir + QStringLiteral("/list-no-match.png"), out);
        }
        {
            QProgressDialog progress(QStringLiteral("正在备份账套..."), QString(), 0, 1000);
            progress.setWindowTitle(QStringLiteral("请稍候"));
            progress.setCancelButton(nullptr);
            progress.setMinimumWidth(360);
            progress.setValue(620);
            ok &= save(progress, outDir + QStringLiteral("/progress-dialog.png"), out);
        }

        prepareBackups(tmp.path(), p);
        {
            ui::frmOptions options(false);
            ui::ApplyViewUpdate(&options);
            ok &= save(options, outDir + QStringLiteral("/options.png"), out);
        }
        {
            DataBook book;
            book.SearchDataSheets(false, false);
            auto sheet = book.item(1);
            ui::frmBackupHistory history(sheet);
            ui::ApplyViewUpdate(&history);
            ok &= save(history, outDir + QStringLiteral("/backup-history.png"), out);
        }
        {
            DataBook book;
            book.SearchDataSheets(true, true);
            std::vector<std::pair<QString, QString>> sheets;
            for (int i = 1; i <= book.Count(); ++i)
                sheets.emplace_back(book.item(i)->DataSheetGUID(), book.item(i)->Name());
            ui::frmBackupChooser chooser(ui::FindKnownBackups(sheets),
                                         [](const QString&) { return QString(); });
            ok &= save(chooser, outDir + QStringLiteral("/backup-chooser.png"), out);
        }

        {
            ui::TaskDialog dlg;
            dlg.setWindowTitle(QStringLiteral("确认账套删除"));
            dlg.setMainIcon(TaskIcon::Warning);
            dlg.setMainInstruction(QStringLiteral("删除账套吗？"));
            dlg.setContent(
                QStringLiteral("确定要删除账套文件 “旧分公司” "
                               "吗？\r\n\r\n\r\n说明：放入回收站后，可通过“撤消删除”还原。"));
            dlg.setVerification(QStringLiteral("放入回收站"), true);
            dlg.setCommonButtons(TaskButton::Ok | TaskButton::Cancel);
            dlg.setExpandedInformation(
                QStringLiteral("详细信息"),
                QStringLiteral("/opt/岱衡账套管理器/DataBook/DataSheets/旧分公司.zth"));
            dlg.setDetailsExpanded(true);
            dlg.adjustSize();
            ok &= save(dlg, outDir + QStringLiteral("/task-dialog.png"), out);
        }

        {
            AppError err(-2147467259, QStringLiteral("dataBookCtler.OpenDataBook"),
                         QStringLiteral("不可识别的数据库格式“DataBook.ztb”。"));
            err.extendSource(QStringLiteral("DataBook"), QStringLiteral("SearchDataSheets"));
            err.extendSource(QStringLiteral("frmDataSheetsList"), QStringLiteral("LoadDataSheets"));
            err.extendSource(QStringLiteral("frmDataSheetsList"),
                             QStringLiteral("ActiveBar21_ToolClick"));
            ui::frmVBError report(err);
            ok &= save(report, outDir + QStringLiteral("/error-report.png"), out);
        }

        // The data-sheet wizard: every page of a blank data sheet, then the template warning.
        {
            ui::frmDataSheetCfg wizard;
            ui::ApplyViewUpdate(&wizard);
            wizard.setCfgType(ui::CfgKind::Blank);
            wizard.Init();
            wizard.txtSheetName()->setText(QStringLiteral("青川医疗2026"));
            wizard.txtSheetCompany()->setText(QStringLiteral("青川医疗器械有限公司"));
            wizard.txtBizLegalMan()->setText(QStringLiteral("周明"));
            wizard.txtBizTel()->setText(QStringLiteral("028-86001234"));
            wizard.txtBizAddress()->setText(QStringLiteral("成都市武侯区科华北路 88 号"));
            wizard.txtSetTole()->setText(QStringLiteral("0.05"));
            wizard.chkStoExp()->setChecked(true);
            wizard.chkImptInPrice()->setChecked(true);
            wizard.txtImptSourceDB()->setText(p +
                                              QStringLiteral("/DataBook/DataSheets/学习账套.zth"));
            wizard.txtSheetRemark()->setText(QStringLiteral("2026 年度工作账套"));
            wizard.lblCreateOk()->setText(
                wizard.lblCreateOk()->text().replace(QStringLiteral("{0}"),
                                                     QStringLiteral("青川医疗2026")) +
                wizard.txtNewDBSaveTo()->text());
            for (int page = 0; page < ui::WizardPage::Count; ++page) {
                wizard.ShowPageForPicture(page);
                ok &= save(wizard, outDir + QStringLiteral("/wizard-page%1.png").arg(page), out);
            }
            // The creation page while the import runs.
            wizard.ShowPageForPicture(ui::WizardPage::Summary);
            wizard.lblCreateStatus()->setText(QStringLiteral("正在导入商品资料（200,000 行）..."));
            wizard.prgCreate()->setRange(0, 1000);
            wizard.prgCreate()->setValue(430);
            wizard.prgCreate()->show();
            // The window is locked while it writes.
            for (auto* b : {wizard.btnNext(), wizard.btnBefore(), wizard.btnCancel()})
                b->setEnabled(false);
            ok &= save(wizard, outDir + QStringLiteral("/wizard-creating.png"), out);
            for (auto* b : {wizard.btnNext(), wizard.btnBefore(), wizard.btnCancel()})
                b->setEnabled(true);
            wizard.prgCreate()->hide();
        }
        {
            dataBookCtler ctler;
            const QString blank = ctler.DBBlankTmplFileDefaultPath();
            QFile::rename(blank, blank + QStringLiteral(".away"));
            ui::frmDataSheetCfg wizard;
            ui::ApplyViewUpdate(&wizard);
            wizard.setCfgType(ui::CfgKind::Blank);
            wizard.Init();
            ok &= save(wizard, outDir + QStringLiteral("/wizard-template-missing.png"), out);
            QFile::rename(blank + QStringLiteral(".away"), blank);
        }
    } catch (const AppError& e) {
        out << "error " << e.number() << ' ' << e.source() << ": " << e.description() << '\n';
        ok = false;
    }
    gDataBook.reset();
    gBussiness.reset();
    return ok ? 0 : 1;
}
