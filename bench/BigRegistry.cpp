#include "BigRegistry.h"

#include <unistd.h>

#include <QDir>
#include <QFile>

#include "installer/Installer.h"
#include "platform/AppError.h"
#include "platform/db/Connection.h"

namespace ds::bench {
namespace {

std::unique_ptr<db::Connection> openBook(const QString& folder) {
    return db::Connection::openUnchecked(folder + QStringLiteral("/DataBook/DataBook.ztb"), false);
}

}  // namespace

QStringList generateRegistry(const QString& folder, int count) {
    const QString sheets = folder + QStringLiteral("/DataBook/DataSheets/");
    const QString recycler = folder + QStringLiteral("/DataBook/Recycler/");
    QDir().mkpath(sheets);
    QDir().mkpath(recycler);
    const QString blank = folder + QStringLiteral("/bench-blank.zth");
    if (!QFile::exists(blank)) install::createBlankDataSheet(blank);

    auto book = openBook(folder);
    book->executeScript(QStringLiteral("BEGIN"));
    book->execute(
        QStringLiteral(
            "WITH RECURSIVE s(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM s WHERE x<?) "
            "INSERT INTO System_DataSheet (DataSheetID, GUID, Code, Name, Path, Remark, "
            "SheetType, IsPublic, sheetVersion, DateCreated, IsRecycler, RecyclerFileName, "
            "IsLocked, Creator, BackupType, OpenYear, OpenMonth) "
            "SELECT 1000+x, upper(hex(randomblob(16))), printf('%05d', x), '分店账套'||x, "
            "?||'分店账套'||x||'.zth', '第'||x||'家分店', '工作账套', x%20<>0, '5.2.0', "
            "datetime('2024-01-01', '+'||(x%700)||' days'), x%25=0, "
            "CASE WHEN x%25=0 THEN ?||'分店账套'||x||'.zth' ELSE '' END, 0, '', 0, 2024, 1 "
            "FROM s"),
        {count, sheets, recycler});
    book->executeScript(QStringLiteral("COMMIT"));

    QStringList listed;
    const QByteArray target = QFile::encodeName(blank);
    for (const auto& r : book->query(
             QStringLiteral("SELECT DataSheetID, IsPublic, IsRecycler, Path, RecyclerFileName FROM "
                            "System_DataSheet WHERE DataSheetID>1000 ORDER BY DataSheetID"))) {
        const bool recycled = r.boolean(QStringLiteral("IsRecycler"));
        const QString path =
            r.text(recycled ? QStringLiteral("RecyclerFileName") : QStringLiteral("Path"));
        if (!recycled && r.boolean(QStringLiteral("IsPublic"))) listed << path;
        if (r.integer(QStringLiteral("DataSheetID")) % 50 == 0) continue;  // file missing
        if (::link(target.constData(), QFile::encodeName(path).constData()) != 0)
            throw AppError(ErrNo::PermissionDenied, QStringLiteral("bench"),
                           QStringLiteral("无法建立链接：") + path);
    }
    return listed;
}

QString registerSheet(const QString& folder, const QString& path, const QString& name) {
    auto book = openBook(folder);
    const QString guid =
        book->scalar(QStringLiteral("SELECT upper(hex(randomblob(16)))")).toString();
    book->execute(
        QStringLiteral("INSERT INTO System_DataSheet (DataSheetID, GUID, Code, Name, Path, "
                       "SheetType, IsPublic, sheetVersion, DateCreated, IsRecycler, IsLocked, "
                       "BackupType, OpenYear, OpenMonth) SELECT IFNULL(MAX(DataSheetID),0)+1, "
                       "?, 'B'||(IFNULL(MAX(DataSheetID),0)+1), ?, ?, '工作账套', 1, '5.2.0', "
                       "datetime('now'), 0, 0, 0, 2024, 1 FROM System_DataSheet"),
        {guid, name, path});
    // The file carries its own registration, as every data sheet does.
    auto sheet = db::Connection::openUnchecked(path, false);
    sheet->execute(QStringLiteral("DELETE FROM System_DataSheet"));
    sheet->execute(QStringLiteral("DELETE FROM CompanyInfo"));
    sheet->execute(QStringLiteral("INSERT INTO System_DataSheet (DataSheetID, GUID, Code, Name, "
                                  "Path, IsPublic, DateCreated, IsRecycler, IsLocked, BackupType, "
                                  "OpenYear, OpenMonth) VALUES (1, ?, 'B1', ?, ?, 1, "
                                  "datetime('now'), 0, 0, 0, 2024, 1)"),
                   {guid, name, path});
    // Its company, as every sheet has one (restoring a copy needs it).
    for (auto* c : {sheet.get(), book.get()})
        c->execute(QStringLiteral("INSERT INTO CompanyInfo (DataSheetGUID, DataSheetID, Name) "
                                  "SELECT ?, DataSheetID, ? FROM System_DataSheet WHERE GUID=?"),
                   {guid, name + QStringLiteral("医疗器械有限公司"), guid});
    return guid;
}

}  // namespace ds::bench
