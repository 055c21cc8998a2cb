#include "platform/db/sqlite/SqliteErrors.h"

#include <sqlite3.h>

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>
#include <cerrno>

#include "platform/PlainFailure.h"
#include "platform/db/Connection.h"
#include "platform/db/jet/JetLexer.h"

namespace ds::db::detail {
namespace {

const QString kSource = QStringLiteral("SQLite");

QString quoted(const QString& file) { return QStringLiteral("“") + file + QStringLiteral("”"); }

bool isSpaceError(int systemErrno) { return systemErrno == ENOSPC || systemErrno == EDQUOT; }

// The engine does not say whether the database's folder or the temporary folder it sorts and
// vacuums in ran out of room; the one that has none left is named.
QString fullText(const QString& file) {
    constexpr qint64 kRoom = 1 << 20;
    const QString temp = QDir::tempPath();
    const bool fileFolderHasRoom =
        file.isEmpty() || QStorageInfo(QFileInfo(file).absolutePath()).bytesAvailable() >= kRoom;
    if (fileFolderHasRoom && QStorageInfo(temp).bytesAvailable() < kRoom)
        return QStringLiteral("磁盘已满：临时文件夹“%1”没有剩余空间。请腾出磁盘空间后再试。")
            .arg(temp);
    return diskFullText(file);
}

bool tableOrViewExists(sqlite3* db, const QString& schema, const QString& name) {
    const char* sql = schema.isEmpty()
                          ? "SELECT 1 FROM pragma_table_list WHERE name = ?1 COLLATE NOCASE"
                          : "SELECT 1 FROM pragma_table_list WHERE name = ?1 COLLATE NOCASE "
                            "AND schema = ?2 COLLATE NOCASE";
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) return true;
    const QByteArray n = name.toUtf8(), sc = schema.toUtf8();
    sqlite3_bind_text(s, 1, n.constData(), static_cast<int>(n.size()), SQLITE_TRANSIENT);
    if (!schema.isEmpty())
        sqlite3_bind_text(s, 2, sc.constData(), static_cast<int>(sc.size()), SQLITE_TRANSIENT);
    const bool found = sqlite3_step(s) != SQLITE_DONE;
    sqlite3_finalize(s);
    return found;
}

QString bareName(const Token& t) {
    if (t.kind == Token::Quoted && t.text.size() >= 2)
        return t.text.mid(1, t.text.size() - 2)
            .toString()
            .replace(QStringLiteral("\"\""), QStringLiteral("\""));
    return t.text.toString();
}

bool isName(const Token& t) {
    return t.kind == Token::Word || t.kind == Token::Ident || t.kind == Token::Quoted;
}

// The first table a statement reads or writes that the database lacks, or empty. The engine
// refuses such a statement with its generic SQL error; the statement's own names tell it apart.
QString missingTable(sqlite3* db, const QString& sql) {
    const Tokens t = tokenize(sql);
    const int end = static_cast<int>(t.size());
    for (int i = 0; i < end; ++i) {
        if (!(t[i].isWord("FROM") || t[i].isWord("JOIN") || t[i].isWord("INTO") ||
              t[i].isWord("UPDATE")))
            continue;
        int k = skipBlank(t, i + 1, end);
        if (k >= end || !isName(t[k]) || t[k].isWord("SELECT")) continue;
        QString schema;
        QString name = bareName(t[k]);
        const int dot = skipBlank(t, k + 1, end);
        if (dot < end && t[dot].isPunct(".")) {
            const int n = skipBlank(t, dot + 1, end);
            if (n < end && isName(t[n])) {
                schema = name;
                name = bareName(t[n]);
            }
        }
        if (!tableOrViewExists(db, schema, name)) return name;
    }
    return QString();
}

// The file of the first database on the connection (main or attached) that holds a trigger: a
// data sheet, the data book and a link file have none, so that is the foreign one.
QString fileWithTrigger(sqlite3* db) {
    sqlite3_stmt* s = nullptr;
    QStringList schemas;
    QStringList files;
    if (sqlite3_prepare_v2(db, "SELECT name, file FROM pragma_database_list ORDER BY seq", -1, &s,
                           nullptr) != SQLITE_OK)
        return QString();
    while (sqlite3_step(s) == SQLITE_ROW) {
        schemas << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
        files << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 1)));
    }
    sqlite3_finalize(s);
    for (qsizetype i = 0; i < schemas.size(); ++i) {
        const QByteArray q =
            (QStringLiteral("SELECT 1 FROM \"") +
             QString(schemas[i]).replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
             QStringLiteral("\".sqlite_schema WHERE type = 'trigger'"))
                .toUtf8();
        if (sqlite3_prepare_v2(db, q.constData(), -1, &s, nullptr) != SQLITE_OK) continue;
        const bool found = sqlite3_step(s) == SQLITE_ROW;
        sqlite3_finalize(s);
        if (found) return files[i];
    }
    return QString();
}

bool startsWithWord(const QString& sql, const char* word) {
    return sql.trimmed().startsWith(QLatin1String(word), Qt::CaseInsensitive);
}

}  // namespace

