#include "dbtools/BackupReader.h"

#include <sodium.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStorageInfo>

#include "app/modGlobal.h"
#include "databook/dataBookCtler.h"
#include "dbtools/EncryptedBackup.h"
#include "dbtools/SheetLayout.h"
#include "dbtools/ZstdFile.h"
#include "platform/PlainFailure.h"
#include "platform/UserHost.h"
#include "platform/db/Connection.h"
#include "platform/db/Maintenance.h"
#include "platform/db/pg/PgServer.h"
#include "platform/db/sqlite/SqliteFileHeader.h"
#include "platform/fs/FileOps.h"
#include "platform/fs/InUseLock.h"

namespace ds {
namespace {

// Room kept free on the disk of the working copy, for the data sheets and journals beside it.
constexpr qint64 kReserveBytes = 16 * 1024 * 1024;

using Kind = BackupReader::Kind;

QString q(const QString& s) { return QStringLiteral("“") + s + QStringLiteral("”"); }

BackupReader::Refusal damaged(Kind kind, const QString& path, const QString& reason) {
    const QString head = kind == Kind::Archive     ? QStringLiteral("压缩备份文件")
                         : kind == Kind::Encrypted ? QStringLiteral("加密备份文件")
                                                   : QStringLiteral("备份文件");
    return BackupReader::Refusal(
        ErrNo::FileMissingOrNotDb,
        head + q(path) + QStringLiteral("已损坏，无法用于恢复。\r\n\r\n原因：") + reason, reason);
}

BackupReader::Refusal foreign(const QString& path, const QString& reason) {
    return BackupReader::Refusal(
        ErrNo::FileMissingOrNotDb,
        QStringLiteral("备份文件") + q(path) +
            QStringLiteral("不是本程序可以使用的账套文件，无法用于恢复。\r\n\r\n原因：") + reason,
        reason);
}

BackupReader::Refusal cannotCopy(const QString& path, const AppError& e) {
    BackupReader::Refusal r(e.number(),
                            QStringLiteral("无法读出备份文件") + q(path) +
                                QStringLiteral("。\r\n\r\n原因：") + e.description(),
                            e.description());
    r.setEngineText(e.engineText());
    return r;
}

BackupReader::PassphraseSource& passphraseSource() {
    static BackupReader::PassphraseSource source;
    return source;
}

qint64 roomIn(const QString& folder) {
    QStorageInfo disk(folder);
    disk.refresh();
    return std::max<qint64>(0, disk.bytesAvailable() - kReserveBytes);
}

}  // namespace

BackupReader::~BackupReader() = default;

std::unique_ptr<FileOps::TempFile> BackupReader::takeCopy() { return std::move(m_copy); }

namespace {
std::unique_ptr<BackupReader>& kept() {
    static std::unique_ptr<BackupReader> reader;
    return reader;
}
}  // namespace

void BackupReader::SetPassphraseSource(PassphraseSource source) {
    passphraseSource() = std::move(source);
}

QString BackupReader::KeepForRestore(std::unique_ptr<BackupReader> reader) {
    kept() = std::move(reader);
    return kept() ? kept()->sheetFile() : QString();
}

QString BackupReader::KeptCopyOf(const QString& path) {
    const auto& r = kept();
    if (r && !path.trimmed().isEmpty() && QFileInfo(path.trimmed()).absoluteFilePath() == r->path())
        return r->sheetFile();
    return path;
}

QString BackupReader::WorkFolder(const QString& backup) {
    const QString sheets = dataBookCtler().DBFilesFolder();
    if (!sheets.isEmpty() && QFileInfo(sheets).isDir() && QFileInfo(sheets).isWritable())
        return QFileInfo(sheets).absoluteFilePath();
    // No data-sheet folder (a bare tool run): beside the backup, where the recovery of a backup
    // folder looks as well.
    return QFileInfo(backup).absolutePath();
}

BackupReader::Kind BackupReader::kindOf(const QString& path) {
    if (db::PgServer::isDumpArchive(path)) return Kind::Dump;
    if (ZstdFile::hasMagic(path)) return Kind::Archive;
    if (EncryptedBackup::HasMagic(path)) return Kind::Encrypted;
    return Kind::Sheet;
}

bool BackupReader::dumpRowCounts(const QString& file, std::vector<std::pair<QString, qint64>>& out,
                                 QString& why) {
    const QString program = db::PgServer::clientProgram(QStringLiteral("pg_restore"));
    if (program.isEmpty()) {
        why = QStringLiteral("找不到 pg_restore 程序");
        return false;
    }
    QProcess p;
    p.start(program, {QStringLiteral("--data-only"), QStringLiteral("--file=-"), file});
    if (!p.waitForStarted(30000)) {
        why = p.errorString();
        return false;
    }
    static const QRegularExpression copyLine(
        QStringLiteral("^COPY (?:\"?[^\". ]+\"?\\.)?\"?([^\" (]+)\"? .*FROM stdin;$"));
    QByteArray pending;
    int current = -1;
    auto take = [&](const QByteArray& line) {
        if (current < 0) {
            const auto m = copyLine.match(QString::fromUtf8(line));
            if (m.hasMatch()) {
                out.emplace_back(m.captured(1), 0);
                current = int(out.size()) - 1;
            }
        } else if (line == "\\.") {
            current = -1;
        } else {
            ++out[current].second;
        }
    };
    while (p.state() != QProcess::NotRunning || p.bytesAvailable() > 0) {
        if (p.bytesAvailable() == 0 && !p.waitForReadyRead(60000) && p.bytesAvailable() == 0) break;
        pending += p.readAllStandardOutput();
        qsizetype nl;
        while ((nl = pending.indexOf('\n')) >= 0) {
            take(pending.left(nl));
            pending.remove(0, nl + 1);
        }
    }
    p.waitForFinished(60000);
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        why = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
        if (why.isEmpty()) why = QStringLiteral("pg_restore 未能读完备份");
        return false;
    }
    return true;
}

