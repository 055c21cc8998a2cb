// A data sheet moved between a file and a database on the server (see SheetMigration.h).
#include "dbtools/SheetMigration.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <map>

#include "app/ServerInstallation.h"
#include "app/modGlobal.h"
#include "databook/Bussiness.h"
#include "databook/DataSheet.h"
#include "databook/dataBookCtler.h"
#include "databook/ops/FileModule.h"
#include "databook/ops/PendingFileOps.h"
#include "databook/ops/SheetFileOperation.h"
#include "databook/store/SheetStore.h"
#include "platform/Clock.h"
#include "platform/db/Maintenance.h"
#include "platform/db/ServerAddress.h"
#include "platform/db/SheetFileCopy.h"
#include "platform/db/TableDigest.h"
#include "platform/fs/FileOps.h"
#include "platform/fs/InUseLock.h"

namespace ds {
namespace {

const QString kCls = QStringLiteral("SheetMigration");
const QString kInfo = QStringLiteral("系统提示");
const QString kWarn = QStringLiteral("系统警告");
using Status = MigrationStatus;

// Why the sheet does not go, said before anything was made.
struct Refusal {
    Status status;
    QString text;
};
// The copy did not read back as the original.
struct Mismatch {
    QString why;
};

QString quoted(const QString& s) { return QStringLiteral("“") + s + QStringLiteral("”"); }

// The columns of a table in one order, as the digests read them.
QStringList columnNames(db::Connection& c, const QString& table) {
    QStringList names;
    for (const auto& col : c.columns(table)) names << col.name.toLower();
    names.sort();
    return names;
}

// What every table of the original holds, and the checks of a copy against it. The tables and
// their columns are read first; each table's rows are digested as the copy reads them
// (copyTableRowsDigested), so the original is read once.
class SheetContent {
  public:
    void expect(db::Connection& c) {
        for (const QString& t : c.tables()) m_tables[t].columns = columnNames(c, t);
    }
    // The digest of a table's rows as they were copied.
    void copied(const QString& table, const db::TableDigest& digest) {
        auto it = m_tables.find(table);
        if (it == m_tables.end())
            for (it = m_tables.begin(); it != m_tables.end(); ++it)
                if (it->first.compare(table, Qt::CaseInsensitive) == 0) break;
        if (it == m_tables.end() || it->second.copied)
            throw Mismatch{QStringLiteral("复制了原账套中没有的数据表") + quoted(table)};
        it->second.digest = digest;
        it->second.copied = true;
        m_rows += digest.rows;
        ++m_copied;
    }
    // The copy's progress: tables done of all.
    void tick(ProgressScope& progress) const {
        progress.step(m_copied, QStringLiteral("正在复制数据..."));
    }
    // Raises Mismatch at the first table that differs.
    void check(db::Connection& copy, ProgressScope& progress) const {
        qint64 done = 0;
        progress.setTotal(m_rows);
        for (const auto& [t, entry] : m_tables) {
            if (!entry.copied)
                throw Mismatch{QStringLiteral("数据表") + quoted(t) + QStringLiteral("没有复制。")};
            const QString text = QStringLiteral("正在核对数据表 ") + t;
            progress.step(done, text);
            if (!copy.tableExists(t))
                throw Mismatch{QStringLiteral("迁移后的账套中没有数据表") + quoted(t)};
            const QStringList there = columnNames(copy, t);
            for (const QString& col : entry.columns)
                if (!there.contains(col))
                    throw Mismatch{QStringLiteral("迁移后的数据表") + quoted(t) +
                                   QStringLiteral("中没有数据列") + quoted(col)};
            const db::TableDigest d = db::digestTable(
                copy, t, entry.columns, [&](qint64 n) { progress.step(done + n, text); });
            if (d.rows != entry.digest.rows)
                throw Mismatch{QStringLiteral("数据表") + quoted(t) +
                               QStringLiteral("的行数不一致：原账套 %1 行，迁移后 %2 行。")
                                   .arg(entry.digest.rows)
                                   .arg(d.rows)};
            if (d != entry.digest)
                throw Mismatch{QStringLiteral("数据表") + quoted(t) +
                               QStringLiteral("的校验和不一致：原账套 %1，迁移后 %2。")
                                   .arg(entry.digest.checksum(), d.checksum())};
            done += d.rows;
        }
    }
    int tables() const { return static_cast<int>(m_tables.size()); }
    qint64 rows() const { return m_rows; }

