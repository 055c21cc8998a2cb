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
#include "records/OperationRecord.h"
#include "records/RestoreDrill.h"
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
    root->addWidget(BuildSecondCopyBox());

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
    resize(560, 600);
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
    chkDrill = new QCheckBox(QStringLiteral("每次备份后做恢复演练（恢复到临时位置并核对各表行数）"),
                             autoBox);
    chkDrill->setObjectName(QStringLiteral("chkDrill"));
    form->addRow(QString(), chkDrill);
    auto* drillDays = new QHBoxLayout;
    spnDrillDays = new QSpinBox(autoBox);
    spnDrillDays->setObjectName(QStringLiteral("spnDrillDays"));
    spnDrillDays->setRange(1, 365);
    drillDays->addWidget(spnDrillDays);
    drillDays->addWidget(new QLabel(
        QStringLiteral("天内没有通过恢复演练的备份时，在列表中标为“备份未验证”"), autoBox));
    drillDays->addStretch();
    form->addRow(QStringLiteral("演练期限："), drillDays);
    lblState = new QLabel(autoBox);
    lblState->setWordWrap(true);
    form->addRow(QStringLiteral("状态："), lblState);
    lblLastRun = new QLabel(autoBox);
    lblLastRun->setWordWrap(true);
    form->addRow(QStringLiteral("上次运行："), lblLastRun);
    return autoBox;
}

QGroupBox* frmOptions::BuildSecondCopyBox() {
    auto* box = new QGroupBox(QStringLiteral("第二备份位置（异地备份）"), this);
    auto* form = new QFormLayout(box);
    auto* folderRow = new QHBoxLayout;
    txtSecondFolder = new QLineEdit(box);
    txtSecondFolder->setObjectName(QStringLiteral("txtSecondFolder"));
    txtSecondFolder->setPlaceholderText(QStringLiteral("留空则不复制"));
    btnSecondBrowse = new QPushButton(QStringLiteral("浏览..."), box);
    btnSecondBrowse->setObjectName(QStringLiteral("btnSecondBrowse"));
    folderRow->addWidget(txtSecondFolder, 1);
    folderRow->addWidget(btnSecondBrowse);
    form->addRow(QStringLiteral("文件夹："), folderRow);
    auto* keep = new QHBoxLayout;
    spnSecondKeep = new QSpinBox(box);
    spnSecondKeep->setObjectName(QStringLiteral("spnSecondKeep"));
    spnSecondKeep->setRange(1, 999);
    keep->addWidget(spnSecondKeep);
    keep->addWidget(new QLabel(QStringLiteral("份（每个账套，更早的副本会被删除）"), box));
    keep->addStretch();
    form->addRow(QStringLiteral("保留："), keep);
    chkSecondEncrypt = new QCheckBox(QStringLiteral("用口令加密副本"), box);
    chkSecondEncrypt->setObjectName(QStringLiteral("chkSecondEncrypt"));
    form->addRow(QString(), chkSecondEncrypt);
    auto* passRow = new QHBoxLayout;
    txtPassphraseFile = new QLineEdit(box);
    txtPassphraseFile->setObjectName(QStringLiteral("txtPassphraseFile"));
    txtPassphraseFile->setPlaceholderText(QStringLiteral("口令在此文件的第一行，本程序不保存口令"));
    btnPassphraseBrowse = new QPushButton(QStringLiteral("浏览..."), box);
    btnPassphraseBrowse->setObjectName(QStringLiteral("btnPassphraseBrowse"));
    passRow->addWidget(txtPassphraseFile, 1);
    passRow->addWidget(btnPassphraseBrowse);
    form->addRow(QStringLiteral("口令文件："), passRow);
    connect(btnSecondBrowse, &QPushButton::clicked, this, [this] {
        const QString dir = host().chooseFolder(QStringLiteral("选择第二备份位置"),
                                                txtSecondFolder->text().trimmed());
        if (!dir.trimmed().isEmpty()) txtSecondFolder->setText(dir.trimmed());
    });
    connect(btnPassphraseBrowse, &QPushButton::clicked, this, [this] {
        const QString file =
            host().chooseOpenFile(QStringLiteral("选择口令文件"), QStringLiteral("所有文件 (*)|*"),
                                  txtPassphraseFile->text().trimmed());
        if (!file.trimmed().isEmpty()) txtPassphraseFile->setText(file.trimmed());
    });
    connect(chkSecondEncrypt, &QCheckBox::toggled, this, [this] { UpdateEnabled(); });
    connect(txtSecondFolder, &QLineEdit::textChanged, this, [this] { UpdateEnabled(); });
    return box;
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
    const SecondCopyConfig second = SecondCopyConfig::Load();
    txtSecondFolder->setText(second.folder);
    spnSecondKeep->setValue(second.keep);
    chkSecondEncrypt->setChecked(second.encrypt);
    txtPassphraseFile->setText(second.passphraseFile);
    chkDrill->setChecked(c.drill);
    spnDrillDays->setValue(records::DrillMaxAgeDays());
    UpdateEnabled();
}

void frmOptions::UpdateEnabled() {
    const bool on = !rdOff->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{tmeAt, rdAllSheets, rdChosenSheets, spnKeep,
                                                      chkVerify, chkDrill})
        w->setEnabled(on);
    cmbWeekDay->setEnabled(rdWeekly->isChecked());
    lstSheets->setEnabled(on && rdChosenSheets->isChecked());
    const bool second = !txtSecondFolder->text().trimmed().isEmpty();
    spnSecondKeep->setEnabled(second);
    chkSecondEncrypt->setEnabled(second);
    txtPassphraseFile->setEnabled(second && chkSecondEncrypt->isChecked());
    btnPassphraseBrowse->setEnabled(second && chkSecondEncrypt->isChecked());
}

SecondCopyConfig frmOptions::SecondConfig() const {
    SecondCopyConfig c;
    c.folder = txtSecondFolder->text().trimmed();
    c.keep = spnSecondKeep->value();
    c.encrypt = chkSecondEncrypt->isChecked();
    c.passphraseFile = txtPassphraseFile->text().trimmed();
    return c;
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
    c.drill = chkDrill->isChecked();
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
        const SecondCopyConfig second = SecondConfig();
        if (const QString why = second.Validate(); !why.isEmpty()) {
            MsgBox(why, MsgIcon::Exclamation, MsgButtons::Ok, QStringLiteral("系统提示"));
            return;
        }
        // Recorded in the operation log as the command line's schedule changes are.
        records::OperationRecord rec(records::OperationSource::Window, QStringLiteral("更改选项"));
        BackupScheduler scheduler(SchedulerEnvironment::FromSettings());
        QString error;
        bool applied = false;
        {
            BusyCursor busy;
            applied = scheduler.Apply(c, error);
        }
        if (!applied) {
            rec.finish(false, error);
            MsgBox((c.frequency == Frequency::Off ? QStringLiteral("无法停用自动备份。")
                                                  : QStringLiteral("无法启用自动备份。")) +
                       QStringLiteral("\r\n\r\n") + error,
                   MsgIcon::Critical, MsgButtons::Ok, QStringLiteral("系统警告"));
            RefreshState();
            return;
        }
        c.Save();
        second.Save();
        records::SetDrillMaxAgeDays(spnDrillDays->value());
        rec.finish(true);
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