SqliteFailure sqliteFailure(int code, const QString& file, int systemErrno) {
    const QString where = quoted(file);
    switch (code & 0xff) {
        case SQLITE_NOTADB:
            return {ErrNo::FileMissingOrNotDb,
                    QStringLiteral("文件%1不是数据库文件，不能作为账套使用。").arg(where)};
        case SQLITE_CORRUPT:
            return {ErrNo::FileMissingOrNotDb, QStringLiteral("数据文件%1已损坏。").arg(where)};
        case SQLITE_CANTOPEN:
            return {ErrNo::FileMissingOrNotDb, QStringLiteral("无法打开数据文件%1。").arg(where)};
        case SQLITE_FULL:
            return {ErrNo::DiskFull, fullText(file)};
        case SQLITE_IOERR:
            if (code == SQLITE_IOERR_SHORT_READ)  // the file ends before its pages do
                return {ErrNo::FileMissingOrNotDb, QStringLiteral("数据文件%1已损坏。").arg(where)};
            if (code == SQLITE_IOERR_NOMEM)
                return {ErrNo::CommandError, QStringLiteral("内存不足，操作无法完成。")};
            if (isSpaceError(systemErrno)) return {ErrNo::DiskFull, fullText(file)};
            return {ErrNo::DiskIoError, diskIoText(file)};
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return {ErrNo::ExclusivelyLocked, QStringLiteral("数据库已被其他用户以独占方式打开。")};
        case SQLITE_READONLY:
            // The engine opens a file it may not write read-only and refuses the first change; a
            // folder where no journal can be made refuses it the same way.
            if (code == SQLITE_READONLY_DIRECTORY)
                return {ErrNo::NotWritable,
                        QStringLiteral("数据文件%1不能更改：当前用户不能在它所在的文件夹中建立文件"
                                       "（没有写入权限，或磁盘是只读的）。")
                            .arg(where)};
            return {ErrNo::NotWritable,
                    QStringLiteral("数据文件%1是只读的，不能更改：当前用户没有写入它的权限，"
                                   "或磁盘是只读的。")
                        .arg(where)};
        case SQLITE_PERM:
        case SQLITE_AUTH:
            return {ErrNo::PermissionDenied, QStringLiteral("没有权限访问数据文件%1。").arg(where)};
        case SQLITE_CONSTRAINT:
            if (code == SQLITE_CONSTRAINT_UNIQUE || code == SQLITE_CONSTRAINT_PRIMARYKEY)
                return {ErrNo::DuplicateValue,
                        QStringLiteral("索引或主关键字中出现重复值，更改未能保存。")};
            // A data sheet has no triggers: one that refuses a change came with a foreign file.
            if (code == SQLITE_CONSTRAINT_TRIGGER)
                return {ErrNo::FileMissingOrNotDb,
                        QStringLiteral("数据文件%1中有不属于账套的触发器，它拒绝了这次更改。")
                            .arg(where)};
            return {ErrNo::CommandError,
                    QStringLiteral("数据不符合表的约束（非空、检查或外键），更改未能保存。")};
        case SQLITE_NOMEM:
            return {ErrNo::CommandError, QStringLiteral("内存不足，操作无法完成。")};
        case SQLITE_INTERRUPT:
            return {ErrNo::CommandError, QStringLiteral("操作被中断。")};
        case SQLITE_TOOBIG:
            return {ErrNo::CommandError, QStringLiteral("数据太大，数据库无法保存。")};
        default:
            return {ErrNo::CommandError, QStringLiteral("数据库命令执行出错。")};
    }
}

AppError sqliteError(sqlite3* db, int rc, const QString& context, const QString& sql) {
    const int code = db ? sqlite3_extended_errcode(db) : rc;
    // A call that reports a code of its own (the backup's step, a close) is believed over the
    // connection's last error when the two differ in kind.
    const int extended = (code & 0xff) == (rc & 0xff) ? code : rc;
    QString english =
        db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
    if (!context.isEmpty()) english = context + QStringLiteral(": ") + english;
    const int systemErrno = db ? sqlite3_system_errno(db) : 0;
    QString file = context;
    if (file.isEmpty() && db) {
        const char* f = sqlite3_db_filename(db, "main");
        if (f) file = QString::fromUtf8(f);
    }

    if (extended == SQLITE_CONSTRAINT_TRIGGER && db && context.isEmpty()) {
        if (const QString foreign = fileWithTrigger(db); !foreign.isEmpty()) file = foreign;
    }
    SqliteFailure f = sqliteFailure(extended, file, systemErrno);
    if ((extended & 0xff) == SQLITE_ERROR && db) {
        if (!sqlite3_get_autocommit(db) &&
            (startsWithWord(sql, "BEGIN") || startsWithWord(sql, "VACUUM"))) {
            f = {ErrNo::InTransaction, QStringLiteral("在事务中不允许进行此操作。")};
        } else if (!sql.isEmpty()) {
            const QString table = missingTable(db, sql);
            if (!table.isEmpty())
                f = {ErrNo::TableNotFound, QStringLiteral("找不到输入表或查询“%1”。").arg(table)};
        }
    }
    AppError e(f.number, kSource, f.text);
    e.setEngineText(english);
    return e;
}

}  // namespace ds::db::detail
