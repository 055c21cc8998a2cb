// The list window's entries: loading the data book into the list, the search box, the automatic
// reload when the data book changes on disk, and the window's remembered geometry and columns.
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QFontMetrics>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QLocale>
#include <QThread>
#include <QTimer>
#include <QTreeView>
#include <algorithm>

#include "app/AppState.h"
#include "app/modGlobal.h"
#include "databook/DataBook.h"
#include "databook/store/SheetStore.h"
#include "platform/Clock.h"
#include "platform/Settings.h"
#include "platform/db/ServerAddress.h"
#include "records/RestoreDrill.h"
#include "ui/list/DataSheetListModel.h"
#include "ui/list/ListColumnWidths.h"
#include "ui/list/ListIcons.h"
#include "ui/list/ListStatus.h"
#include "ui/list/frmDataSheetsList.h"

namespace ds::ui {
namespace {

const QString kOptionsSection = QStringLiteral("DataSheetOptions");
const QString kSelKey = QStringLiteral("SelDataSheet");
const QString kWindowSection = QStringLiteral("ListWindow");
const QString kGeometryKey = QStringLiteral("Geometry");
const QString kColumnsKey = QStringLiteral("ColumnWidths");

// A change on disk is followed by a reload once the writes have settled.
constexpr int ReloadDelayMs = 300;
// The sheets' storage is looked at again this often: a server that stops or comes back shows
// without F5.
constexpr int ProbeIntervalMs = 5000;
// A round that had to wait for a server that does not answer (the window stands still meanwhile)
// is followed by longer pauses, up to this.
constexpr int SlowProbeIntervalMs = 60000;
constexpr int SlowProbeMs = 1000;

// "#,##0.00 MB", as the data-sheet record formats its size.
QString sizeText(qint64 bytes, const QLocale& en) {
    return en.toString(static_cast<double>(bytes) / 1024.0 / 1024.0, 'f', 2) +
           QStringLiteral(" MB");
}

}  // namespace

// ---------------------------------------------------------------- loading

void frmDataSheetsList::LoadDataSheets(const QString& key, bool showHidden) {
    try {
        BusyCursor busy;
        m_linkChecks.clear();
        QString selKey = key.trimmed();
        if (selKey.isEmpty()) selKey = Settings::get(kOptionsSection, kSelKey);

        QAction* recycler = tool(ListTool::IncludeRecycel);
        const bool includeRecycler = recycler && recycler->isChecked();
        // One model reset for the whole list; the view lays it out once.
        m_model->setEntries(BuildEntries(includeRecycler, showHidden));
        m_showHidden = showHidden;
        ++m_loadCount;
        FitColumns();
        SelectKey(selKey);
        ShowSearchResultNote();
        ShowClientLinkStatusLine();
    }
    DS_RETHROW("frmDataSheetsList", "LoadDataSheets")
}

std::vector<DataSheetListEntry> frmDataSheetsList::BuildEntries(bool includeRecycler,
                                                                bool showHidden) {
    std::vector<DataSheetListEntry> entries;
    // Backed up, but no backup of the last days passed a restore drill.
    m_backupUnverified.clear();
    const QDateTime now = Clock::now();
    // Files are looked at here, one stat each; server sheets show what the last look found, and
    // the list is painted before their servers are asked (off the window's thread). The data
    // book is read once: the sheets with their companies and backup times.
    QStringList servers;
    gDataBook->SearchDataSheetsForList(
        includeRecycler, showHidden,
        [&](const DataBook::SheetPtr& sheet, const DataBook::ListExtras& x) {
            if (x.lastBackup.isValid() && records::DrillOverdue(x.lastDrilled, now))
                m_backupUnverified.insert(sheet->DataSheetGUID().toUpper());
            const QString location = sheet->TruePath();
            if (!SheetStore::isServer(location)) {
                entries.push_back(
                    EntryOf(*sheet, SheetFileState::of(location), x.company, x.lastBackup));
                return;
            }
            servers << location;
            if (const auto it = m_serverLooks.constFind(location); it != m_serverLooks.cend()) {
                entries.push_back(EntryOf(*sheet, *it, x.company, x.lastBackup));
                return;
            }
            SheetFileState unknown;
            unknown.exists = true;
            DataSheetListEntry e = EntryOf(*sheet, unknown, x.company, x.lastBackup);
            if (!sheet->IsRecycler() && !IsClientInstallation())
                e.status = {ListIcon::ServerSheet, ListStatusText::Looking};
            e.sizeText.clear();
            entries.push_back(std::move(e));
        });
    if (!servers.isEmpty()) LookInBackground(servers);
    return entries;
}

DataSheetListEntry frmDataSheetsList::EntryOf(const DataSheet& sheet, const SheetFileState& file,
                                              const QString& company, const QDateTime& lastBackup) {
    static const QLocale en(QLocale::English, QLocale::UnitedStates);
    DataSheetListEntry e;
    e.guid = sheet.DataSheetGUID();
    e.code = sheet.Code();
    e.name = sheet.Name();
    e.company = company;
    e.path = db::ServerAddress::readable(sheet.TruePath());
    e.sizeBytes = file.bytes;
    e.sizeText = sizeText(e.sizeBytes, en);
    e.modified = file.lastModified;
    e.created = sheet.DateCreated();
    e.lastBackup = lastBackup;
    e.hidden = !sheet.IsPublic();
    e.status = StatusOf(sheet, file);
    return e;
}

EntryStatus frmDataSheetsList::StatusOf(const DataSheet& sheet, const SheetFileState& file) {
    // A link is judged with its server data sheet (frmDataSheetsListClient.cpp).
    if (IsClientInstallation()) return {ClientLinkIcon(sheet), ClientLinkStatusText(sheet)};
    const QString upper = sheet.DataSheetGUID().toUpper();
    return ListEntryStatus(sheet, file, m_damaged.contains(upper),
                           m_backupUnverified.contains(upper));
}

void frmDataSheetsList::setProbeInterval(int ms) {
    m_probeIntervalMs = ms;
    if (m_probeTimer) m_probeTimer->setInterval(ms);
}

void frmDataSheetsList::ProbeSheets() {
    if (!gDataBook || !isVisible() || IsClientInstallation()) return;
    // Not under a running command or a dialog of this program: the next round looks again.
    if (QApplication::activeModalWidget() || fDataSheetCfg || QApplication::overrideCursor())
        return;
    QStringList locations;
    for (const auto& sheet : *gDataBook)
        if (!sheet->IsRecycler()) locations << sheet->TruePath();
    LookInBackground(locations);
}

void frmDataSheetsList::LookInBackground(const QStringList& locations) {
    if (m_lookRunning || locations.isEmpty()) return;
    auto looks = std::make_shared<QHash<QString, SheetFileState>>();
    QThread* thread = QThread::create([locations, looks] {
        const std::vector<SheetFileState> found = SheetStateProbe().of(locations);
        for (qsizetype i = 0; i < locations.size(); ++i)
            looks->insert(locations[i], found[static_cast<size_t>(i)]);
    });
    m_looking = thread;
    m_lookRunning = true;
    connect(thread, &QThread::finished, this, [this, looks] {
        m_lookRunning = false;
        try {
            ApplyLooks(*looks);
        } catch (const AppError& e) {
            ReportError(e, QStringLiteral("frmDataSheetsList"), QStringLiteral("ProbeSheets"));
        }
    });
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

void frmDataSheetsList::ApplyLooks(const QHash<QString, SheetFileState>& looks) {
    if (!gDataBook) return;
    for (const auto& sheet : *gDataBook) {
        const QString location = sheet->TruePath();
        const auto it = looks.constFind(location);
        if (it == looks.cend()) continue;
        if (SheetStore::isServer(location)) m_serverLooks.insert(location, *it);
        if (sheet->IsRecycler()) continue;
        const int row = m_model->rowOf(sheet->DataSheetGUID());
        const DataSheetListEntry* old = m_model->entry(row);
        if (!old) continue;
        const SheetFileState& file = *it;
        // Only what changed is redrawn; the selection, the sort and the search stay.
        const EntryStatus status = StatusOf(*sheet, file);
        if (status.iconId == old->status.iconId && status.text == old->status.text &&
            file.bytes == old->sizeBytes && file.lastModified == old->modified &&
            !old->sizeText.isEmpty())
            continue;
        m_model->setEntry(row, EntryOf(*sheet, file, old->company, old->lastBackup));
    }
}

void frmDataSheetsList::SelectKey(const QString& key) {
    QItemSelectionModel* sel = lstDataSheets->selectionModel();
    int row = key.isEmpty() ? -1 : rowOfKey(key);
    if (row < 0 && m_filter->rowCount() > 0) row = 0;
    if (row < 0) {
        sel->clearSelection();
        sel->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
        return;
    }
    const QModelIndex index = m_filter->index(row, 0);
    sel->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    lstDataSheets->scrollTo(index);
}

void frmDataSheetsList::RefreshList() {
    LoadDataSheets(selectedKey(), m_showHidden);
    ArrangeView(false);
    RefreshUndoDelTool();
}

// ---------------------------------------------------------------- rows as shown

int frmDataSheetsList::rowCount() const { return m_filter->rowCount(); }

QString frmDataSheetsList::rowKey(int row) const {
    return m_filter->index(row, 0).data(DataSheetListModel::KeyRole).toString();
}

QString frmDataSheetsList::cellText(int row, int column) const {
    return m_filter->index(row, column).data(Qt::DisplayRole).toString();
}

int frmDataSheetsList::rowOfKey(const QString& key) const {
    const int source = m_model->rowOf(key);
    if (source < 0) return -1;
    return m_filter->mapFromSource(m_model->index(source, 0)).row();
}

void frmDataSheetsList::selectRow(int row) {
    const QModelIndex index = m_filter->index(row, 0);
    if (!index.isValid()) return;
    lstDataSheets->selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void frmDataSheetsList::clearSelection() {
    lstDataSheets->selectionModel()->clearSelection();
    lstDataSheets->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
}

QString frmDataSheetsList::selectedKey() const {
    const QModelIndex current = lstDataSheets->selectionModel()->currentIndex();
    if (!current.isValid() || !lstDataSheets->selectionModel()->isRowSelected(current.row()))
        return QString();
    return current.data(DataSheetListModel::KeyRole).toString();
}

int frmDataSheetsList::itemIconId(const QString& key) const {
    const DataSheetListEntry* e = m_model->entry(m_model->rowOf(key));
    return e ? e->status.iconId : 0;
}

QString frmDataSheetsList::itemStatus(const QString& key) const {
    const DataSheetListEntry* e = m_model->entry(m_model->rowOf(key));
    return e ? e->status.text : QString();
}

// ---------------------------------------------------------------- search

void frmDataSheetsList::txtSearch_Change() {
    const QString key = selectedKey();
    m_filter->setSearchText(txtSearch->text());
    ShowSearchResultNote();
    // The selection stays when its row is still shown; otherwise the first row shown.
    SelectKey(key);
}

// ---------------------------------------------------------------- reload on change

void frmDataSheetsList::WatchDataBook() {
    if (!gDataBook) return;
    m_reloadTimer = new QTimer(this);
    m_reloadTimer->setSingleShot(true);
    m_reloadTimer->setInterval(ReloadDelayMs);
    connect(m_reloadTimer, &QTimer::timeout, this, [this] { DataBookChanged(); });
    m_probeTimer = new QTimer(this);
    m_probeIntervalMs = ProbeIntervalMs;
    m_probeTimer->setInterval(m_probeIntervalMs);
    connect(m_probeTimer, &QTimer::timeout, this, [this] {
        QElapsedTimer took;
        took.start();
        try {
            ProbeSheets();
        } catch (const AppError& e) {
            ReportError(e, QStringLiteral("frmDataSheetsList"), QStringLiteral("ProbeSheets"));
        }
        m_probeTimer->setInterval(
            took.elapsed() > SlowProbeMs
                ? std::min(std::max(m_probeTimer->interval(), m_probeIntervalMs) * 2,
                           SlowProbeIntervalMs)
                : m_probeIntervalMs);
    });
    m_probeTimer->start();
    m_watcher = new QFileSystemWatcher(this);
    // The folder too: a file replaced by rename is a new file that the old watch does not see.
    m_watcher->addPath(gDataBook->Path());
    if (QFileInfo(gDataBook->FullPath()).isFile()) m_watcher->addPath(gDataBook->FullPath());
    auto changed = [this] { m_reloadTimer->start(); };
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, changed);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, changed);
}

void frmDataSheetsList::DataBookChanged() {
    if (!gDataBook || !isVisible()) return;
    // A dialog of this program is open or a command is still running: reload when it is over.
    if (QApplication::activeModalWidget() || fDataSheetCfg || QApplication::overrideCursor()) {
        m_reloadTimer->start();
        return;
    }
    if (QFileInfo(gDataBook->FullPath()).isFile() &&
        !m_watcher->files().contains(gDataBook->FullPath()))
        m_watcher->addPath(gDataBook->FullPath());
    try {
        RefreshList();
    } catch (const AppError& e) {
        ReportError(e, QStringLiteral("frmDataSheetsList"), QStringLiteral("DataBookChanged"));
    }
}

// ---------------------------------------------------------------- geometry and columns

void frmDataSheetsList::FitColumns() {
    if (!m_columnsFollowWindow || !m_model) return;
    const int width = lstDataSheets->viewport()->width();
    if (width <= 0) return;
    // Each column gets the room of its widest text while they fit; in a narrow window the
    // identifier, the path and the dates give way before the code, the name and the status.
    const auto needs =
        MeasureListColumns(*m_model, QFontMetrics(lstDataSheets->font()),
                           QFontMetrics(lstDataSheets->header()->font()), AllListStatusTexts());
    const std::vector<int> widths = ShareColumnWidths(needs, width);
    m_fittingColumns = true;
    for (int i = 0; i < static_cast<int>(widths.size()); ++i)
        lstDataSheets->setColumnWidth(i, widths[static_cast<size_t>(i)]);
    m_fittingColumns = false;
}

void frmDataSheetsList::RestoreGeometry() {
    const QByteArray geometry =
        QByteArray::fromBase64(Settings::get(kWindowSection, kGeometryKey).toLatin1());
    if (!geometry.isEmpty()) restoreGeometry(geometry);
    FollowScreen();
    LayoutControls();
    // "header=width|header=width": a column set that changed keeps the widths it still has.
    const QString stored = Settings::get(kWindowSection, kColumnsKey);
    if (stored.isEmpty()) {
        FitColumns();
        return;
    }
    QHash<QString, int> widths;
    for (const QString& pair : stored.split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
        const int eq = pair.lastIndexOf(QLatin1Char('='));
        bool ok = false;
        const int w = eq > 0 ? pair.mid(eq + 1).toInt(&ok) : 0;
        if (ok && w > 0) widths.insert(pair.left(eq), w);
    }
    m_fittingColumns = true;
    const auto& columns = m_model->columns();
    for (int i = 0; i < static_cast<int>(columns.size()); ++i)
        if (widths.contains(columns[static_cast<size_t>(i)].header))
            lstDataSheets->setColumnWidth(i, widths.value(columns[static_cast<size_t>(i)].header));
    m_fittingColumns = false;
    m_columnsFollowWindow = false;
}

void frmDataSheetsList::SaveGeometry() {
    Settings::set(kWindowSection, kGeometryKey, QString::fromLatin1(saveGeometry().toBase64()));
    if (m_columnsFollowWindow) {
        Settings::remove(kWindowSection, kColumnsKey);
        return;
    }
    QStringList pairs;
    const auto& columns = m_model->columns();
    for (int i = 0; i < static_cast<int>(columns.size()); ++i)
        pairs << columns[static_cast<size_t>(i)].header + QLatin1Char('=') +
                     QString::number(lstDataSheets->columnWidth(i));
    Settings::set(kWindowSection, kColumnsKey, pairs.join(QLatin1Char('|')));
}

}  // namespace ds::ui
