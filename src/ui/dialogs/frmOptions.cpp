#include "ui/dialogs/frmOptions.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "app/modGlobal.h"
#include "databook/DataBook.h"
#include "dbtools/DBTool.h"
#include "platform/UserHost.h"
#include "ui/host/ModalSeam.h"
#include "ui/host/UIViewUtily.h"

namespace ds::ui {
namespace {

const QString kWindow = QStringLiteral("frmOptions");
constexpr int GuidRole = Qt::UserRole;

using Frequency = BackupScheduleConfig::Frequency;

QString stamp(const QDateTime& t) { return t.toString(QStringLiteral("yyyy-MM-dd HH:mm")); }

}  // namespace

frmOptions::frmOptions(bool showHidden, QWidget* owner) : QDialog(owner) {
    setObjectName(kWindow);
    BuildControls();
    LoadSheets(showHidden);
    Fill(BackupScheduleConfig::Load());
    RefreshState();
}

frmOptions::~frmOptions() = default;

void frmOptions::BuildControls() {
    setWindowTitle(QStringLiteral("选项"));
    auto* root = new QVBoxLayout(this);

    auto* folderBox = new QGroupBox(QStringLiteral("备份"), this);
    auto* folderRow = new QHBoxLayout(folderBox);
    folderRow->addWidget(new QLabel(QStringLiteral("默认备份文件夹："), folderBox));
    txtBackupFolder = new QLineEdit(folderBox);
    txtBackupFolder->setObjectName(QStringLiteral("txtBackupFolder"));
    folderRow->addWidget(txtBackupFolder, 1);
    btnBrowse = new QPushButton(QStringLiteral("浏览..."), folderBox);
    btnBrowse->setObjectName(QStringLiteral("btnBrowse"));
    folderRow->addWidget(btnBrowse);
    root->addWidget(folderBox);

    root->addWidget(BuildScheduleBox());

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnOk = new QPushButton(QStringLiteral("确定"), this);
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    root->addLayout(buttons);

    const char* const names[] = {"rdOff",   "rdDaily",     "rdWeekly",       "cmbWeekDay",
                                 "tmeAt",   "rdAllSheets", "rdChosenSheets", "lstSheets",
                                 "spnKeep", "chkVerify",   "lblState",       "lblLastRun",
                                 "btnOk",   "btnCancel"};
    QWidget* widgets[] = {rdOff,       rdDaily,        rdWeekly,  cmbWeekDay, tmeAt,
                          rdAllSheets, rdChosenSheets, lstSheets, spnKeep,    chkVerify,
                          lblState,    lblLastRun,     btnOk,     btnCancel};
    for (size_t i = 0; i < std::size(widgets); ++i)
        widgets[i]->setObjectName(QString::fromLatin1(names[i]));

    connect(btnOk, &QPushButton::clicked, this, [this] { btnOk_Click(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnBrowse, &QPushButton::clicked, this, [this] { btnBrowse_Click(); });
    for (QRadioButton* r : {rdOff, rdDaily, rdWeekly, rdAllSheets, rdChosenSheets})
        connect(r, &QRadioButton::toggled, this, [this] { UpdateEnabled(); });
    resize(560, 480);
}

QGroupBox* frmOptions::BuildScheduleBox() {
    auto* autoBox = new QGroupBox(QStringLiteral("自动备份"), this);
    auto* form = new QFormLayout(autoBox);
    auto* when = new QHBoxLayout;
    rdOff = new QRadioButton(QStringLiteral("关闭"), autoBox);
    rdDaily = new QRadioButton(QStringLiteral("每天"), autoBox);
    rdWeekly = new QRadioButton(QStringLiteral("每周"), autoBox);
    cmbWeekDay = new QComboBox(autoBox);
    for (int day = 1; day <= 7; ++day) cmbWeekDay->addItem(WeekDayName(day));
    tmeAt = new QTimeEdit(autoBox);
    tmeAt->setDisplayFormat(QStringLiteral("HH:mm"));
    for (QWidget* w : std::initializer_list<QWidget*>{rdOff, rdDaily, rdWeekly, cmbWeekDay})
        when->addWidget(w);
    when->addWidget(new QLabel(QStringLiteral("时间"), autoBox));
    when->addWidget(tmeAt);
    when->addStretch();
    form->addRow(QStringLiteral("计划："), when);

    auto* which = new QHBoxLayout;
    rdAllSheets = new QRadioButton(QStringLiteral("全部账套"), autoBox);
    rdChosenSheets = new QRadioButton(QStringLiteral("选定的账套"), autoBox);
    which->addWidget(rdAllSheets);
    which->addWidget(rdChosenSheets);
    // Two independent choices in one box: each its own group.
    auto* whenGroup = new QButtonGroup(this);
    for (QRadioButton* r : {rdOff, rdDaily, rdWeekly}) whenGroup->addButton(r);
    auto* whichGroup = new QButtonGroup(this);
    for (QRadioButton* r : {rdAllSheets, rdChosenSheets}) whichGroup->addButton(r);
    which->addStretch();
    form->addRow(QStringLiteral("备份的账套："), which);
    lstSheets = new QListWidget(autoBox);
    lstSheets->setMaximumHeight(110);
    form->addRow(QString(), lstSheets);

    auto* keep = new QHBoxLayout;
    spnKeep = new QSpinBox(autoBox);
    spnKeep->setRange(1, 999);
    keep->addWidget(spnKeep);
    keep->addWidget(new QLabel(QStringLiteral("份（更早的自动备份会被删除）"), autoBox));
    keep->addStretch();
    form->addRow(QStringLiteral("每个账套保留："), keep);
    chkVerify = new QCheckBox(QStringLiteral("每次备份后校验"), autoBox);
    form->addRow(QString(), chkVerify);
    lblState = new QLabel(autoBox);
    lblState->setWordWrap(true);
    form->addRow(QStringLiteral("状态："), lblState);
    lblLastRun = new QLabel(autoBox);
    lblLastRun->setWordWrap(true);
    form->addRow(QStringLiteral("上次运行："), lblLastRun);
    return autoBox;
}

void frmOptions::LoadSheets(bool showHidden) {
    // A registry of its own: the list window's collection stays as it is.
    DataBook book;
    book.SearchDataSheets(false, showHidden);
    for (const auto& s : book) {
        auto* item = new QListWidgetItem(s->Code() + QStringLiteral("  ") + s->Name(), lstSheets);
        item->setData(GuidRole, s->DataSheetGUID());
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
}

void frmOptions::Fill(const BackupScheduleConfig& c) {
    txtBackupFolder->setText(c.folder);
    rdOff->setChecked(c.frequency == Frequency::Off);
    rdDaily->setChecked(c.frequency == Frequency::Daily);
    rdWeekly->setChecked(c.frequency == Frequency::Weekly);
    cmbWeekDay->setCurrentIndex(c.weekDay - 1);
    tmeAt->setTime(c.time);
    rdAllSheets->setChecked(c.allSheets);
    rdChosenSheets->setChecked(!c.allSheets);
    QStringList unlisted = c.sheetGuids;
    for (int i = 0; i < lstSheets->count(); ++i) {
        QListWidgetItem* item = lstSheets->item(i);
        const QString guid = item->data(GuidRole).toString();
        for (const QString& g : c.sheetGuids)
            if (g.compare(guid, Qt::CaseInsensitive) == 0) {
                item->setCheckState(Qt::Checked);
                unlisted.removeAll(g);
            }
    }
    m_unlistedChosen = unlisted;
    spnKeep->setValue(c.keep);
    chkVerify->setChecked(c.verify);
    UpdateEnabled();
}

void frmOptions::UpdateEnabled() {
    const bool on = !rdOff->isChecked();
    for (QWidget* w :
         std::initializer_list<QWidget*>{tmeAt, rdAllSheets, rdChosenSheets, spnKeep, chkVerify})
        w->setEnabled(on);
    cmbWeekDay->setEnabled(rdWeekly->isChecked());
    lstSheets->setEnabled(on && rdChosenSheets->isChecked());
}

BackupScheduleConfig frmOptions::Config() const {
    BackupScheduleConfig c;
    c.frequency = rdDaily->isChecked()    ? Frequency::Daily
                  : rdWeekly->isChecked() ? Frequency::Weekly
                                          : Frequency::Off;
    c.time = tmeAt->time();
    c.weekDay = cmbWeekDay->currentIndex() + 1;
    c.allSheets = rdAllSheets->isChecked();
    c.sheetGuids = m_unlistedChosen;
    for (int i = 0; i < lstSheets->count(); ++i)
        if (lstSheets->item(i)->checkState() == Qt::Checked)
            c.sheetGuids << lstSheets->item(i)->data(GuidRole).toString();
    c.keep = spnKeep->value();
    c.verify = chkVerify->isChecked();
    c.folder = txtBackupFolder->text().trimmed();
    return c;
}

void frmOptions::RefreshState() {
    BackupScheduler scheduler(SchedulerEnvironment::FromSettings());
    const BackupScheduler::State state = scheduler.Query();
    // In the user's words; what the system said is kept for whoever supports him.
    const QDateTime next = BackupScheduleConfig::Load().NextRun(QDateTime::currentDateTime());
    lblState->setText(state.active
                          ? QStringLiteral("自动备份已启用，下次运行：") +
                                (next.isValid() ? stamp(next) + QStringLiteral("（") +
                                                      WeekDayName(next.date().dayOfWeek()) +
                                                      QStringLiteral("）")
                                                : QStringLiteral("未定"))
                      : state.kind != BackupScheduler::Kind::None
                          ? QStringLiteral("自动备份已安排，但系统没有启用它：请重新保存一次选项")
                          : QStringLiteral("自动备份未启用"));
    lblState->setToolTip(state.detail);
    const BackupRunRecord run = BackupRunLog::last();
    if (!run.known())
        lblLastRun->setText(QStringLiteral("尚未运行"));
    else if (!run.finished.isValid())
        lblLastRun->setText(stamp(run.started) + QStringLiteral("　进行中或未完成"));
    else
        lblLastRun->setText(
            stamp(run.started) + QStringLiteral("　") +
            (run.status == 0 ? QStringLiteral("成功：") : QStringLiteral("失败：")) + run.result);
}

void frmOptions::btnBrowse_Click() {
    const QString dir =
        host().chooseFolder(QStringLiteral("选择备份文件夹"), txtBackupFolder->text().trimmed());
    if (!dir.trimmed().isEmpty()) txtBackupFolder->setText(dir.trimmed());
}

void frmOptions::btnOk_Click() {
    try {
        const BackupScheduleConfig c = Config();
        if (!c.folder.isEmpty() && !QFileInfo(c.folder).isDir()) {
            MsgBox(QStringLiteral("备份文件夹“") + c.folder + QStringLiteral("”不存在。"),
                   MsgIcon::Exclamation, MsgButtons::Ok, QStringLiteral("系统提示"));
            return;
        }
        BackupScheduler scheduler(SchedulerEnvironment::FromSettings());
        QString error;
        bool applied = false;
        {
            BusyCursor busy;
            applied = scheduler.Apply(c, error);
        }
        if (!applied) {
            MsgBox((c.frequency == Frequency::Off ? QStringLiteral("无法停用自动备份。")
                                                  : QStringLiteral("无法启用自动备份。")) +
                       QStringLiteral("\r\n\r\n") + error,
                   MsgIcon::Critical, MsgButtons::Ok, QStringLiteral("系统警告"));
            RefreshState();
            return;
        }
        c.Save();
        accept();
    } catch (const AppError& e) {
        ReportError(e, kWindow, QStringLiteral("btnOk_Click"));
    }
}

void frmOptions::ViewUpdate() {
    if (!gUIViewUtily) return;
    gUIViewUtily->SetBuutonLayout({nullptr, btnOk, btnCancel});
    gUIViewUtily->UIViewUpdate(this);
}

void ShowOptions(QWidget* owner, bool showHidden) {
    try {
        frmOptions dlg(showHidden, owner);
        ApplyViewUpdate(&dlg);
        execModal(dlg);
    } catch (const AppError& e) {
        ReportError(e, kWindow, QStringLiteral("ShowOptions"));
    }
}

}  // namespace ds::ui
