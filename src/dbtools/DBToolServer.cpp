// The toolbox's operations on whole databases of the installation's database server
// (installation.ini, [Server]). Names are quoted identifiers; the dump tools start from an
// argument list. A database is only ever made complete under a temporary name ("dstmp_...") and
// renamed into place, so nothing half-made carries a name anyone uses.
#include <QFileInfo>

#include "app/ServerInstallation.h"
#include "databook/dataBookCtler.h"
#include "databook/store/SheetStore.h"
#include "dbtools/DBTool.h"
#include "dbtools/ServerSheetCopy.h"
#include "platform/db/Maintenance.h"
#include "platform/fs/FileOps.h"

namespace ds {
namespace {

const QString kCls = QStringLiteral("DBTool");

db::PgServer installationServer(const QString& op) {
    const ServerSettings s = InstallationServer();
    if (!s.isSet()) {
        AppError e(
            ErrNo::NotSupported, QString(),
            QStringLiteral("本安装未设置数据库服务器（ds-install --server），不支持此操作（") + op +
                QStringLiteral("）。"));
        e.extendSource(kCls, op);
        throw e;
    }
    return s.server();
}

QString freshTempName() { return ServerTempName(); }

void refuseInUse(const db::PgServer& server, const QString& database) {
    if (server.otherSessions(database) > 0)
        throw AppError(ErrNo::PermissionDenied, kCls,
                       QStringLiteral("数据库“") + database +
                           QStringLiteral("”正在使用中（有其他用户连接）。"));
}

// A new database of the server filled from a backup of either kind, under a temporary name until
// it is placed; it goes again when it is not.
std::unique_ptr<SheetStore::Staging> stageBackup(const db::PgServer& server,
                                                 const QString& backupFile) {
    if (ServerSheetCopy::isDumpArchive(backupFile)) {
        const QString why = server.checkDump(backupFile, false);
        if (!why.isEmpty())
            throw AppError(
                ErrNo::FileMissingOrNotDb, kCls,
                QStringLiteral("备份文件“") + backupFile + QStringLiteral("”无法用于恢复：") + why);
    } else if (!DBTool::CheckRestoreFile(backupFile)) {
        throw AppError(
            ErrNo::FileMissingOrNotDb, kCls,
            QStringLiteral("备份文件“") + backupFile + QStringLiteral("”无法用于恢复。"));
    }
    const QString temp = server.address(freshTempName());
    auto staged = SheetStore::of(temp).stage(temp, temp, backupFile, {});
    staged->complete();
    return staged;
}

}  // namespace

void DBTool::BackupSQLDatabase(const QString& databaseName, const QString& backupFile) {
    try {
        const db::PgServer server = installationServer(QStringLiteral("BackupSQLDatabase"));
        FileOps::TempFile temp(backupFile);
        server.dump(databaseName, temp.path());
        const QString why = server.checkDump(temp.path(), false);
        if (!why.isEmpty())
            throw AppError(ServerError::DumpCheckFailed, kCls,
                           QStringLiteral("备份检查失败：") + why);
        temp.sync();
        if (!temp.placeAt(backupFile, false))
            throw AppError(ErrNo::FileAlreadyExists, kCls,
                           QStringLiteral("文件已存在: ") + backupFile);
    }
    DS_RETHROW(kCls, QStringLiteral("BackupSQLDatabase"))
}

void DBTool::RestoreSQLDatabase(const QString& databaseName, const QString& backupFile) {
    try {
        const db::PgServer server = installationServer(QStringLiteral("RestoreSQLDatabase"));
        if (server.exists(databaseName))
            throw AppError(
                ErrNo::FileAlreadyExists, kCls,
                QStringLiteral("服务器上已有数据库“") + databaseName + QStringLiteral("”。"));
        const auto staged = stageBackup(server, backupFile);
        if (!staged->place(server.address(databaseName))) {
            throw AppError(
                ErrNo::FileAlreadyExists, kCls,
                QStringLiteral("服务器上已有数据库“") + databaseName + QStringLiteral("”。"));
        }
    }
    DS_RETHROW(kCls, QStringLiteral("RestoreSQLDatabase"))
}

void DBTool::DirectRestoreSQLDataBase(const QString& databaseName, const QString& backupFile) {
    try {
        const db::PgServer server = installationServer(QStringLiteral("DirectRestoreSQLDataBase"));
        if (server.exists(databaseName)) refuseInUse(server, databaseName);
        const auto staged = stageBackup(server, backupFile);
        // Swapped in only now that the restored copy is complete: the old one is renamed aside
        // (and dropped), the new one takes its name.
        const QString aside = freshTempName();
        if (server.exists(databaseName) && !server.renameNoReplace(databaseName, aside))
            throw AppError(
                ErrNo::PermissionDenied, kCls,
                QStringLiteral("无法替换数据库“") + databaseName + QStringLiteral("”。"));
        if (!staged->place(server.address(databaseName))) {
            server.renameNoReplace(aside, databaseName);
            throw AppError(
                ErrNo::PermissionDenied, kCls,
                QStringLiteral("无法替换数据库“") + databaseName + QStringLiteral("”。"));
        }
        server.drop(aside);
    }
    DS_RETHROW(kCls, QStringLiteral("DirectRestoreSQLDataBase"))
}

void DBTool::ZipSqlDataBase(const QString& databaseName) {
    try {
        const db::PgServer server = installationServer(QStringLiteral("ZipSqlDataBase"));
        if (!server.exists(databaseName))
            throw AppError(FixError::FileLost, kCls,
                           QStringLiteral("数据修复和压缩失败！原因:数据库(") + databaseName +
                               QStringLiteral(")丢失。"));
        if (server.otherSessions(databaseName) > 0)
            throw AppError(
                FixError::InUse, kCls,
                QStringLiteral("数据修复和压缩失败！请关闭已打开的数据库,再进行数据修复。"));
        server.vacuumAndReindex(databaseName);
    }
    DS_RETHROW(kCls, QStringLiteral("ZipSqlDataBase"))
}

void DBTool::CreateNewSqlDatabase(const QString& databaseName) {
    try {
        installationServer(QStringLiteral("CreateNewSqlDatabase")).create(databaseName);
    }
    DS_RETHROW(kCls, QStringLiteral("CreateNewSqlDatabase"))
}

void DBTool::DropSQLSvrDatabase(const QString& databaseName) {
    try {
        installationServer(QStringLiteral("DropSQLSvrDatabase")).drop(databaseName);
    }
    DS_RETHROW(kCls, QStringLiteral("DropSQLSvrDatabase"))
}

void DBTool::KillAllDBProcess(const QString& databaseName) {
    try {
        installationServer(QStringLiteral("KillAllDBProcess")).terminateSessions(databaseName);
    }
    DS_RETHROW(kCls, QStringLiteral("KillAllDBProcess"))
}

void DBTool::DetachDB(const QString& databaseName) {
    try {
        const db::PgServer server = installationServer(QStringLiteral("DetachDB"));
        refuseInUse(server, databaseName);
        server.setAllowConnections(databaseName, false);
    }
    DS_RETHROW(kCls, QStringLiteral("DetachDB"))
}

void DBTool::AttachDB(const QString& databaseName, const QString& dataFile) {
    try {
        const db::PgServer server = installationServer(QStringLiteral("AttachDB"));
        // A database that is gone comes back from the data file given with it.
        if (!server.exists(databaseName) && !dataFile.trimmed().isEmpty())
            RestoreSQLDatabase(databaseName, dataFile);
        server.setAllowConnections(databaseName, true);
    }
    DS_RETHROW(kCls, QStringLiteral("AttachDB"))
}

QString DBTool::ExportServerSheet(const QString& address,
                                  const std::function<QString(int attempt)>& candidate) {
    try {
        dataBookCtler ctl;
        const QString blank = ctl.DBBlankTmplFilePath();
        if (blank.isEmpty())
            throw AppError(ErrNo::FileNotFound, kCls,
                           QStringLiteral("空白模板文件不存在，无法导出。"));
        const QString first = QFileInfo(candidate(1)).absoluteFilePath();
        FileOps::TempFile tmp(first);
        tmp.fill(blank);
        ServerSheetCopy::download(ServerOfAddress(address),
                                  db::ServerAddress::parse(address)->database, tmp.path());
        const QString check = db::integrityCheck(tmp.path());
        if (check != QLatin1String("ok"))
            throw AppError(ErrNo::FileMissingOrNotDb, kCls,
                           QStringLiteral("导出的文件未通过完整性检查：") + check);
        tmp.sync();
        return PlaceAtFreeName(tmp, first, candidate, false);
    }
    DS_RETHROW(kCls, QStringLiteral("ExportServerSheet"))
}

}  // namespace ds