  private:
    struct Table {
        QStringList columns;
        db::TableDigest digest;
        bool copied = false;
    };
    std::map<QString, Table> m_tables;
    qint64 m_rows = 0;
    int m_copied = 0;
};

// The sheet's own record, in the copy, names its new place.
void pointOwnRecord(db::Connection& copy, const QString& guid, const QString& location) {
    if (copy.execute(QStringLiteral("UPDATE System_DataSheet SET Path=? WHERE [GUID]=?"),
                     {location, guid}) != 1)
        throw Mismatch{QStringLiteral("迁移后的账套中没有它自己的账套记录。")};
}

class Migration {
  public:
    explicit Migration(const QString& guid)
        : m_guid(guid.trimmed()), m_op(QStringLiteral("migrate")) {}
    MigrationResult run(bool toServer, const QString& folder);

  private:
    void lockAndLoad();
    void toServer();
    void toFile(const QString& folder);
    QString fileTarget(const QString& folder, QString& blank) const;
    QString freeRecyclerName(db::Connection& book) const;
    void registerAt(const QString& location);
    void registerKeptDatabase(db::Connection& book);
    void putOldAside();
    void report(bool toServer) const;
    Refusal inUse() const {
        return {Status::InUse, QStringLiteral("账套") + quoted(m_sheet->Name()) +
                                   QStringLiteral("正在使用中，请先关闭使用它的程序，再迁移。")};
    }

