#pragma once
// What the list window shows: one entry per data sheet, computed once when the list is loaded
// (a single look at the file per sheet), a table model over the entries and a proxy that sorts
// by any column and filters by the search text. Nothing here grows faster than the list: a
// reload is one pass over the data book, a keystroke in the search box one pass over the entries.
#include <QAbstractTableModel>
#include <QDateTime>
#include <QHash>
#include <QSortFilterProxyModel>
#include <QString>
#include <functional>
#include <vector>

namespace ds {
class DataSheet;
}

namespace ds::ui {

// How a data sheet stands, for the status column and the item icon.
struct EntryStatus {
    int iconId = 1;  // a ListIcon id
    QString text;    // "正常", "已隐藏", "回收站", "文件丢失", "文件损坏", ...
};

// The dates are shown as ListDateText when a cell is drawn: only the rows in sight are formatted.
struct DataSheetListEntry {
    QString guid, code, name, company, path;
    QString sizeText;
    qint64 sizeBytes = 0;
    QDateTime modified, created, lastBackup;
    EntryStatus status;
    bool hidden = false;
};

// One column of the list: its header, its share of the list's width when nothing is remembered,
// the text of a cell and the key it sorts by. Further columns are one more entry of the table.
struct ListColumn {
    QString header;
    double widthShare;
    std::function<QString(const DataSheetListEntry&)> text;
    std::function<QVariant(const DataSheetListEntry&)> sortKey;  // empty: sort by the text
    // A column whose texts have one length (dates) is at least as wide as this sample.
    QString widestText = {};
};

class DataSheetListModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    static constexpr int KeyRole = Qt::UserRole;
    static constexpr int IconIdRole = Qt::UserRole + 1;
    static constexpr int SortRole = Qt::UserRole + 2;

    explicit DataSheetListModel(std::vector<ListColumn> columns, QObject* parent = nullptr);

    // Replaces every entry at once (one model reset).
    void setEntries(std::vector<DataSheetListEntry> entries);
    const std::vector<DataSheetListEntry>& entries() const { return m_entries; }
    // Row of the entry with that GUID (case ignored), -1 when there is none.
    int rowOf(const QString& guid) const;
    const DataSheetListEntry* entry(int row) const;
    // Changes one entry's status (icon and text) in place.
    void setStatus(int row, const EntryStatus& status);
    // Replaces one entry in place (its GUID stays), without a reset: the selection stays.
    void setEntry(int row, DataSheetListEntry entry);
    const std::vector<ListColumn>& columns() const { return m_columns; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;

  private:
    std::vector<ListColumn> m_columns;
    std::vector<DataSheetListEntry> m_entries;
    QHash<QString, int> m_rowByGuid;  // upper-case GUID
};

// Sorts by the columns' sort keys; keeps the rows whose code, name, company or path contains
// every word of the search text (case ignored).
class DataSheetListFilter : public QSortFilterProxyModel {
    Q_OBJECT
  public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    void setSearchText(const QString& text);
    QString searchText() const { return m_words.join(QLatin1Char(' ')); }

  protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

  private:
    QStringList m_words;
};

// The list's columns in order: 账套代号, 账套名称, 状态, 大小, 修改日期, 最近备份, 创建日期,
// 存储路径, 账套标识.
std::vector<ListColumn> StandardListColumns();
namespace ListColumnIndex {
constexpr int Code = 0;
constexpr int Name = 1;
constexpr int Status = 2;
constexpr int Size = 3;
constexpr int Modified = 4;
constexpr int LastBackup = 5;
constexpr int Created = 6;
constexpr int Path = 7;
constexpr int Guid = 8;
}  // namespace ListColumnIndex

// The date-time text of the list ("yyyy-MM-dd HH:mm:ss"); empty for an invalid one.
QString ListDateText(const QDateTime& d);

}  // namespace ds::ui
