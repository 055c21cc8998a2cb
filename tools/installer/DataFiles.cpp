// The database files of an installation: the data book, the templates and the workgroups.
#include <QFile>
#include <QFileInfo>

#include "databook/dataBookCtler.h"
#include "databook/ops/PendingFileOps.h"
#include "installer/DataFilesBuild.h"
#include "installer/Installer.h"
#include "installer/SampleData.h"
#include "platform/AppError.h"
#include "platform/db/Connection.h"
#include "platform/db/Workgroup.h"
#include "platform/fs/FileOps.h"

namespace ds::install {

QString schemaText(const QString& name) {
    QFile f(QStringLiteral(":/schema/") + name);
    if (!f.open(QIODevice::ReadOnly))
        throw AppError(ErrNo::FileNotFound, QStringLiteral("Installer.schemaText"),
                       QStringLiteral("安装程序缺少数据结构脚本“") + name + QStringLiteral("”。"));
    return QString::fromUtf8(f.readAll());
}

void buildDataFile(const QString& target, int32_t workgroupId,
                   const std::function<void(db::Connection&)>& fill) {
    const QString tmp = FileOps::siblingTempPath(target);
    try {
        {
            auto c = db::Connection::openUnchecked(tmp, true);
            db::Transaction t(*c);
            fill(*c);
            t.commit();
            c->close();
        }
        db::Workgroup::stamp(tmp, workgroupId);
        FileOps::replaceFile(tmp, target);
    } catch (...) {
        QFile::remove(tmp);
        QFile::remove(tmp + QStringLiteral("-journal"));
        throw;
    }
}

void createDataBookFile(const QString& path) {
    buildDataFile(path, WorkgroupId::DataBook, [](db::Connection& c) {
        c.executeScript(schemaText(QStringLiteral("databook.sql")));
        c.executeScript(schemaText(QStringLiteral("databook_only.sql")));
        PendingFileOps::ensureTable(c);
    });
}

static void dataSheetSchema(db::Connection& c) {
    c.executeScript(schemaText(QStringLiteral("databook.sql")));
    c.executeScript(schemaText(QStringLiteral("datasheet.sql")));
}

void createBlankDataSheet(const QString& path) {
    buildDataFile(path, WorkgroupId::DataSheet, dataSheetSchema);
}

void createSampleDataSheet(const QString& path) {
    buildDataFile(path, WorkgroupId::DataSheet, [](db::Connection& c) {
        dataSheetSchema(c);
        fillSampleData(c);
    });
}

void createClientBlankFile(const QString& path) {
    buildDataFile(path, WorkgroupId::DataSheet, [](db::Connection& c) {
        c.executeScript(schemaText(QStringLiteral("client_link.sql")));
    });
}

// DataBook.ztw holds the data-book account; DataSheet.ztw the data-sheet and link accounts.
// LinkDataSheet.ztw and data/Secured.mdw carry the same accounts as DataSheet.ztw.
void createWorkgroupFiles(const QString& folder, const QString& workgroupSource) {
    struct File {
        QString relative;
        QString source;  // a ready-made file to copy, or empty
        int32_t id;
        bool dataSheetAccounts;
    };
    const QString src = workgroupSource;
    const File files[] = {
        {QStringLiteral("DataBook/DataBook.ztw"), src.isEmpty() ? QString() : src + "/DataBook.ztw",
         WorkgroupId::DataBook, false},
        {QStringLiteral("DataBook/DataSheet.ztw"),
         src.isEmpty() ? QString() : src + "/DataSheet.ztw", WorkgroupId::DataSheet, true},
        {QStringLiteral("DataBook/LinkDataSheet.ztw"), folder + "/DataBook/DataSheet.ztw",
         WorkgroupId::DataSheet, true},
        {QStringLiteral("data/Secured.mdw"), folder + "/DataBook/DataSheet.ztw",
         WorkgroupId::DataSheet, true},
    };
    for (const File& f : files) {
        const QString target = folder + QLatin1Char('/') + f.relative;
        if (QFileInfo::exists(target)) continue;
        if (!f.source.isEmpty() && QFileInfo::exists(f.source)) {
            FileOps::copyFileSafely(f.source, target);
            continue;
        }
        const QString tmp = FileOps::siblingTempPath(target);
        try {
            db::Workgroup::create(tmp, f.id);
            if (f.dataSheetAccounts) {
                for (const auto& a : {SecurityAccounts::DataSheet(), SecurityAccounts::LinkSheet()})
                    db::Workgroup::setUser(tmp, a.user, a.password);
            } else {
                const auto a = SecurityAccounts::DataBook();
                db::Workgroup::setUser(tmp, a.user, a.password);
            }
            FileOps::replaceFile(tmp, target);
        } catch (...) {
            QFile::remove(tmp);
            throw;
        }
    }
}

}  // namespace ds::install
