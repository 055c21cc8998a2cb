#pragma once
// Whole files through the Zstandard codec, streamed in blocks: compressed archives of data
// sheets are one frame that records its content size and a checksum of the content, so any
// change to the archive is noticed when it is read back.
#include <QByteArray>
#include <QString>
#include <functional>

namespace ds::ZstdFile {

// True when the file starts with the magic number of a Zstandard frame.
bool hasMagic(const QString& path);

// Compresses `source` into the new file `target` (which must not exist, or be empty). Returns the
// digest (BLAKE2b-256) of the source's bytes. Raises AppError: 53 when the source is missing, 61 on
// a full disk, 70 when a file cannot be opened or written.
QByteArray compress(const QString& source, const QString& target, int level);

// Decompresses `source` into the new file `target`, or only reads it through when `target` is
// empty. Returns the digest of the decompressed bytes. A damaged, truncated or foreign file
// raises 0x80004005 with the reason in Chinese; write failures raise 61 / 70 as above.
QByteArray decompress(const QString& source, const QString& target = {});

// Limits for unpacking an archive that must hold one file of a known kind.
struct UnpackBounds {
    qint64 limit = 0;  // never more bytes than this (the room left on the target's disk)
    // The content's first bytes (`headSize` of them) must pass `headOk`; the first that do not
    // stop the unpacking before anything is written, with `headRefusal` as the reason.
    int headSize = 0;
    std::function<bool(const QByteArray&)> headOk;
    QString headRefusal;
};

// Unpacks `source` into the existing file `target` (emptied first), within `bounds`: the frame's
// declared content size is read before anything is written, and a frame that declares more than
// the limit is refused at once; the output never grows past the limit nor past the declared size.
// Memory stays bounded (the decoder's window is capped). Returns the digest of the content.
// Raises 0x80004005 with the reason in Chinese for a damaged or foreign file, 61 (naming the
// target's folder) when the content needs more than the limit, 70 when the target cannot be
// written. `target` may hold part of the content after a failure; the caller owns it.
QByteArray unpackBounded(const QString& source, const QString& target, const UnpackBounds& bounds);

}  // namespace ds::ZstdFile