std::unique_ptr<BackupReader> BackupReader::open(const QString& given) {
    std::unique_ptr<BackupReader> r(new BackupReader());
    r->m_path = QFileInfo(given).absoluteFilePath();
    const QString& path = r->m_path;
    if (!QFileInfo(path).isFile())
        throw Refusal(ErrNo::FileNotFound,
                      QStringLiteral("指定的备份文件 ") + path + QStringLiteral(" 不存在"),
                      QStringLiteral("备份文件不存在"));
    r->m_kind = kindOf(path);
    if (r->m_kind == Kind::Dump) {
        // Read back whole by pg_restore --list, which needs no server; the server side restores
        // it into a database of its own before anything takes it for a sheet.
        const QString why = db::PgServer(QString(), 0, {}).checkDump(path);
        if (!why.isEmpty()) throw damaged(Kind::Dump, path, QStringLiteral("备份无法读出：") + why);
        r->m_sheetFile = path;
        return r;
    }
    const QString folder = WorkFolder(path);
    try {
        r->m_copy =
            std::make_unique<FileOps::TempFile>(QDir(folder).filePath(QFileInfo(path).fileName()));
    } catch (const AppError& e) {
        throw cannotCopy(path, e);
    }
    r->m_sheetFile = r->m_copy->path();
    QFile::setPermissions(r->m_sheetFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (r->m_kind == Kind::Encrypted) {
        r->decrypt();
        // The second copy of a server sheet's backup: a dump once decrypted, read as a dump
        // from the working copy.
        if (kindOf(r->m_sheetFile) == Kind::Dump) {
            r->m_kind = Kind::Dump;
            const QString why = db::PgServer(QString(), 0, {}).checkDump(r->m_sheetFile);
            if (!why.isEmpty())
                throw damaged(Kind::Encrypted, path, QStringLiteral("备份无法读出：") + why);
            return r;
        }
    } else if (r->m_kind == Kind::Archive) {
        ZstdFile::UnpackBounds bounds;
        bounds.limit = roomIn(folder);
        bounds.headSize = db::kFileMagicSize;
        bounds.headOk = db::hasFileMagic;
        bounds.headRefusal = QStringLiteral("压缩文件中的内容不是账套文件");
        try {
            ZstdFile::unpackBounded(path, r->m_sheetFile, bounds);
        } catch (const AppError& e) {
            if (e.number() == ErrNo::FileMissingOrNotDb)
                throw damaged(Kind::Archive, path, e.description());
            throw cannotCopy(path, e);
        }
    } else {
        const db::FileHeader h = db::readFileHeader(path);
        if (!h.magic)
            throw foreign(path, h.fileBytes == 0
                                    ? QStringLiteral("文件是空的")
                                    : QStringLiteral("不是数据库文件（文件头不对），不是账套文件"));
        // A transaction cut short left a hot journal: rolled back first, as the next writer of
        // the file would, under its exclusive lock (a running transaction owns its journal).
        if (db::hasJournal(path)) {
            InUseLock lock;
            if (lock.acquire(path, true)) {
                try {
                    db::recoverJournal(path);
                } catch (const AppError&) {
                    // Judged below: the copy's check tells what stands in the way.
                }
            }
        }
        // Changes still in a write-ahead log beside the file would be lost by a copy of it alone.
        const QFileInfo wal(path + QStringLiteral("-wal"));
        if (wal.isFile() && wal.size() > 0)
            throw foreign(path,
                          QStringLiteral("文件旁有未并入的预写日志") + q(wal.fileName()) +
                              QStringLiteral("，只复制备份文件会丢失其中的改动。请先用建立它的程序"
                                             "打开并关闭这个文件，再恢复。"));
        if (h.fileBytes > roomIn(folder))
            throw cannotCopy(path, AppError(ErrNo::DiskFull, QStringLiteral("BackupReader"),
                                            diskFullText(r->m_sheetFile)));
        try {
            r->m_copy->fill(path);
        } catch (const AppError& e) {
            throw cannotCopy(path, e);
        }
    }
    r->judge();
    return r;
}

// The encrypted backup, decrypted into the working copy within the room left on its disk.
void BackupReader::decrypt() {
    const QString& path = m_path;
    QByteArray passphrase;
    try {
        if (passphraseSource()) passphrase = passphraseSource()(path);
    } catch (const AppError& e) {
        throw Refusal(e.number(),
                      QStringLiteral("无法取得加密备份文件") + q(path) +
                          QStringLiteral("的口令。\r\n\r\n原因：") + e.description(),
                      e.description());
    }
    const auto wipe = [&] {
        sodium_memzero(passphrase.data(), static_cast<size_t>(passphrase.size()));
    };
    if (passphrase.isEmpty())
        throw Refusal(ErrNo::AuthFailed,
                      QStringLiteral("备份文件") + q(path) +
                          QStringLiteral("是加密的备份，没有口令无法使用。"),
                      QStringLiteral("没有提供口令"));
    const qint64 room = roomIn(WorkFolder(path));
    QFile out(m_sheetFile);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        wipe();
        throw cannotCopy(path, AppError(ErrNo::PermissionDenied, QStringLiteral("BackupReader"),
                                        QStringLiteral("无法写入文件：") + m_sheetFile));
    }
    qint64 written = 0;
    try {
        EncryptedBackup::Decrypt(path, passphrase, [&](const char* data, qint64 n) {
            written += n;
            if (written > room)
                throw AppError(ErrNo::DiskFull, QStringLiteral("BackupReader"),
                               diskFullText(m_sheetFile));
            if (out.write(data, n) != n)
                throw AppError(ErrNo::DiskIoError, QStringLiteral("BackupReader"),
                               diskIoText(m_sheetFile));
        });
    } catch (const AppError& e) {
        wipe();
        if (e.number() == ErrNo::AuthFailed)
            throw Refusal(ErrNo::AuthFailed,
                          QStringLiteral("加密备份文件") + q(path) +
                              QStringLiteral("的口令不正确，无法解密。\r\n\r\n请检查口令后再试。"),
                          QStringLiteral("口令不正确"));
        if (e.number() == ErrNo::FileMissingOrNotDb)
            throw damaged(Kind::Encrypted, path, e.description());
        throw cannotCopy(path, e);
    }
    wipe();
    if (!out.flush())
        throw cannotCopy(path, AppError(ErrNo::DiskIoError, QStringLiteral("BackupReader"),
                                        diskIoText(m_sheetFile)));
}

