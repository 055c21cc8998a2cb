#include "platform/PlainFailure.h"

#include <QFileInfo>

namespace ds {

namespace {
QString folderOf(const QString& file) {
    const QFileInfo fi(file);
    return fi.isDir() ? fi.absoluteFilePath() : fi.absolutePath();
}
}  // namespace

QString diskFullText(const QString& file) {
    if (file.isEmpty()) return QStringLiteral("磁盘已满，无法写入。请腾出磁盘空间后再试。");
    return QStringLiteral("磁盘已满：文件夹“%1”所在的磁盘没有剩余空间。请腾出磁盘空间后再试。")
        .arg(folderOf(file));
}

QString diskIoText(const QString& file) {
    if (file.isEmpty()) return QStringLiteral("读写磁盘时出错（设备错误）。请检查磁盘。");
    return QStringLiteral("读写“%1”时磁盘出错（设备错误）。请检查文件夹“%2”所在的磁盘。")
        .arg(QFileInfo(file).fileName(), folderOf(file));
}

QString plainFailureTitle(const AppError& e) {
    switch (e.number()) {
        case ErrNo::DiskFull:
            return QStringLiteral("磁盘已满");
        case ErrNo::DiskIoError:
            return QStringLiteral("磁盘错误");
        default:
            return QString();
    }
}

}  // namespace ds
