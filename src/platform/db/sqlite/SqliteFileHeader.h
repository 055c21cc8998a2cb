#pragma once
// The engine's file header (the first 100 bytes of a database file), read without opening the
// file: what a file from outside the program claims to be before anything reads it further.
#include <QByteArray>
#include <QString>

namespace ds::db {

// The first 16 bytes of every database file of the engine.
constexpr int kFileMagicSize = 16;
bool hasFileMagic(const QByteArray& head);

struct FileHeader {
    bool magic = false;    // starts with the engine's magic
    bool wal = false;      // written in write-ahead-log mode (bytes 18 and 19 are 2)
    int pageSize = 0;      // 512 .. 65536, 0 when the header says something impossible
    qint64 pages = 0;      // the database's size in pages as the header records it
    qint64 fileBytes = 0;  // the file's size
    // The file holds fewer bytes than its header says it has: cut short on the way.
    bool truncated() const { return pageSize > 0 && pages > 0 && fileBytes < pages * pageSize; }
};

// The header of the file at `path` (all fields zero / false when it cannot be read).
FileHeader readFileHeader(const QString& path);

// Switches a file in write-ahead-log mode that has no log beside it to the ordinary rollback
// journal (what "PRAGMA journal_mode=DELETE" leaves in the header); the data are not touched.
// Raises 70 when the file cannot be written.
void setRollbackJournal(const QString& path);

}  // namespace ds::db
