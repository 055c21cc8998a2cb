#include "ui/list/ListColumnWidths.h"

#include <QAbstractItemModel>
#include <QFontMetrics>
#include <algorithm>

#include "databook/links/LinkStatus.h"
#include "ui/list/DataSheetListModel.h"
#include "ui/list/ListStatus.h"

namespace ds::ui {
namespace {

// Room around a cell's text, the item icon of the first column, the header's sort arrow.
constexpr int CellPadding = 16;
constexpr int IconRoom = 24;
constexpr int HeaderPadding = 28;
constexpr int SmallestColumn = 40;
// A long list is measured on this many rows, spread over the whole list.
constexpr int MeasuredRows = 400;

struct Rule {
    int tier;
    int minimum;  // 0: its whole natural width, however narrow the list
    int cap;      // the code and the name keep at most this much of their width when squeezed
};

Rule RuleOf(int column) {
    switch (column) {
        case ListColumnIndex::Guid:
            return {0, SmallestColumn, 0};
        case ListColumnIndex::Path:
            return {1, SmallestColumn, 0};
        case ListColumnIndex::Created:
        case ListColumnIndex::Modified:
        case ListColumnIndex::LastBackup:
        case ListColumnIndex::Size:
            return {2, SmallestColumn, 0};
        case ListColumnIndex::Code:
            return {3, 0, 160};
        case ListColumnIndex::Name:
            return {3, 0, 220};
        case ListColumnIndex::Status:
            return {3, 0, 0};
        default:
            return {1, SmallestColumn, 0};
    }
}

}  // namespace

QStringList AllListStatusTexts() {
    return {ListStatusText::Normal,
            ListStatusText::Hidden,
            ListStatusText::Recycler,
            ListStatusText::FileMissing,
            ListStatusText::Damaged,
            ListStatusText::ServerUnreachable,
            ListStatusText::Unreachable,
            ListStatusText::Looking,
            LinkStatus::ServerUnavailableTitle(),
            QStringLiteral("链接文件丢失"),
            QStringLiteral("链接文件损坏")};
}

std::vector<ColumnNeed> MeasureListColumns(const QAbstractItemModel& model,
                                           const QFontMetrics& cell, const QFontMetrics& header,
                                           const QStringList& statusTexts) {
    const int columns = model.columnCount();
    const int rows = model.rowCount();
    const int step = std::max(1, rows / MeasuredRows);
    std::vector<ColumnNeed> needs(static_cast<size_t>(columns));
    for (int c = 0; c < columns; ++c) {
        int widest = 0;
        for (int r = 0; r < rows; r += step)
            widest = std::max(
                widest, cell.horizontalAdvance(model.index(r, c).data(Qt::DisplayRole).toString()));
        if (c == ListColumnIndex::Status)
            for (const QString& s : statusTexts)
                widest = std::max(widest, cell.horizontalAdvance(s));
        int natural = widest > 0 ? widest + CellPadding + (c == 0 ? IconRoom : 0) : 0;
        natural = std::max(
            natural, header.horizontalAdvance(model.headerData(c, Qt::Horizontal).toString()) +
                         HeaderPadding);
        const Rule rule = RuleOf(c);
        ColumnNeed& n = needs[static_cast<size_t>(c)];
        n.natural = natural;
        n.tier = rule.tier;
        n.minimum = rule.minimum > 0 ? std::min(natural, rule.minimum)
                    : rule.cap > 0   ? std::min(natural, rule.cap)
                                     : natural;
    }
    return needs;
}

std::vector<int> ShareColumnWidths(const std::vector<ColumnNeed>& needs, int width) {
    std::vector<int> widths;
    widths.reserve(needs.size());
    int total = 0;
    int lowestTier = 0, highestTier = 0;
    for (const ColumnNeed& n : needs) {
        widths.push_back(n.natural);
        total += n.natural;
        lowestTier = std::min(lowestTier, n.tier);
        highestTier = std::max(highestTier, n.tier);
    }
    if (needs.empty()) return widths;
    if (total <= width) {
        // Room to spare: the last column takes it (the view stretches it anyway).
        widths.back() += width - total;
        return widths;
    }
    int overrun = total - width;
    for (int tier = lowestTier; tier <= highestTier && overrun > 0; ++tier) {
        // Within a tier each column gives way by its share of what the tier can give.
        qint64 slack = 0;
        for (size_t i = 0; i < needs.size(); ++i)
            if (needs[i].tier == tier) slack += widths[i] - needs[i].minimum;
        if (slack <= 0) continue;
        const qint64 take = std::min<qint64>(overrun, slack);
        qint64 taken = 0;
        for (size_t i = 0; i < needs.size(); ++i) {
            if (needs[i].tier != tier) continue;
            const qint64 give = (widths[i] - needs[i].minimum) * take / slack;
            widths[i] -= static_cast<int>(give);
            taken += give;
        }
        // What the rounding left goes from the first column of the tier that can still give.
        for (size_t i = 0; i < needs.size() && taken < take; ++i) {
            if (needs[i].tier != tier) continue;
            const qint64 give = std::min<qint64>(take - taken, widths[i] - needs[i].minimum);
            widths[i] -= static_cast<int>(give);
            taken += give;
        }
        overrun -= static_cast<int>(taken);
    }
    return widths;
}

}  // namespace ds::ui
