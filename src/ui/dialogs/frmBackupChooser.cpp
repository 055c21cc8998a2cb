#include "ui/dialogs/frmBackupChooser.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "databook/dataBookCtler.h"
#include "dbtools/BackupHistory.h"
#include "dbtools/BackupLog.h"
#include "dbtools/BackupReader.h"
#include "dbtools/BackupRetention.h"
#include "dbtools/DBTool.h"
#include "ui/host/Help.h"
#include "ui/host/ModalSeam.h"

namespace ds::ui {
namespace {

constexpr int PathRole = Qt::UserRole;
const QString kNamePrefix = QStringLiteral("岱衡软件数据备份文件_");

QString kindOf(const QString& path) {
    switch (BackupReader::kindOf(path)) {
        case BackupReader::Kind::Dump:
            return QStringLiteral("服务器账套备份");
        case BackupReader::Kind::Archive:
            return QStringLiteral("压缩备份");
        default:
            return QStringLiteral("账套副本");
    }
}

QString sizeText(qint64 bytes) {
    return QLocale(QLocale::English).toString(bytes / 1048576.0, 'f', 2) + QStringLiteral(" MB");
}

QString verifiedText(const std::optional<bool>& v) {
    if (!v) return QStringLiteral("未校验");
    return *v ? QStringLiteral("正常") : QStringLiteral("损坏");
}

void addFolder(QStringList& folders, const QString& folder) {
    if (folder.trimmed().isEmpty()) return;
    const QString dir = QDir::cleanPath(QFileInfo(folder.trimmed()).absoluteFilePath());
    if (QFileInfo(dir).isDir() && !folders.contains(dir)) folders << dir;
}

}  // namespace

QString BackupTimeText(const QDateTime& time) {
    return time.isValid() ? time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString();
}

std::vector<KnownBackup> FindKnownBackups(const std::vector<std::pair<QString, QString>>& sheets) {
    std::vector<KnownBackup> out;
    QSet<QString> seen;
    QHash<QString, QString> nameByGuid;
    QStringList folders;
    addFolder(folders, DBTool::BackupDefaultPath());
    for (const auto& [guid, name] : sheets) {
        nameByGuid.insert(guid.trimmed().toUpper(), name);
        for (const BackupLogEntry& e : BackupLog::ForSheet(guid)) {
            const QFileInfo fi(e.path);
            if (!fi.isFile() || seen.contains(fi.absoluteFilePath())) continue;
            seen.insert(fi.absoluteFilePath());
            addFolder(folders, fi.absolutePath());
            out.push_back({fi.absoluteFilePath(), name, e.time, fi.size(),
                           kindOf(fi.absoluteFilePath()), e.verified});
        }
    }
    // Backup files that were copied in by hand or made before the record existed.
    const QString ext = dataBookCtler::BackupDataSheetFileExt();
    for (const QString& folder : folders) {
        for (const QFileInfo& fi : QDir(folder).entryInfoList(
                 {kNamePrefix + QLatin1Char('*') + ext}, QDir::Files | QDir::NoSymLinks)) {
            if (seen.contains(fi.absoluteFilePath())) continue;
            seen.insert(fi.absoluteFilePath());
            const QString guid = BackupHistory::OwnGuid(fi.absoluteFilePath());
            QDateTime when = StampedBackupTime(fi.fileName());
            if (!when.isValid()) when = fi.lastModified();
            out.push_back({fi.absoluteFilePath(), nameByGuid.value(guid.toUpper()), when, fi.size(),
                           kindOf(fi.absoluteFilePath()), std::nullopt});
        }
    }
    std::stable_sort(out.begin(), out.end(), [](const KnownBackup& a, const KnownBackup& b) {
        if (a.time != b.time) return a.time > b.time;
        return a.path > b.path;
    });
    return out;
}

frmBackupChooser::frmBackupChooser(std::vector<KnownBackup> backups, Browse browse, QWidget* owner)
    : QDialog(owner), m_backups(std::move(backups)), m_browse(std::move(browse)) {
    setObjectName(QStringLiteral("frmBackupChooser"));
    BuildControls();
    FillList();
    FitToContent();
}

void frmBackupChooser::BuildControls() {
    setWindowTitle(QStringLiteral("备份恢复 - 选择备份"));
    auto* root = new QVBoxLayout(this);
    lblHint = new QLabel(
        QStringLiteral("选择要恢复的备份，恢复为一个新账套。其他位置的备份文件请点击“浏览...”。"),
        this);
    lblHint->setObjectName(QStringLiteral("lblHint"));
    lblHint->setWordWrap(true);
    root->addWidget(lblHint);
    lstBackups = new QTreeWidget(this);
    lstBackups->setObjectName(QStringLiteral("lstBackups"));
    lstBackups->setRootIsDecorated(false);
    lstBackups->setUniformRowHeights(true);
    lstBackups->setSelectionMode(QAbstractItemView::SingleSelection);
    lstBackups->setTextElideMode(Qt::ElideMiddle);
    lstBackups->setHeaderLabels({QStringLiteral("账套"), QStringLiteral("备份时间"),
                                 QStringLiteral("大小"), QStringLiteral("类型"),
                                 QStringLiteral("校验"), QStringLiteral("备份文件")});
    root->addWidget(lstBackups, 1);

    auto* buttons = new QHBoxLayout;
    btnBrowse = new QPushButton(QStringLiteral("浏览..."), this);
    btnBrowse->setObjectName(QStringLiteral("btnBrowse"));
    btnRestore = new QPushButton(QStringLiteral("恢复"), this);
    btnRestore->setObjectName(QStringLiteral("btnRestore"));
    btnRestore->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnBrowse);
    buttons->addStretch();
    btnHelp = new QPushButton(QStringLiteral("帮助"), this);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    buttons->addWidget(btnHelp);
    buttons->addWidget(btnRestore);
    buttons->addWidget(btnCancel);
    root->addLayout(buttons);

