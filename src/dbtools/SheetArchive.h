#pragma once
// Compressed archives of data sheets (the list window's "压缩"): a consistent, compacted online
// copy of the sheet, compressed with Zstandard, checked by reading it back, and renamed into
// place beside its target. An archive carries the backup extension and a backup's name with
// "_压缩" before its time stamp; the restore side recognises it by its content, unpacks it into
// a checked temporary file (BackupReader.h) and treats that file as the backup.
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <memory>

namespace ds {

class BackupReader;

class SheetArchive {
  public:
    // Compression level. On a generated 40 MB sheet level 9 leaves 21.1 % of the size in 4.4
    // times the time of level 3 (24.1 %); level 12 saves one point more at 12 times, level 19
    // reaches 15 % at 350 times: too slow for a command the user waits for.
    static constexpr int kLevel = 9;

    struct Written {
        QString path;
        qint64 sheetBytes = 0;    // the data-sheet file as it was
        qint64 archiveBytes = 0;  // the archive
        int32_t errorNumber = 0;  // ZipDataSheet: the failure's number when nothing was written
    };

    // A decompressed and checked archive (BackupReader.h): a temporary file of the program in
    // the data-sheet folder, removed with this object (by the recovery after a kill).
    class Unpacked {
      public:
        ~Unpacked();
        const QString& path() const { return m_path; }

      private:
        friend class SheetArchive;
        Unpacked();
        std::unique_ptr<BackupReader> m_reader;
        QString m_path;
    };

    // True when the file is a compressed archive (by its content, not its name).
    static bool IsArchive(const QString& path);

    // "<backup name stem><marker>_<yyyyMMdd-HHmmss>[-n]<ext>" from the backup name builder's
    // "<stem><ext>": a counter follows the moment when that name is taken in `folder`.
    static QString StampedName(const QString& builderName, const QString& marker,
                               const QDateTime& when, const QString& folder);

    // Writes an archive of the data sheet at `sheetPath` into `folder`. Raises AppError with a
    // Chinese description; a failure leaves nothing behind in `folder`.
    static Written Write(const QString& sheetPath, const QString& folder);

    // Unpacks and checks an archive through the backup reader. Raises 0x80004005 when it is
    // damaged or holds no intact data sheet, 61 / 70 when the copy cannot be written.
    static std::unique_ptr<Unpacked> Unpack(const QString& archive);

    // For the restore entry points: `path` itself when it is not an archive; otherwise the path
    // of its unpacked copy, kept until the next archive is unpacked or the program ends. Empty
    // after a message when the archive cannot be used; `error` (may be null) gets the number.
    static QString RestoreSource(const QString& path, int32_t* error = nullptr);

    // The "压缩" command: archives the data sheet into `folder` (blank: the default backup
    // folder, asked for once when none is set) and shows where it went with the sizes before
    // and after. Every failure is shown; the result's path is empty then or when declined.
    static Written ZipDataSheet(const QString& sheetPath, const QString& sheetName,
                                const QString& folder = {});

    // "1.23 MB", "456.7 KB": a size as the messages show it.
    static QString SizeText(qint64 bytes);
};

}  // namespace ds