    QString m_guid;
    SheetFileOperation m_op;
    std::unique_ptr<DataSheet> m_sheet;
    MigrationResult m_result;
};

void Migration::lockAndLoad() {
    if (!m_op.lockSheet(m_guid))
        throw Refusal{Status::InUse, QStringLiteral("账套正在被另一个操作使用，请稍后再迁移。")};
    const auto row = m_op.registration();
    if (!row)
        throw Refusal{Status::NotFound, QStringLiteral("账套库中没有 GUID 为 ") + m_guid +
                                            QStringLiteral(" 的账套。")};
    m_sheet = DataSheet::CopyDataSheetFromRecord(*row);
    const QString name = quoted(m_sheet->Name());
    if (m_sheet->IsRecycler())
        throw Refusal{Status::Refused, QStringLiteral("账套") + name +
                                           QStringLiteral("在回收站中，不能迁移，请先撤消删除。")};
    if (m_sheet->IsLinkSheet())
        throw Refusal{Status::Refused,
                      QStringLiteral("账套") + name +
                          QStringLiteral("是客户端链接账套，本机不保存它的业务数据，不能迁移。")};
}

QString Migration::freeRecyclerName(db::Connection& book) const {
    const QString folder = dataBookCtler().DataRecyclerFolder();
    const QString stem = m_sheet->Name() + QStringLiteral("_迁移到服务器前_") +
                         Clock::now().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString ext = dataBookCtler::DataSheetFileExtend();
    QString target = PathJoin(folder, stem + ext);
    for (int n = 2; QFileInfo::exists(target) || PendingFileOps::isReserved(book, target); ++n)
        target = PathJoin(folder, stem + QLatin1Char('-') + QString::number(n) + ext);
    return target;
}

void Migration::toServer() {
    const QString path = m_sheet->Path();
    const QString name = m_sheet->Name();
    if (m_sheet->IsServerSheet())
        throw Refusal{Status::Refused, QStringLiteral("账套") + quoted(name) +
                                           QStringLiteral("已经保存在数据库服务器上。")};
    if (!QFileInfo(path).isFile())
        throw Refusal{Status::NotFound, DataSheet::MissingFileText(path)};
    if (name.toUtf8().size() > db::PgServer::MaxNameBytes)
        throw Refusal{Status::Refused,
                      QStringLiteral("账套名称") + quoted(name) +
                          QStringLiteral("超过数据库名称的长度上限（63 字节），不能迁移到服务器；"
                                         "请先用“编辑账套”改短名称。")};
    InUseLock fileLock;
    if (!fileLock.acquire(path, true)) throw inUse();
    // What a crash of the main program left in the file's journal is rolled back first.
    SheetStore::of(path).settle(path);
    const db::PgServer server = InstallationServer().server();
    const QString target = server.address(name);
    const Refusal taken{Status::Refused, QStringLiteral("数据库服务器上已有名为") + quoted(name) +
                                             QStringLiteral("的数据库，不能迁移；请先用“编辑账套”"
                                                            "改名。")};
    if (server.exists(name)) throw taken;
    PendingFileOp& rec = m_op.record();
    rec.oldFile = path;
    rec.newFile = target;
    rec.tempFile = server.address(ServerTempName());
    m_op.prepare([&](db::Connection& book) {
        if (PendingFileOps::isReserved(book, target)) throw taken;
        rec.asideFile = freeRecyclerName(book);
    });
    const QString temp = db::ServerAddress::parse(rec.tempFile)->database;
    {
        ProgressScope progress(
            QStringLiteral("正在迁移账套") + quoted(name) + QStringLiteral("到数据库服务器..."), 0);
        SheetContent original;
        {
            auto file = db::Connection::openUnchecked(path, false, true);
            original.expect(*file);
        }
        progress.setTotal(original.tables());
        server.createFromFile(
            path, temp, [&] { original.tick(progress); },
            [&](const QString& t, const db::TableDigest& d) { original.copied(t, d); });
        auto copy = server.open(temp);
        original.check(*copy, progress);
        pointOwnRecord(*copy, m_guid, target);
        m_result.tables = original.tables();
        m_result.rows = original.rows();
    }
    if (!server.renameNoReplace(temp, name)) throw taken;
    registerAt(target);
    putOldAside();
}

// The new file's place in `folder` (default: the data-sheet folder), and the template it is made
// from.
QString Migration::fileTarget(const QString& folder, QString& blank) const {
    dataBookCtler ctl;
    const QString dir = folder.trimmed().isEmpty() ? ctl.DBFilesFolder() : folder.trimmed();
    if (!QFileInfo(dir).isDir())
        throw Refusal{Status::NotFound,
                      QStringLiteral("文件夹") + quoted(dir) + QStringLiteral("不存在。")};
    blank = ctl.DBBlankTmplFilePath();
    if (blank.isEmpty())
        throw Refusal{Status::NotFound, QStringLiteral("空白模板文件不存在，无法迁移为本地文件。")};
    return PathJoin(QFileInfo(dir).absoluteFilePath(),
                    m_sheet->Name() + dataBookCtler::DataSheetFileExtend());
}

void Migration::toFile(const QString& folder) {
    const QString address = m_sheet->Path();
    const QString name = m_sheet->Name();
    if (!m_sheet->IsServerSheet())
        throw Refusal{Status::Refused, QStringLiteral("账套") + quoted(name) +
                                           QStringLiteral("已经是本地文件账套。")};
    const db::PgServer server = ServerOfAddress(address);
    const QString database = db::ServerAddress::parse(address)->database;
    if (!server.exists(database))
        throw Refusal{Status::NotFound, QStringLiteral("服务器上没有账套") + quoted(name) +
                                            QStringLiteral("的数据库") + quoted(database) +
                                            QStringLiteral("。")};
    if (!server.allowsConnections(database))
        throw Refusal{Status::Refused,
                      QStringLiteral("账套") + quoted(name) +
                          QStringLiteral("的数据库不接受连接（已分离），不能迁移。")};
    if (server.otherSessions(database) > 0) throw inUse();
    QString blank;
    const QString target = fileTarget(folder, blank);
    const Refusal taken{Status::Refused,
                        QStringLiteral("文件夹") + quoted(QFileInfo(target).absolutePath()) +
                            QStringLiteral("中已有文件") + quoted(QFileInfo(target).fileName()) +
                            QStringLiteral("，不能迁移；请另选文件夹或先改名。")};
    if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) throw taken;
    PendingFileOp& rec = m_op.record();
    rec.oldFile = address;
    rec.newFile = target;
    rec.tempFile = FileOps::siblingTempPath(target);
    m_op.prepare([&](db::Connection& book) {
        if (PendingFileOps::isReserved(book, target)) throw taken;
        rec.asideFile = server.address(ServerRecycleName());
    });
    {
        // Our session first, then the door closes: nobody comes in while it is copied, and whoever
        // was there before keeps the sheet.
        auto source = server.open(database);
        server.setAllowConnections(database, false);
        if (server.otherSessions(database, source.get()) > 0) throw inUse();
        ProgressScope progress(
            QStringLiteral("正在把账套") + quoted(name) + QStringLiteral("迁移为本地文件..."), 0);
        SheetContent original;
        original.expect(*source);
        progress.setTotal(original.tables());
        FileOps::TempFile file(target, rec.tempFile);
        file.fill(blank);
        try {
            db::copySheetIntoFile(
                *source, file.path(), [&] { original.tick(progress); },
                [&](const QString& t, const db::TableDigest& d) { original.copied(t, d); });
        } catch (const AppError& e) {
            // A table or column the file cannot hold: the copy would not read back the same.
            if (e.number() != ServerError::TemplateLacks) throw;
            throw Mismatch{e.description()};
        }
        source.reset();
        {
            auto copy = db::Connection::openUnchecked(file.path(), false);
            original.check(*copy, progress);
            pointOwnRecord(*copy, m_guid, target);
        }
        const QString check = db::integrityCheck(file.path());
        if (check != QLatin1String("ok"))
            throw Mismatch{QStringLiteral("迁移后的文件未通过完整性检查：") + check};
        if (!file.placeAt(target, false)) throw taken;
        m_result.tables = original.tables();
        m_result.rows = original.rows();
    }
    registerAt(target);
    putOldAside();
}

// The database a migration to a file puts aside is a recycled server sheet of its own, registered
// under a new GUID with the migrated sheet's remark and company: the recycler lists it, undo
// brings it back under its old name taking connections again, a permanent delete drops it. Names
// and codes are one per sheet, the recycler's too, so it is named after the sheet with
// "（迁移前）" and takes the next free code. Its own record follows when it is renamed aside
// (PendingMigration.cpp).
void Migration::registerKeptDatabase(db::Connection& book) {
    const auto row =
        book.queryOne(QStringLiteral("SELECT * FROM System_DataSheet WHERE [GUID]=?"), {m_guid});
    if (!row)
        throw AppError(ErrNo::ObjectNotFound, kCls, QStringLiteral("账套已被另一个操作删除。"));
    auto kept = DataSheet::CopyDataSheetFromRecord(*row);
    const auto taken = [&](const QString& column, const QString& value) {
        return book.scalar(QStringLiteral("SELECT COUNT(*) FROM System_DataSheet WHERE [") +
                               column + QStringLiteral("]=?"),
                           {value})
                       .toLongLong() > 0 ||
               (column == QLatin1String("Name")
                    ? PendingFileOps::isNameReserved(book, value, QString())
                    : PendingFileOps::isCodeReserved(book, value, QString()));
    };
    const QString base = kept->Name() + QStringLiteral("（迁移前）");
    QString name = base;
    for (int n = 2; taken(QStringLiteral("Name"), name); ++n) name = base + QString::number(n);
    qint64 top = 0;
    for (const auto& r : book.query(QStringLiteral("SELECT Code FROM System_DataSheet")))
        top = std::max(top, r.text(QStringLiteral("Code")).trimmed().toLongLong());
    QString code;
    for (qint64 n = top + 1; code.isEmpty() || taken(QStringLiteral("Code"), code); ++n)
        code = QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0'));
    kept->setName(name);
    kept->setCode(code);
    Bussiness& biz = kept->OwnerBiz();
    biz.setDataSheetGUID(m_guid);
    const bool company =
        book.scalar(QStringLiteral("SELECT COUNT(*) FROM CompanyInfo WHERE DataSheetGUID=?"),
                    {m_guid})
            .toLongLong() > 0;
    if (company) biz.GetData(book);
    const QString guid = DataSheet::GenGuid();
    kept->Save(book, guid);
    book.execute(QStringLiteral("UPDATE System_DataSheet SET IsRecycler=TRUE, RecyclerFileName=? "
                                "WHERE [GUID]=?"),
                 {m_op.record().asideFile, guid});
    if (company) biz.Save(book);
}

// The registration names the new place, in one transaction with the record, which from now on
// says that only the old one is left to put aside.
void Migration::registerAt(const QString& location) {
    m_op.commit(
        [&](db::Connection& book) {
            if (SheetStore::isServer(m_sheet->Path())) registerKeptDatabase(book);
            if (book.execute(QStringLiteral("UPDATE System_DataSheet SET Path=? WHERE [GUID]=?"),
                             {location, m_guid}) != 1)
                throw AppError(ErrNo::ObjectNotFound, kCls,
                               QStringLiteral("账套已被另一个操作删除。"));
        },
        m_sheet->Path());
    m_result.location = location;
    m_result.keptAt = m_op.record().asideFile;
    m_result.status = Status::Done;
}

void Migration::putOldAside() {
    try {
        m_op.finish();
        m_result.oldKept = true;
    } catch (const AppError& e) {
        // Migrated all the same; the recovery puts the old one aside.
        m_result.errorNumber = e.number();
    }
}

void Migration::report(bool toServer) const {
    const QString name = quoted(m_sheet->Name());
    QString text =
        (toServer ? QStringLiteral("账套") + name + QStringLiteral("已迁移到数据库服务器：")
                  : QStringLiteral("账套") + name + QStringLiteral("已迁移为本地文件：")) +
        QStringLiteral("\r\n") + db::ServerAddress::readable(m_result.location) +
        QStringLiteral("\r\n\r\n已核对 %1 个数据表、%2 行数据，行数和校验和全部一致。")
            .arg(m_result.tables)
            .arg(m_result.rows);
    if (!m_result.oldKept)
        text += QStringLiteral("\r\n\r\n原来的") +
                (toServer ? QStringLiteral("账套文件") : QStringLiteral("数据库")) +
                QStringLiteral("暂时未能移走，下次启动账套管理器或执行管理命令时会再试。");
    else if (toServer)
        text += QStringLiteral("\r\n\r\n原账套文件已移入回收站文件夹：\r\n") + m_result.keptAt;
    else
        text += QStringLiteral("\r\n\r\n原数据库已保留在服务器上，名为") +
                quoted(db::ServerAddress::parse(m_result.keptAt)->database) +
                QStringLiteral("（可恢复）；它不再接受连接。");
    MsgBox(text, MsgIcon::Information, MsgButtons::Ok, kInfo);
}

MigrationResult Migration::run(bool toServer, const QString& folder) {
    QString name = m_guid;
    // Whatever was made goes before the user is told, and the sheet is usable again.
    const auto fail = [&](Status status, int32_t number, const QString& text, MsgIcon icon) {
        try {
            m_op.rollback();
        } catch (const AppError&) {
            // The record stays: the recovery finishes undoing it.
        }
        m_result.status = status;
        m_result.errorNumber = number;
        MsgBox(text, icon, MsgButtons::Ok, kWarn);
        return m_result;
    };
    try {
        if (!IsServerInstallation())
            throw Refusal{
                Status::NotServerInstallation,
                QStringLiteral("只有服务器安装（ds-install --server）才能把账套迁移到数据库"
                               "服务器或迁移为本地文件。")};
        BusyCursor busy;
        lockAndLoad();
        name = m_sheet->Name();
        if (toServer)
            this->toServer();
        else
            toFile(folder);
    } catch (const Refusal& r) {
        return fail(r.status, 0, r.text, MsgIcon::Exclamation);
    } catch (const Mismatch& m) {
        return fail(Status::Mismatch, ErrNo::FileMissingOrNotDb,
                    QStringLiteral("迁移账套") + quoted(name) +
                        QStringLiteral("时核对数据未通过，账套仍在原处，没有改动。\r\n\r\n原因：") +
                        m.why,
                    MsgIcon::Critical);
    } catch (const AppError& e) {
        return fail(Status::Failed, e.number(),
                    QStringLiteral("迁移账套") + quoted(name) +
                        QStringLiteral("失败，账套仍在原处，没有改动。\r\n\r\n原因：") +
                        e.description(),
                    MsgIcon::Critical);
    }
    report(toServer);
    return m_result;
}

}  // namespace

MigrationResult MigrateSheetToServer(const QString& guid) { return Migration(guid).run(true, {}); }

MigrationResult MigrateSheetToFile(const QString& guid, const QString& folder) {
    return Migration(guid).run(false, folder);
}

}  // namespace ds