    connect(btnRestore, &QPushButton::clicked, this, [this] { btnRestore_Click(); });
    connect(btnBrowse, &QPushButton::clicked, this, [this] { btnBrowse_Click(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnHelp, &QPushButton::clicked, this, [this] { ShowHelpTopic(this, HelpTopicBackup); });
    connect(lstBackups, &QTreeWidget::itemDoubleClicked, this, [this] { btnRestore_Click(); });
    connect(lstBackups, &QTreeWidget::currentItemChanged, this,
            [this] { btnRestore->setEnabled(lstBackups->currentItem() != nullptr); });
}

void frmBackupChooser::FillList() {
    for (const KnownBackup& b : m_backups) {
        auto* item = new QTreeWidgetItem(
            lstBackups,
            {b.sheetName.isEmpty() ? QStringLiteral("（不在列表中的账套）") : b.sheetName,
             BackupTimeText(b.time), sizeText(b.size), b.kind, verifiedText(b.verified),
             QFileInfo(b.path).fileName()});
        item->setData(0, PathRole, b.path);
        for (int c = 0; c < item->columnCount(); ++c) item->setToolTip(c, b.path);
        item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    }
    if (lstBackups->topLevelItemCount() > 0)
        lstBackups->setCurrentItem(lstBackups->topLevelItem(0));
    btnRestore->setEnabled(lstBackups->currentItem() != nullptr);
}

// As wide as the rows need, up to the screen; the file name gives way first (it elides in the
// middle, its full path shows on hovering).
void frmBackupChooser::FitToContent() {
    QHeaderView* header = lstBackups->header();
    int columns = 0;
    for (int c = 0; c < lstBackups->columnCount(); ++c) {
        lstBackups->resizeColumnToContents(c);
        header->resizeSection(c, header->sectionSize(c) + 12);
        columns += header->sectionSize(c);
    }
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    const QRect room = s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
    const int chrome = 2 * layout()->contentsMargins().left() + 2 * lstBackups->frameWidth() + 24;
    const int rows = std::clamp(lstBackups->topLevelItemCount(), 4, 12);
    const int rowHeight = lstBackups->sizeHintForRow(0) > 0 ? lstBackups->sizeHintForRow(0) : 22;
    const int wanted = std::max(480, columns + chrome);
    const int height = sizeHint().height() - lstBackups->sizeHint().height() +
                       header->sizeHint().height() + rows * rowHeight + 8;
    const int w = std::min(wanted, room.width() - 24);
    // Too narrow for every column: the file name elides rather than the list scrolling sideways.
    const int last = lstBackups->columnCount() - 1;
    if (const int over = columns + chrome - w; over > 0)
        header->resizeSection(last, std::max(80, header->sectionSize(last) - over));
    const int h = std::min(std::max(height, 260), room.height() - 48);
    setMinimumSize(std::min(360, w), std::min(220, h));
    resize(w, h);
}

void frmBackupChooser::btnRestore_Click() {
    const QTreeWidgetItem* item = lstBackups->currentItem();
    if (!item) return;
    m_chosen = item->data(0, PathRole).toString();
    accept();
}

void frmBackupChooser::btnBrowse_Click() {
    if (!m_browse) return;
    const QTreeWidgetItem* item = lstBackups->currentItem();
    const QString file =
        m_browse(item ? QFileInfo(item->data(0, PathRole).toString()).absolutePath() : QString());
    if (file.trimmed().isEmpty()) return;  // the file dialog was cancelled: choose again here
    m_chosen = file;
    accept();
}

QString ChooseBackupToRestore(QWidget* owner,
                              const std::vector<std::pair<QString, QString>>& sheets,
                              const frmBackupChooser::Browse& browse) {
    std::vector<KnownBackup> known = FindKnownBackups(sheets);
    if (known.empty()) return browse ? browse(QString()) : QString();
    frmBackupChooser chooser(std::move(known), browse, owner);
    if (execModal(chooser) != QDialog::Accepted) return QString();
    return chooser.ChosenPath();
}

}  // namespace ds::ui
