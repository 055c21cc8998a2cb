#include "dbtools/DBTool.h"

#include <QFile>
#include <QFileInfo>

#include "app/modGlobal.h"
#include "databook/dataBookCtler.h"
#include "platform/db/Maintenance.h"

namespace ds {
namespace {

const QString kCls = QStringLiteral("DBTool");

struct SharedSlot {
    DBTool::ConnectionPtr connection;
    QString connectionString;
    int16_t restoreFileNumber = 0;
};

SharedSlot& slot() {
    static SharedSlot s;
    return s;
}

// Names go between square brackets; a closing bracket inside one would end the name early.
bool isPlainName(const QString& name) {
    return !name.isEmpty() && !name.contains(QLatin1Char(']'));
}

AppError withDescription(const AppError& e, const QString& description) {
    AppError out(e.number(), e.source(), description);
    return out;
}

// The engine accepts a view whose text names missing tables or columns; compiling a query on it
// finds that now rather than when someone first reads it.
void checkView(db::Connection& c, const QString& name) {
    c.prepare(QStringLiteral("SELECT * FROM [") + name + QStringLiteral("]"));
}

}  // namespace

// ---------------------------------------------------------------- events

void DBTool::RaiseCreatingLinkTable(const QString& tableName, int position) {
    if (CreatingLinkTable) CreatingLinkTable(tableName, position);
}

void DBTool::RaiseBeforeCreateLinkTable(int tableCount) {
    if (BeforeCreateLinkTable) BeforeCreateLinkTable(tableCount);
}

void DBTool::RaiseCompleteCreateLinkTable() { raise(CompleteCreateLinkTable); }

// ---------------------------------------------------------------- shared connection

void DBTool::SetDBConnection(ConnectionPtr connection, const QString& connectionString) {
    CloseDBConnection();
    auto& s = slot();
    s.connection = std::move(connection);
    s.connectionString =
        connectionString.isEmpty() && s.connection ? s.connection->path() : connectionString;
}

db::Connection* DBTool::DBConnection() { return slot().connection.get(); }

QString DBTool::ConnectionString() { return slot().connectionString; }

int16_t DBTool::restoreFileNumber() { return slot().restoreFileNumber; }

QString DBTool::FullConnectionString() {
    const db::Connection* c = DBConnection();
    if (!c) return QString();
    const auto& cred = c->credentials();
    return QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0") + QStringLiteral(";Password=") +
           cred.password + QStringLiteral(";User ID=") + cred.user +
           QStringLiteral(";Data Source=") + ConnectionString() +
           QStringLiteral(";Persist Security Info=True;Jet OLEDB:System database=") +
           cred.workgroupFile;
}

DBTool::ConnectionPtr DBTool::GetOtherConnection(const QString& dataSource) {
    try {
        const db::Connection* c = DBConnection();
        if (!c) throw AppError(ErrNo::CommandError, kCls, QStringLiteral("数据连接尚未建立。"));
        return db::Connection::open(dataSource, c->credentials());
    }
    DS_RETHROW(kCls, QStringLiteral("GetOtherConnection"))
}

void DBTool::CloseDBConnection() {
    auto& s = slot();
    if (!s.connection) return;
    try {
        if (s.connection->isOpen()) {
            try {
                s.connection->close();
            } catch (const AppError& e) {
                if (e.number() != ErrNo::InTransaction) throw;
                // Closing inside a transaction: give up its changes, then close.
                s.connection->rollbackTrans();
                s.connection->close();
            }
        }
    } catch (const AppError& e) {
        MsgBox(e.description(), MsgIcon::Critical, MsgButtons::Ok, QStringLiteral("系统警告"));
    }
    s.connection.reset();
}

// ---------------------------------------------------------------- maintenance

int32_t DBTool::DelAllDataOfTable(const QString& tableName, db::Connection* connection,
                                  const QString& filter, const QVariantList& filterParams) {
    try {
        if (!connection || !connection->isOpen()) return 0;
        const QString table = tableName.trimmed();
        if (!isPlainName(table))
            throw AppError(ErrNo::CommandError, kCls, QStringLiteral("无效的表名：") + tableName);
        QString sql =
            QStringLiteral("DELETE * ") + QStringLiteral(" FROM [") + table + QStringLiteral("]");
        if (!filter.trimmed().isEmpty()) sql += QStringLiteral(" WHERE ") + filter;
        return connection->execute(sql, filterParams);
    }
    DS_RETHROW(kCls, QStringLiteral("DelAllDataOfTable"))
}

void DBTool::FixDataBase(const QString& databasePath, const QString& tempPath) {
    try {
        CloseDBConnection();
        if (!QFileInfo(databasePath).isFile())
            throw AppError(ErrNo::FileNotFound, kCls,
                           QStringLiteral("文件未找到: ") + databasePath);
        const QString wg = WorkgroupFilePath();
        if (!QFileInfo(wg).isFile())
            throw AppError(ErrNo::CommandError, kCls, QStringLiteral("工作组信息文件丢失：") + wg);
        auto cred = SecurityAccounts::LinkSheet();
        cred.workgroupFile = QFileInfo(wg).canonicalFilePath();
        // The given temporary path is used when it lies beside the database.
        db::compactInPlace(databasePath, cred, tempPath);
    } catch (const AppError& e) {
        AppError out(FixError::Failed, e.source(),
                     QStringLiteral("数据修复和压缩失败！原因:") + e.description());
        if (e.number() == ErrNo::FileMissingOrNotDb || e.number() == ErrNo::FileNotFound)
            out = AppError(FixError::FileLost, e.source(),
                           QStringLiteral("数据修复和压缩失败！原因:数据文件(") + databasePath +
                               QStringLiteral(")丢失。"));
        else if (e.number() == ErrNo::ExclusivelyLocked)
            out = AppError(
                FixError::InUse, e.source(),
                QStringLiteral("数据修复和压缩失败！请关闭已打开的数据库,再进行数据修复。"));
        out.setEngineText(e.engineText());
        out.extendSource(kCls, QStringLiteral("FixDataBase"));
        throw out;
    }
}

// ---------------------------------------------------------------- schema questions

bool DBTool::IsIndexValueRepeat() {
    const db::Connection* c = DBConnection();
    if (!c) return false;
    for (const auto& e : c->errors())
        if (e.sqlState.toInt() == ErrNo::DuplicateValue) return true;
    return false;
}

bool DBTool::IsFieldExists(const db::Statement& recordset, const QString& fieldName) {
    for (int i = 0; i < recordset.columnCount(); ++i)
        if (recordset.columnName(i).compare(fieldName, Qt::CaseInsensitive) == 0) return true;
    return false;
}

bool DBTool::IsFieldExists(const db::Row& row, const QString& fieldName) {
    return row.has(fieldName);
}

bool DBTool::IsFieldExists(db::Connection* connection, const QString& source,
                           const QString& fieldName) {
    if (!connection || !connection->isOpen() || !isPlainName(source)) return false;
    try {
        auto st =
            connection->prepare(QStringLiteral("SELECT * FROM [") + source + QStringLiteral("]"));
        return IsFieldExists(st, fieldName);
    } catch (const AppError&) {
        return false;
    }
}

bool DBTool::IsAutoIncrementCol(const db::ColumnInfo& column) { return column.autoIncrement; }

bool DBTool::IsViewExists(db::Connection* connection, const QString& viewName) {
    if (!connection || !connection->isOpen() || !isPlainName(viewName)) return false;
    try {
        auto st =
            connection->prepare(QStringLiteral("SELECT * FROM [") + viewName + QStringLiteral("]"));
        st.next();  // a view whose text no longer fits the tables fails here
        return true;
    } catch (const AppError&) {
        return false;
    }
}

void DBTool::AddViewHelper(db::Connection* connection, const std::vector<DbQuery>& views,
                           bool jetForm) {
    if (views.empty()) return;
    QString current;
    try {
        if (!connection || !connection->isOpen())
            throw AppError(ErrNo::CommandError, kCls, QStringLiteral("数据连接尚未建立。"));
        db::Transaction trans(*connection);
        for (const DbQuery& q : views) {
            current = q.Name;
            if (!isPlainName(q.Name))
                throw AppError(ErrNo::CommandError, kCls, QStringLiteral("无效的视图名。"));
            if (jetForm) {
                if (IsViewExists(connection, q.Name)) continue;
                connection->createView(q.Name, q.SQL);
            } else {
                connection->execute(QStringLiteral(" Create view [") + q.Name +
                                    QStringLiteral("] AS  ") + q.SQL);
            }
            checkView(*connection, q.Name);
        }
        trans.commit();
    } catch (const AppError& e) {
        AppError out =
            withDescription(e, QStringLiteral("添加视图[") + current +
                                   QStringLiteral("]失败。\r\n\r\n原因：") + e.description());
        out.extendSource(kCls, QStringLiteral("AddViewHelper"));
        throw out;
    }
}

void DBTool::UpdateProcedureHelper(db::Connection* connection, const QString& queryName,
                                   const QString& sqlText) {
    try {
        if (!connection || !connection->isOpen())
            throw AppError(ErrNo::CommandError, kCls, QStringLiteral("数据连接尚未建立。"));
        if (!isPlainName(queryName) || !connection->viewExists(queryName))
            throw AppError(ErrNo::ItemNotFound, kCls,
                           QStringLiteral("在对应所需名称或序数的集合中，未找到项目。"));
        // Stored queries are kept as views: the old definition goes only when the new one is in.
        db::Transaction trans(*connection);
        connection->execute(QStringLiteral("DROP VIEW [") + queryName + QStringLiteral("]"));
        connection->createView(queryName, sqlText);
        checkView(*connection, queryName);
        trans.commit();
    } catch (const AppError& e) {
        AppError out =
            withDescription(e, QStringLiteral("更新存储过程[") + queryName +
                                   QStringLiteral("]失败。\r\n\r\n原因：") + e.description());
        out.extendSource(kCls, QStringLiteral("UpdateProcedureHelper"));
        throw out;
    }
}

}  // namespace ds
