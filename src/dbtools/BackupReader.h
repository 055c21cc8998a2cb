#pragma once
// One reader for every kind of backup: a plain copy of a data-sheet file, a compressed archive
// ("压缩", SheetArchive.h), a server sheet's dump (pg_dump) or an encrypted copy (the second
// copy's, EncryptedBackup.h: decrypted with the passphrase the installed passphrase source gives
// into the working copy below, then judged as a plain copy, or as a dump when it holds one, whose
// kind() is then Dump with the decrypted dump as sheetFile()). Every consumer opens a backup
// through it: restore as new (the command and the restore wizard), restore over the original
// sheet, verify, and the backup history's check and restore buttons.
//
// A data-sheet backup is never used where it lies. It is copied (an archive: unpacked, within
// the room left on the disk and the size its frame declares, stopping at the first bytes that
// are no data sheet) into a temporary file of the program's naming in the data-sheet folder,
// which the recovery removes after a crash; that working copy is then judged: the engine's header
// (not cut short), its journal mode (write-ahead log turned into the ordinary rollback journal,
// said in a note), the integrity check, and the blank template's layout (SheetLayout.h), all read
// in the engine's defensive mode, so nothing stored in the file runs. Consumers work on the
// checked copy, which goes with the reader.
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/AppError.h"

namespace ds {
namespace FileOps {
class TempFile;
}

class BackupReader {
  public:
    enum class Kind { Sheet, Archive, Dump, Encrypted };

    // Where the passphrase of an encrypted backup comes from: the window asks for it in a
    // password field, the command line reads its --passphrase-file. Empty when the user declines;
    // may raise AppError (a passphrase file that cannot be read). The passphrase is used for the
    // one backup and wiped; none of ours stores it.
    using PassphraseSource = std::function<QByteArray(const QString& backup)>;
    // Installs the source (an empty one: none; an encrypted backup is then refused).
    static void SetPassphraseSource(PassphraseSource source);

    // Why a backup cannot be used. `reason()` is the cause in the user's words; the description
    // is the whole message ("备份文件“…”已损坏，无法用于恢复。" and the reason).
    class Refusal : public AppError {
      public:
        Refusal(int32_t number, const QString& description, const QString& reason)
            : AppError(number, QStringLiteral("BackupReader"), description), m_reason(reason) {}
        const QString& reason() const { return m_reason; }

      private:
        QString m_reason;
    };

    ~BackupReader();
    BackupReader(const BackupReader&) = delete;
    BackupReader& operator=(const BackupReader&) = delete;

    // Opens and checks the backup at `path`. Raises Refusal: 53 when it is missing,
    // 0x80004005 when it is damaged, no data sheet or not of the template's layout, 61 when the
    // disk has no room for the working copy, 70 when it cannot be read or written; for an
    // encrypted backup 0x80040E4D when the passphrase is wrong or none was given, 0x80004005
    // when the file was changed or cut short.
    static std::unique_ptr<BackupReader> open(const QString& path);

    // open(), with a failure shown to the user; null then, and `error` (may be null) gets its
    // number. Notes on what was normalised are shown as well.
    static std::unique_ptr<BackupReader> openForUser(const QString& path, int32_t* error = nullptr);

    // What kind of backup the file at `path` is, told by its first bytes alone (nothing is
    // copied or checked: open() does that). Whatever is none of the others is taken for a copy of
    // a data-sheet file.
    static Kind kindOf(const QString& path);

    // The rows of each table in the data of a dump made by the server's own tool, read back by
    // its pg_restore as text (streamed; no server is needed). False with `why` when it cannot be
    // read whole.
    static bool dumpRowCounts(const QString& dump, std::vector<std::pair<QString, qint64>>& out,
                              QString& why);

    Kind kind() const { return m_kind; }
    // The backup as given.
    const QString& path() const { return m_path; }
    // What consumers read: the checked working copy, or the dump itself (decrypted, for an
    // encrypted one).
    const QString& sheetFile() const { return m_sheetFile; }
    // What was changed in the working copy on the way (none of the user's data), for the user.
    const QStringList& notes() const { return m_notes; }
    // The GUID in the backup's own registration (empty for a dump).
    const QString& ownGuid() const { return m_guid; }

    // Hands the checked working copy (a temporary file of the program's naming, still held) over
    // to a consumer that puts it in place itself; null for a dump. sheetFile() still names it.
    std::unique_ptr<FileOps::TempFile> takeCopy();

    // Keeps `reader` (and its checked copy) until the next call or the end of the program, for a
    // restore window that outlives its caller; returns its sheetFile().
    static QString KeepForRestore(std::unique_ptr<BackupReader> reader);
    // The checked copy of the kept backup when `path` is that backup, else `path` itself: the
    // window shows the backup the user chose, the sheet is made from what was checked.
    static QString KeptCopyOf(const QString& path);

    // The folder working copies are made in: the data-sheet folder, swept by the recovery.
    static QString WorkFolder(const QString& backup);

  private:
    BackupReader() = default;
    void judge();
    void decrypt();

    Kind m_kind = Kind::Sheet;
    QString m_path;
    QString m_sheetFile;
    QStringList m_notes;
    QString m_guid;
    std::unique_ptr<FileOps::TempFile> m_copy;
};

}  // namespace ds
