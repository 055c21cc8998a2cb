#pragma once
// The second copy ("异地备份"): every new backup (the window's, the command line's and so the
// schedule's) is copied into a second folder, usually a NAS share or a USB disk, read back and
// compared with the backup, optionally encrypted with a passphrase (EncryptedBackup.h), and that
// folder keeps its own number of generations.
//
// The choices live in the settings store, section "BackupSchedule": SecondFolder (empty: no second
// copy), SecondKeep, SecondEncrypt, SecondPassphraseFile, and SecondMountRoot, the root of the file
// system the folder lay on when it was chosen. A USB disk that is not mounted leaves its empty
// mount point on the system disk: the copy is refused then rather than written to the wrong disk.
//
// The passphrase is never stored by the program: encryption reads it from a file the user keeps
// (only its path is a setting), so a scheduled run can encrypt without anyone present.
//
// A failed second copy never fails the backup: the result is recorded with the backup
// (BackupLog's second copy field) and said to whoever made it.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace ds {

struct SecondCopyConfig {
    QString folder;  // empty: no second copy
    int keep = 14;   // generations kept per data sheet in the second folder
    bool encrypt = false;
    QString passphraseFile;
    QString mountRoot;  // the file system's root when the folder was chosen; empty: not checked

    bool enabled() const { return !folder.trimmed().isEmpty(); }

    static SecondCopyConfig Load();
    // Stores the choices, with the mount root the folder lies on now.
    void Save() const;
    // Why the choices cannot be used; empty when they can (or when no second copy is set).
    QString Validate() const;
};

struct SecondCopyResult {
    enum class State { None, Done, Failed };
    State state = State::None;
    QString path;    // the copy, when done
    QString reason;  // why it failed, in the user's words
    QStringList pruned;
    QStringList notPruned;

    // One line for the user: "已复制到第二备份位置：…" or "复制到第二备份位置失败：…"; empty
    // when there is no second copy.
    QString Text() const;
};

namespace SecondCopy {

// The passphrase in the file `path`: its first line, without the line break. Raises AppError
// (53, 75, or 5 when it is empty) with a Chinese description.
QByteArray ReadPassphraseFile(const QString& path);

// Copies the backup at `backup` as `config` says. Never raises: a failure is the result.
SecondCopyResult Make(const QString& backup, const SecondCopyConfig& config);

// The backup-name builder's name a stamped backup file name was made from ("…_yyyyMMdd-HHmmss
// [-n].ext" → "….ext"); empty when the name carries no stamp.
QString BuilderNameOf(const QString& fileName);

}  // namespace SecondCopy
}  // namespace ds
