#include "ui/list/DataSheetListModel.h"

#include <QColor>

#include "ui/list/ListIcons.h"

namespace ds::ui {

QString ListDateText(const QDateTime& d) {
    return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString();
}

std::vector<ListColumn> StandardListColumns() {
    using E = DataSheetListEntry;
    auto when = [](QDateTime E::*member) {
        return [member](const E& e) -> QVariant {
            const QDateTime& d = e.*member;
            return d.isValid() ? d.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
        };
    };
    const QString date = QStringLiteral("2026-12-31 23:59:59");
    return {
        {QStringLiteral("账套代号"), 0.07, [](const E& e) { return e.code; }, {}},
        {QStringLiteral("账套名称"), 0.15, [](const E& e) { return e.name; }, {}},
        {QStringLiteral("状态"),
         0.07,
         [](const E& e) { return e.status.text; },
         {},
         QStringLiteral("文件丢失")},
        {QStringLiteral("大小"), 0.08, [](const E& e) { return e.sizeText; },
         [](const E& e) -> QVariant { return e.sizeBytes; }, QStringLiteral("9,999.99 MB")},
        {QStringLiteral("修改日期"), 0.13, [](const E& e) { return ListDateText(e.modified); },
         when(&E::modified), date},
        {QStringLiteral("最近备份"), 0.13, [](const E& e) { return ListDateText(e.lastBackup); },
         when(&E::lastBackup), date},
        {QStringLiteral("创建日期"), 0.13, [](const E& e) { return ListDateText(e.created); },
         when(&E::created), date},
        {QStringLiteral("存储路径"), 0.16, [](const E& e) { return e.path; }, {}},
        {QStringLiteral("账套标识"), 0.08, [](const E& e) { return e.guid; }, {}},
    };
}

DataSheetListModel::DataSheetListModel(std::vector<ListColumn> columns, QObject* parent)
    : QAbstractTableModel(parent), m_columns(std::move(columns)) {}

void DataSheetListModel::setEntries(std::vector<DataSheetListEntry> entries) {
    beginResetModel();
    m_entries = std::move(entries);
    m_rowByGuid.clear();
    m_rowByGuid.reserve(static_cast<qsizetype>(m_entries.size()));
    for (int i = 0; i < static_cast<int>(m_entries.size()); ++i)
        m_rowByGuid.insert(m_entries[static_cast<size_t>(i)].guid.toUpper(), i);
    endResetModel();
}

int DataSheetListModel::rowOf(const QString& guid) const {
    return m_rowByGuid.value(guid.trimmed().toUpper(), -1);
}

const DataSheetListEntry* DataSheetListModel::entry(int row) const {
    if (row < 0 || row >= static_cast<int>(m_entries.size())) return nullptr;
    return &m_entries[static_cast<size_t>(row)];
}

void DataSheetListModel::setStatus(int row, const EntryStatus& status) {
    if (!entry(row)) return;
    m_entries[static_cast<size_t>(row)].status = status;
    Q_EMIT dataChanged(index(row, 0), index(row, columnCount() - 1));
}

void DataSheetListModel::setEntry(int row, DataSheetListEntry e) {
    if (!entry(row)) return;
    m_entries[static_cast<size_t>(row)] = std::move(e);
    Q_EMIT dataChanged(index(row, 0), index(row, columnCount() - 1));
}

int DataSheetListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_entries.size());
}

int DataSheetListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

QVariant DataSheetListModel::data(const QModelIndex& index, int role) const {
    const DataSheetListEntry* e = entry(index.row());
    if (!e || index.column() < 0 || index.column() >= columnCount()) return {};
    const ListColumn& col = m_columns[static_cast<size_t>(index.column())];
    switch (role) {
        case Qt::DisplayRole:
            return col.text(*e);
        case Qt::ToolTipRole: {
            const QString t = col.text(*e);
            return t.isEmpty() ? QVariant() : QVariant(t);
        }
        case Qt::DecorationRole:
            if (index.column() == 0) return ListIconImage(e->status.iconId);
            return {};
        case Qt::ForegroundRole:
            // Hidden and recycled sheets read quieter than the working ones.
            if (e->hidden || e->status.iconId == 3) return QColor(0x80, 0x80, 0x80);
            return {};
        case KeyRole:
            return e->guid;
        case IconIdRole:
            return e->status.iconId;
        case SortRole:
            return col.sortKey ? col.sortKey(*e) : QVariant(col.text(*e));
        default:
            return {};
    }
}

QVariant DataSheetListModel::headerData(int section, Qt::Orientation o, int role) const {
    if (o != Qt::Horizontal || role != Qt::DisplayRole) return {};
    if (section < 0 || section >= columnCount()) return {};
    return m_columns[static_cast<size_t>(section)].header;
}

void DataSheetListFilter::setSearchText(const QString& text) {
    const QStringList words = text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words == m_words) return;
    m_words = words;
    invalidateRowsFilter();
}

bool DataSheetListFilter::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
    if (m_words.isEmpty()) return true;
    const auto* model = static_cast<const DataSheetListModel*>(sourceModel());
    const DataSheetListEntry* e = model ? model->entry(sourceRow) : nullptr;
    if (!e) return false;
    for (const QString& w : m_words) {
        if (!e->name.contains(w, Qt::CaseInsensitive) &&
            !e->code.contains(w, Qt::CaseInsensitive) &&
            !e->company.contains(w, Qt::CaseInsensitive) &&
            !e->path.contains(w, Qt::CaseInsensitive))
            return false;
    }
    return true;
}

}  // namespace ds::ui
