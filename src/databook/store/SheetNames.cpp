#include "databook/store/SheetNames.h"

#include <QFile>
#include <QFileInfo>
#include <memory>

#include "databook/ops/FileModule.h"
#include "databook/ops/SheetFileOperation.h"
#include "platform/db/pg/PgServer.h"

namespace ds::SheetNames {
namespace {

bool accepted(const QString& probe) {
    std::unique_ptr<SheetFileOperation> op;
    if (SheetFileOperation::hasDataBook()) {
        op = std::make_unique<SheetFileOperation>(QStringLiteral("probe"));
        if (!op->lockFile(probe)) return true;  // another operation is trying the same name
        op->recordPlace(QStringLiteral("probe"), probe);
    }
    QFile f(probe);
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return false;
    f.close();
    f.remove();
    if (op) op->finish();
    return true;
}

}  // namespace

QString fileNameProblem(const QString& folder, const QString& name) {
    const QString probe = PathJoin(folder, name);
    if (!QFileInfo::exists(probe) && !QFileInfo(probe).isSymLink() && !accepted(probe))
        return QStringLiteral("文件系统不接受这个文件名");
    return QString();
}

QString databaseNameProblem(const QString& name) {
    if (name.toUtf8().size() > db::PgServer::MaxNameBytes)
        return QStringLiteral("名称太长（服务器数据库名最多 %1 个字节，约 %2 个汉字）")
            .arg(db::PgServer::MaxNameBytes)
            .arg(db::PgServer::MaxNameBytes / 3);
    for (const char* reserved : {"dstmp_", "dsrecycle_"})
        if (name.startsWith(QLatin1String(reserved), Qt::CaseInsensitive))
            return QStringLiteral("“") + QLatin1String(reserved) +
                   QStringLiteral("”开头的名称留给本程序使用");
    for (const char* reserved : {"postgres", "template0", "template1"})
        if (name.compare(QLatin1String(reserved), Qt::CaseInsensitive) == 0)
            return QStringLiteral("“") + QLatin1String(reserved) +
                   QStringLiteral("”是数据库服务器自己的数据库");
    return QString();
}

}  // namespace ds::SheetNames
