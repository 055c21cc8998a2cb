#include "support/SheetFiles.h"

#include <QDir>
#include <QFileInfo>

#include "installer/Installer.h"

namespace ds::test {

QString makeSheetFile(const QString& path) {
    QDir().mkpath(QFileInfo(path).path());
    install::createBlankDataSheet(path);
    return path;
}

}  // namespace ds::test
