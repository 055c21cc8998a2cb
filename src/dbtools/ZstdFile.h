#pragma once
// Whole files through the Zstandard codec, streamed in blocks: compressed archives of data
// sheets are one frame that records its content size and a checksum of the content, so any
// change to the archive is noticed when it is read back.
#include <QByteArray>
#include <QString>

namespace ds::ZstdFile {

// True when the file starts with the magic number of a Zstandard frame.
bool hasMagic(const QString& path);

// Compresses `source` into the new file `target` (which must not exist). Returns the SHA-256
// of the source's bytes. Raises AppError: 53 when
// the source is missing, 61 on a full disk, 70 when a file cannot be opened or written.
QByteArray compress(const QString& source, const QString& target, int level);

// Decompresses `source` into the new file `target`, or only reads it through when `target` is
// empty. Returns the SHA-256 of the decompressed bytes. A damaged, truncated or foreign file
// raises 0x80004005 with the reason in Chinese; write failures raise 61 / 70 as above.
QByteArray decompress(const QString& source, const QString& target = {});

}  // namespace ds::ZstdFile
