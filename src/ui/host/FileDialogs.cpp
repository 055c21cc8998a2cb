#include "ui/host/FileDialogs.h"

#include <QDateTime>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QScreen>
#include <QTreeView>
#include <algorithm>

namespace ds::ui {
namespace {

constexpr int TypeColumn = 2;
constexpr int DateColumn = 3;
constexpr int WidestDialog = 960;
constexpr int HighestDialog = 620;

// Shows the files as the file system model does, with the dates in the program's form.
class FileDateProxy : public QIdentityProxyModel {
  public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex& index, int role) const override {
        if (role == Qt::DisplayRole && index.column() == DateColumn)
            if (const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel()))
                return FileDialogDateText(files->lastModified(mapToSource(index)));
        return QIdentityProxyModel::data(index, role);
    }
};

}  // namespace

QString FileDialogDateText(const QDateTime& time) {
    return time.isValid() ? time.toString(QStringLiteral("yyyy-MM-dd HH:mm")) : QString();
}

void PrepareFileDialog(QFileDialog& dialog) {
    // The program's own dialog, so its size, columns and dates are the program's to set.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setViewMode(QFileDialog::Detail);
    dialog.setProxyModel(new FileDateProxy(&dialog));
    const QScreen* s = dialog.screen() ? dialog.screen() : QGuiApplication::primaryScreen();
    const QRect room = s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
    const int w = std::min(WidestDialog, room.width() - 24);
    const int h = std::min(HighestDialog, room.height() - 48);
    dialog.setMinimumSize(std::min(dialog.minimumWidth(), w), std::min(dialog.minimumHeight(), h));
    dialog.resize(w, h);
    // The names are as wide as the longest one needs (the other columns keep their room) once
    // the folder has been read.
    auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    auto* files = dialog.findChild<QFileSystemModel*>();
    if (!view || !files) return;
    // A backup's name starts with the same words for every backup; what tells them apart (the
    // sheet's name, the time) is at its end, so a name too long for its column loses its start.
    view->setTextElideMode(Qt::ElideLeft);
    // The type ("SQLite3 数据库") says nothing the name's extension does not.
    view->setColumnHidden(TypeColumn, true);
    QObject::connect(files, &QFileSystemModel::directoryLoaded, view, [view] {
        for (int c = 0; c <= DateColumn; ++c) view->resizeColumnToContents(c);
        const int others = view->columnWidth(1) + view->columnWidth(DateColumn);
        // The name keeps at least half the list.
        const int room =
            std::max(view->viewport()->width() - others, view->viewport()->width() / 2);
        if (view->columnWidth(0) > room) view->setColumnWidth(0, room);
    });
}

}  // namespace ds::ui
