#pragma once
// How the list's columns share its width. Each column asks for the room its widest text needs
// (header included); when everything fits, each gets that and the rest goes to the last column.
// When the list is narrower, the columns give way in tiers: the identifier first, then the path,
// then the dates and the size, and only at the end the code, the name and the status, so those stay
// readable at the window's smallest size. A column with nothing in it (no backup yet) asks for its
// header.
#include <QStringList>
#include <vector>

class QAbstractItemModel;
class QFontMetrics;

namespace ds::ui {

struct ColumnNeed {
    int natural = 0;  // room for the widest text
    int minimum = 0;  // never narrower than this
    int tier = 0;     // lower tiers give way first
};

// Widths for `needs` in a list `width` pixels wide. Their sum is `width` when the columns fit
// into it at their minimums, otherwise the sum of the minimums.
std::vector<int> ShareColumnWidths(const std::vector<ColumnNeed>& needs, int width);

// What the columns of the list window need, measured on the model's texts (a sample of the rows
// for a long list). `statusTexts` are every text the status column can show: it is as wide as
// the longest of them, whatever the rows show at the moment.
std::vector<ColumnNeed> MeasureListColumns(const QAbstractItemModel& model,
                                           const QFontMetrics& cell, const QFontMetrics& header,
                                           const QStringList& statusTexts);

// Every text the status column shows, for MeasureListColumns.
QStringList AllListStatusTexts();

}  // namespace ds::ui