void BackupReader::judge() {
    const db::FileHeader h = db::readFileHeader(m_sheetFile);
    if (!h.magic || h.pageSize == 0)
        throw foreign(m_path, QStringLiteral("不是数据库文件（文件头不对），不是账套文件"));
    if (h.truncated() || h.fileBytes % h.pageSize != 0)
        throw damaged(m_kind, m_path, QStringLiteral("文件不完整（可能在复制或传送时被截断）"));
    if (h.wal) {
        // The log beside the backup was empty or missing: the file holds every committed change.
        db::setRollbackJournal(m_sheetFile);
        m_notes << QStringLiteral("备份文件") + q(QFileInfo(m_path).fileName()) +
                       QStringLiteral(
                           "使用预写日志（WAL）模式，恢复的账套已改为普通的回滚日志模式；"
                           "数据没有改变。");
    }
    QString why;
    bool checked = false;  // past the integrity check
    try {
        auto c = db::Connection::openOutside(m_sheetFile);
        QStringList problems;
        for (const auto& row : c->query(QStringLiteral("PRAGMA integrity_check")))
            problems << row.value(0).toString();
        checked = true;
        if (problems != QStringList{QStringLiteral("ok")}) {
            // The engine's findings go into the details; the user reads what they mean.
            Refusal r = damaged(m_kind, m_path, QStringLiteral("未通过完整性检查（文件已损坏）"));
            r.setEngineText(problems.join(QStringLiteral("; ")));
            throw r;
        }
        why = SheetLayout::Mismatch(*c, dataBookCtler().DBBlankTmplFilePath());
        if (why.isEmpty()) {
            const auto row = c->queryOne(QStringLiteral("SELECT [GUID] FROM System_DataSheet"));
            m_guid = row ? row->value(0).toString().trimmed() : QString();
        }
    } catch (const Refusal&) {
        throw;
    } catch (const AppError& e) {
        // The engine's own words stay in the details; the user reads what it means.
        if (e.number() == ErrNo::DiskIoError || e.number() == ErrNo::DiskFull)
            throw cannotCopy(m_path, e);
        Refusal r = damaged(m_kind, m_path,
                            checked ? QStringLiteral("文件已损坏，或不是账套文件")
                                    : QStringLiteral("未通过完整性检查（文件已损坏）"));
        r.setEngineText(e.engineText().isEmpty() ? e.description() : e.engineText());
        throw r;
    }
    if (!why.isEmpty()) throw foreign(m_path, why);
}

std::unique_ptr<BackupReader> BackupReader::openForUser(const QString& path, int32_t* error) {
    if (error) *error = 0;
    try {
        std::unique_ptr<BackupReader> r;
        {
            BusyCursor busy;
            r = open(path);
        }
        if (!r->notes().isEmpty())
            MsgBox(r->notes().join(QStringLiteral("\r\n")), MsgIcon::Information, MsgButtons::Ok,
                   QStringLiteral("系统提示"));
        return r;
    } catch (const AppError& e) {
        if (error) *error = e.number();
        const bool missing = e.number() == ErrNo::FileNotFound;
        FailureMsgBox(e.number(), e.description(),
                      missing ? MsgIcon::Exclamation : MsgIcon::Critical,
                      missing ? QStringLiteral("文件丢失") : QStringLiteral("错误"));
        return nullptr;
    }
}

}  // namespace ds
