#include "platform/db/Workgroup.h"

#include <sodium.h>

#include <QCryptographicHash>
#include <QFileInfo>
#include <QHash>
#include <QMutex>

#include "platform/db/Connection.h"

namespace ds::db::Workgroup {
namespace {

const char* kSchema =
    "CREATE TABLE IF NOT EXISTS Workgroup (id INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS Users (name TEXT PRIMARY KEY COLLATE NOCASE,"
    " passwordHash TEXT NOT NULL);";

void ensureSodium() {
    static const int ok = sodium_init();
    (void)ok;
}

AppError authError() {
    return AppError(ErrNo::AuthFailed, QStringLiteral("Workgroup"),
                    QStringLiteral("不是有效的帐户名称或密码。"));
}

// The accounts of the workgroup files are the program's own, with defaults that ship with it:
// the hash keeps them out of the file in the clear, it does not guard a secret chosen by a
// person. So every open of every command pays for it, these parameters are chosen to cost a few
// milliseconds and a few MB (the interactive preset costs 64 MiB and a tenth of a second). Each
// hash string carries its own parameters, so files written with others keep verifying.
constexpr unsigned long long kHashPasses = 2;
constexpr size_t kHashMemoryBytes = size_t{2} << 20;

// A successful check is remembered for this process, keyed by the workgroup file's state and a
// digest of the credentials: one Argon2id run per workgroup file and account per process.
QMutex g_cacheLock;
QHash<QByteArray, int32_t> g_verified;

QByteArray cacheKey(const QString& path, const QString& user, const QString& password) {
    QFileInfo fi(path);
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(fi.canonicalFilePath().toUtf8());
    h.addData(QByteArray::number(fi.lastModified().toMSecsSinceEpoch()));
    h.addData(QByteArray::number(fi.size()));
    h.addData(user.toLower().toUtf8());
    h.addData(QByteArray(1, '\0'));
    h.addData(password.toUtf8());
    return h.result();
}

}  // namespace

void create(const QString& path, int32_t workgroupId) {
    auto c = Connection::openUnchecked(path, true);
    c->executeScript(QString::fromLatin1(kSchema));
    Transaction t(*c);
    c->execute(QStringLiteral("DELETE FROM Workgroup"));
    c->execute(QStringLiteral("INSERT INTO Workgroup (id) VALUES (?)"), {workgroupId});
    t.commit();
}

void setUser(const QString& path, const QString& user, const QString& password) {
    ensureSodium();
    char hash[crypto_pwhash_STRBYTES];
    const QByteArray pw = password.toUtf8();
    if (crypto_pwhash_str_alg(hash, pw.constData(), static_cast<unsigned long long>(pw.size()),
                              kHashPasses, kHashMemoryBytes, crypto_pwhash_ALG_ARGON2ID13) != 0) {
        throw AppError(ErrNo::FileMissingOrNotDb, QStringLiteral("Workgroup.setUser"),
                       QStringLiteral("内存不足，无法保存密码。"));
    }
    auto c = Connection::openUnchecked(path, false);
    c->execute(
        QStringLiteral("INSERT INTO Users (name, passwordHash) VALUES (?, ?) "
                       "ON CONFLICT(name) DO UPDATE SET passwordHash = excluded.passwordHash"),
        {user, QString::fromLatin1(hash)});
}

int32_t authenticate(const QString& path, const QString& user, const QString& password) {
    const QByteArray key = cacheKey(path, user, password);
    {
        QMutexLocker l(&g_cacheLock);
        auto it = g_verified.constFind(key);
        if (it != g_verified.constEnd()) return *it;
    }
    ensureSodium();
    std::unique_ptr<Connection> c;
    std::optional<Row> row;
    int32_t id = 0;
    try {
        c = Connection::openUnchecked(path, false, true);
        row = c->queryOne(QStringLiteral("SELECT passwordHash FROM Users WHERE name = ?"), {user});
        id = static_cast<int32_t>(
            c->scalar(QStringLiteral("SELECT id FROM Workgroup")).toLongLong());
    } catch (const AppError&) {
        throw AppError(ErrNo::FileMissingOrNotDb, QStringLiteral("Workgroup"),
                       QStringLiteral("无法读取工作组信息文件。"));
    }
    if (!row) throw authError();
    const QByteArray hash = row->text(QStringLiteral("passwordHash")).toLatin1();
    const QByteArray pw = password.toUtf8();
    if (crypto_pwhash_str_verify(hash.constData(), pw.constData(),
                                 static_cast<unsigned long long>(pw.size())) != 0)
        throw authError();
    QMutexLocker l(&g_cacheLock);
    g_verified.insert(key, id);
    return id;
}

void stamp(const QString& dataFile, int32_t workgroupId) {
    auto c = Connection::openUnchecked(dataFile, false);
    c->execute(QStringLiteral("PRAGMA application_id = %1").arg(workgroupId));
}

}  // namespace ds::db::Workgroup
