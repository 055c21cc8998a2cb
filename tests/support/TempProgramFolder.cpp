#include "support/TempProgramFolder.h"

#include <QDir>
#include <QFile>

#include "databook/dataBookCtler.h"
#include "installer/Installer.h"
#include "platform/ProgramFolder.h"
#include "platform/Settings.h"
#include "platform/db/Connection.h"
#include "platform/db/Workgroup.h"

namespace ds::test {

QString cachedWorkgroupFolder() {
    // Hashing passwords takes a moment and every test runs in its own process: the files are
    // made once per build tree and reused (made in a temporary folder, renamed into place).
    static QString ready;
    if (!ready.isEmpty()) return ready;
    const QString target = QStringLiteral(DS_BINARY_DIR) + "/test-workgroups";
    if (!QFile::exists(target + "/DataBook.ztw")) {
        using namespace db;
        QTemporaryDir tmp(QStringLiteral(DS_BINARY_DIR) + "/test-workgroups-XXXXXX");
        tmp.setAutoRemove(false);
        const QString d = tmp.path();
        const auto ds = SecurityAccounts::DataSheet();
        const auto ln = SecurityAccounts::LinkSheet();
        const auto bk = SecurityAccounts::DataBook();
        Workgroup::create(d + "/DataSheet.ztw", WorkgroupId::DataSheet);
        Workgroup::setUser(d + "/DataSheet.ztw", ds.user, ds.password);
        Workgroup::setUser(d + "/DataSheet.ztw", ln.user, ln.password);
        Workgroup::create(d + "/DataBook.ztw", WorkgroupId::DataBook);
        Workgroup::setUser(d + "/DataBook.ztw", bk.user, bk.password);
        // Another test process may have won the race: then ours is simply thrown away.
        if (!QDir().rename(d, target)) QDir(d).removeRecursively();
    }
    ready = target;
    return ready;
}

TempProgramFolder::TempProgramFolder() {
    setProgramFolder(m_dir.path());
    Settings::useFile(m_dir.path() + "/settings.ini");
}

TempProgramFolder::~TempProgramFolder() {
    setProgramFolder(QString());
    Settings::useFile(QString());
}

void TempProgramFolder::createWorkgroups() {
    const QString src = cachedWorkgroupFolder();
    QDir().mkpath(file("DataBook"));
    QDir().mkpath(file("data"));
    QFile::copy(src + "/DataSheet.ztw", file("DataBook/DataSheet.ztw"));
    QFile::copy(src + "/DataSheet.ztw", file("DataBook/LinkDataSheet.ztw"));
    QFile::copy(src + "/DataSheet.ztw", file("data/Secured.mdw"));
    QFile::copy(src + "/DataBook.ztw", file("DataBook/DataBook.ztw"));
}

QString TempProgramFolder::createMinimalDataSheet(const QString& path) {
    auto c = db::Connection::openUnchecked(path, true);
    c->executeScript(
        QStringLiteral("CREATE TABLE s_QryClassConfig (QryClassConfigID INTEGER PRIMARY KEY, Name "
                       "TEXT COLLATE NOCASE);"
                       "CREATE TABLE DataSheetVersion (version TEXT COLLATE NOCASE);"));
    c->execute(QStringLiteral("PRAGMA application_id = %1").arg(WorkgroupId::DataSheet));
    return path;
}

QString TempProgramFolder::createDataBook() {
    QDir().mkpath(file("DataBook"));
    const QString path = file("DataBook/DataBook.ztb");
    auto c = db::Connection::openUnchecked(path, true);
    for (const char* script : {"databook.sql", "databook_only.sql"})
        c->executeScript(ds::install::schemaText(QLatin1String(script)));
    c->execute(QStringLiteral("PRAGMA application_id = %1").arg(WorkgroupId::DataBook));
    return path;
}

void TempProgramFolder::install() {
    ds::install::InstallOptions o;
    o.mainProgramFolder = QStringLiteral(DS_STANDIN_DIR);
    o.workgroupSource = cachedWorkgroupFolder();
    ds::install::installProgramFolder(m_dir.path(), o);
}

}  // namespace ds::test
