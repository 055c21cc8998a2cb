#include "dbtools/ZstdFile.h"

#define ZSTD_STATIC_LINKING_ONLY  // ZSTD_getCParams: the parameters a level stands for
#include <zstd.h>
#include <zstd_errors.h>

#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <algorithm>
#include <cerrno>
#include <limits>
#include <memory>
#include <vector>

#include "platform/AppError.h"
#include "platform/Blake2b.h"
#include "platform/PlainFailure.h"

namespace ds::ZstdFile {
namespace {

const QString kSrc = QStringLiteral("ZstdFile");
// The window a frame may ask of the decoder: 2^27 bytes (128 MB), the library's own default cap,
// set here so that memory stays bounded whatever a foreign archive declares.
constexpr int kWindowLogMax = 27;

struct CCtxFree {
    void operator()(ZSTD_CCtx* c) const { ZSTD_freeCCtx(c); }
};
struct DCtxFree {
    void operator()(ZSTD_DCtx* d) const { ZSTD_freeDCtx(d); }
};

AppError fileError(const QFile& f, const QString& what) {
    const int err = errno;
    // Qt says "resource error" for ENOSPC only, and a buffered write may fail without it: the
    // room left in the folder tells a full disk from a refused write.
    const bool full = f.error() == QFileDevice::ResourceError || err == ENOSPC || err == EDQUOT ||
                      QStorageInfo(QFileInfo(what).absolutePath()).bytesAvailable() < (1 << 20);
    AppError e(full ? ErrNo::DiskFull : ErrNo::PermissionDenied, kSrc,
               full ? diskFullText(what) : QStringLiteral("无法写入文件: ") + what);
    e.setEngineText(f.errorString());
    return e;
}

void openSource(QFile& in) {
    if (!QFileInfo(in.fileName()).isFile())
        throw AppError(ErrNo::FileNotFound, kSrc, QStringLiteral("文件未找到: ") + in.fileName());
    if (!in.open(QIODevice::ReadOnly))
        throw AppError(ErrNo::PermissionDenied, kSrc,
                       QStringLiteral("无法读取文件: ") + in.fileName());
}

// A new file, or an empty one its caller made for it (a held temporary file).
void openTarget(QFile& out) {
    const QFileInfo fi(out.fileName());
    const bool emptyGiven = fi.isFile() && !fi.isSymLink() && fi.size() == 0;
    if (!out.open(QIODevice::WriteOnly |
                  (emptyGiven ? QIODevice::ExistingOnly : QIODevice::NewOnly)))
        throw AppError(ErrNo::PermissionDenied, kSrc,
                       QStringLiteral("无法创建文件: ") + out.fileName());
}

void write(QFile& out, const char* data, qint64 size) {
    if (size > 0 && out.write(data, size) != size) throw fileError(out, out.fileName());
}

// Why a frame could not be read, as a user can act on it.
QString damageReason(size_t code) {
    switch (ZSTD_getErrorCode(code)) {
        case ZSTD_error_checksum_wrong:
            return QStringLiteral("内容与校验和不符（文件已被改动或损坏）");
        case ZSTD_error_prefix_unknown:
            return QStringLiteral("不是压缩备份文件，或文件头已损坏");
        case ZSTD_error_frameParameter_windowTooLarge:
        case ZSTD_error_memory_allocation:
            return QStringLiteral("压缩参数超出本程序支持的范围");
        default:
            return QStringLiteral("压缩数据已损坏（") +
                   QString::fromLatin1(ZSTD_getErrorName(code)) + QStringLiteral("）");
    }
}

AppError damaged(const QString& reason) {
    return AppError(ErrNo::FileMissingOrNotDb, kSrc, reason);
}

}  // namespace

bool hasMagic(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QByteArray head = f.read(4);
    return head.size() == 4 && static_cast<unsigned char>(head[0]) == 0x28 &&
           static_cast<unsigned char>(head[1]) == 0xB5 &&
           static_cast<unsigned char>(head[2]) == 0x2F &&
           static_cast<unsigned char>(head[3]) == 0xFD;
}

QByteArray compress(const QString& source, const QString& target, int level) {
    QFile in(source);
    openSource(in);
    QFile out(target);
    openTarget(out);
    try {
        std::unique_ptr<ZSTD_CCtx, CCtxFree> cctx(ZSTD_createCCtx());
        if (!cctx) throw AppError(ErrNo::PermissionDenied, kSrc, QStringLiteral("内存不足"));
        ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_compressionLevel, level);
        ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_checksumFlag, 1);
        ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_contentSizeFlag, 1);
        // Bounded memory at any size: one thread (worker threads each hold a context and
        // buffers of several windows: 125 MB at level 9), the window at most 4 MB and the match
        // tables at most 4 MB and 2 MB (level 9 would take 8 and 4). About 11 MB in all; on a
        // generated 110 MB sheet the archive is 0.2 % larger and made in four fifths of the time.
        ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_nbWorkers, 0);
        const ZSTD_compressionParameters p =
            ZSTD_getCParams(level, static_cast<unsigned long long>(in.size()), 0);
        ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_windowLog, std::min<int>(p.windowLog, 22));
        ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_hashLog, std::min<int>(p.hashLog, 20));
        ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_chainLog, std::min<int>(p.chainLog, 19));
        ZSTD_CCtx_setPledgedSrcSize(cctx.get(), static_cast<unsigned long long>(in.size()));

        Blake2b sha;
        std::vector<char> inBuf(ZSTD_CStreamInSize());
        std::vector<char> outBuf(ZSTD_CStreamOutSize());
        bool last = false;
        while (!last) {
            const qint64 got = in.read(inBuf.data(), static_cast<qint64>(inBuf.size()));
            if (got < 0)
                throw AppError(ErrNo::PermissionDenied, kSrc,
                               QStringLiteral("无法读取文件: ") + source);
            sha.addData(QByteArrayView(inBuf.data(), got));
            last = in.atEnd() || got == 0;
            ZSTD_inBuffer input{inBuf.data(), static_cast<size_t>(got), 0};
            const ZSTD_EndDirective mode = last ? ZSTD_e_end : ZSTD_e_continue;
            bool finished = false;
            while (!finished) {
                ZSTD_outBuffer output{outBuf.data(), outBuf.size(), 0};
                const size_t remaining = ZSTD_compressStream2(cctx.get(), &output, &input, mode);
                if (ZSTD_isError(remaining))
                    throw AppError(ErrNo::PermissionDenied, kSrc,
                                   QStringLiteral("压缩失败：") +
                                       QString::fromLatin1(ZSTD_getErrorName(remaining)));
                write(out, outBuf.data(), static_cast<qint64>(output.pos));
                finished = last ? remaining == 0 : input.pos == input.size;
            }
        }
        if (!out.flush()) throw fileError(out, target);
        out.close();
        if (out.error() != QFileDevice::NoError) throw fileError(out, target);
        return sha.result();
    } catch (...) {
        out.close();
        QFile::remove(target);
        throw;
    }
}

QByteArray decompress(const QString& source, const QString& target) {
    QFile in(source);
    openSource(in);
    QFile out(target);
    const bool writing = !target.isEmpty();
    if (writing) openTarget(out);
    try {
        std::unique_ptr<ZSTD_DCtx, DCtxFree> dctx(ZSTD_createDCtx());
        if (!dctx) throw AppError(ErrNo::PermissionDenied, kSrc, QStringLiteral("内存不足"));
        Blake2b sha;
        std::vector<char> inBuf(ZSTD_DStreamInSize());
        std::vector<char> outBuf(ZSTD_DStreamOutSize());
        size_t pending = 1;  // 0 once a frame is complete and nothing of the next one was read
        bool any = false;
        bool frameDone = false;
        const auto fail = [&](size_t code) {
            return damaged(frameDone ? QStringLiteral("完整的压缩数据之后还有多余的内容")
                                     : damageReason(code));
        };
        for (;;) {
            const qint64 got = in.read(inBuf.data(), static_cast<qint64>(inBuf.size()));
            if (got < 0)
                throw AppError(ErrNo::PermissionDenied, kSrc,
                               QStringLiteral("无法读取文件: ") + source);
            if (got == 0) break;
            any = true;
            ZSTD_inBuffer input{inBuf.data(), static_cast<size_t>(got), 0};
            while (input.pos < input.size) {
                ZSTD_outBuffer output{outBuf.data(), outBuf.size(), 0};
                pending = ZSTD_decompressStream(dctx.get(), &output, &input);
                if (ZSTD_isError(pending)) throw fail(pending);
                frameDone = frameDone || pending == 0;
                sha.addData(QByteArrayView(outBuf.data(), static_cast<qsizetype>(output.pos)));
                if (writing) write(out, outBuf.data(), static_cast<qint64>(output.pos));
            }
        }
        // The decoder may still hold output of a complete frame.
        while (any && pending != 0) {
            ZSTD_inBuffer input{nullptr, 0, 0};
            ZSTD_outBuffer output{outBuf.data(), outBuf.size(), 0};
            pending = ZSTD_decompressStream(dctx.get(), &output, &input);
            if (ZSTD_isError(pending)) throw fail(pending);
            if (output.pos == 0) break;
            sha.addData(QByteArrayView(outBuf.data(), static_cast<qsizetype>(output.pos)));
            if (writing) write(out, outBuf.data(), static_cast<qint64>(output.pos));
        }
        if (!any) throw damaged(QStringLiteral("文件是空的"));
        if (pending != 0) throw damaged(QStringLiteral("文件不完整（可能在复制或传送时被截断）"));
        if (writing) {
            if (!out.flush()) throw fileError(out, target);
            out.close();
            if (out.error() != QFileDevice::NoError) throw fileError(out, target);
        }
        return sha.result();
    } catch (...) {
        if (writing) {
            out.close();
            QFile::remove(target);
        }
        throw;
    }
}

namespace {
// The longest frame header the format allows (magic, descriptor, window, dictionary, size).
constexpr qint64 kFrameHeaderMax = 18;

AppError noRoom(const QString& target, qint64 needed) {
    AppError e(ErrNo::DiskFull, kSrc, diskFullText(target));
    if (needed > 0) e.setEngineText(QStringLiteral("content size %1 bytes").arg(needed));
    return e;
}

// Collects the content's first bytes, checks them once complete, then writes through.
class BoundedSink {
  public:
    BoundedSink(QFile& out, const UnpackBounds& b, qint64 cap) : m_out(out), m_b(b), m_cap(cap) {}

    void add(const char* data, qint64 size) {
        if (size <= 0) return;
        if (m_written + m_head.size() + size > m_cap) m_overflow = true;
        if (m_overflow) return;
        if (!m_headChecked) {
            const qint64 take = std::min<qint64>(size, m_b.headSize - m_head.size());
            m_head.append(data, take);
            data += take;
            size -= take;
            if (m_head.size() < m_b.headSize) return;
            checkHead();
        }
        flushHead();
        write(m_out, data, size);
        m_written += size;
    }
    void finish() {
        if (!m_headChecked) checkHead();
        flushHead();
    }
    bool overflow() const { return m_overflow; }

  private:
    void checkHead() {
        m_headChecked = true;
        if (m_b.headOk && !m_b.headOk(m_head)) throw damaged(m_b.headRefusal);
    }
    void flushHead() {
        if (m_head.isEmpty()) return;
        write(m_out, m_head.constData(), m_head.size());
        m_written += m_head.size();
        m_head.clear();
    }

    QFile& m_out;
    const UnpackBounds& m_b;
    qint64 m_cap;
    QByteArray m_head;
    qint64 m_written = 0;
    bool m_headChecked = false;
    bool m_overflow = false;
};

}  // namespace

QByteArray unpackBounded(const QString& source, const QString& target, const UnpackBounds& bounds) {
    QFile in(source);
    openSource(in);
    std::vector<char> inBuf(ZSTD_DStreamInSize());
    std::vector<char> outBuf(ZSTD_DStreamOutSize());
    qint64 got = in.read(inBuf.data(), static_cast<qint64>(inBuf.size()));
    if (got < 0)
        throw AppError(ErrNo::PermissionDenied, kSrc, QStringLiteral("无法读取文件: ") + source);
    if (got == 0) throw damaged(QStringLiteral("文件是空的"));
    // What the frame says it holds, before a byte is written.
    const unsigned long long declared = ZSTD_getFrameContentSize(inBuf.data(), got);
    if (declared == ZSTD_CONTENTSIZE_ERROR)
        throw damaged(got < kFrameHeaderMax && hasMagic(source)
                          ? QStringLiteral("文件不完整（可能在复制或传送时被截断）")
                          : QStringLiteral("不是压缩备份文件，或文件头已损坏"));
    qint64 cap = bounds.limit;
    if (declared != ZSTD_CONTENTSIZE_UNKNOWN) {
        if (declared > static_cast<unsigned long long>(bounds.limit))
            throw noRoom(target, static_cast<qint64>(std::min<unsigned long long>(
                                     declared, std::numeric_limits<qint64>::max())));
        cap = static_cast<qint64>(declared);
    }
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::ExistingOnly))
        throw AppError(ErrNo::PermissionDenied, kSrc, QStringLiteral("无法写入文件: ") + target);
    std::unique_ptr<ZSTD_DCtx, DCtxFree> dctx(ZSTD_createDCtx());
    if (!dctx) throw AppError(ErrNo::PermissionDenied, kSrc, QStringLiteral("内存不足"));
    ZSTD_DCtx_setParameter(dctx.get(), ZSTD_d_windowLogMax, kWindowLogMax);
    Blake2b sha;
    BoundedSink sink(out, bounds, cap);
    size_t pending = 1;
    bool frameDone = false;
    const auto take = [&](const ZSTD_outBuffer& output) {
        sha.addData(QByteArrayView(outBuf.data(), static_cast<qsizetype>(output.pos)));
        sink.add(outBuf.data(), static_cast<qint64>(output.pos));
        if (!sink.overflow()) return;
        // More than the frame declared is damage; more than the room left is a full disk.
        if (declared != ZSTD_CONTENTSIZE_UNKNOWN)
            throw damaged(QStringLiteral("压缩数据比文件头所声明的更长（文件已被改动或损坏）"));
        throw noRoom(target, 0);
    };
    while (got > 0) {
        ZSTD_inBuffer input{inBuf.data(), static_cast<size_t>(got), 0};
        while (input.pos < input.size) {
            if (frameDone) throw damaged(QStringLiteral("完整的压缩数据之后还有多余的内容"));
            ZSTD_outBuffer output{outBuf.data(), outBuf.size(), 0};
            pending = ZSTD_decompressStream(dctx.get(), &output, &input);
            if (ZSTD_isError(pending)) throw damaged(damageReason(pending));
            frameDone = pending == 0;
            take(output);
        }
        got = in.read(inBuf.data(), static_cast<qint64>(inBuf.size()));
        if (got < 0)
            throw AppError(ErrNo::PermissionDenied, kSrc,
                           QStringLiteral("无法读取文件: ") + source);
    }
    while (pending != 0) {
        ZSTD_inBuffer input{nullptr, 0, 0};
        ZSTD_outBuffer output{outBuf.data(), outBuf.size(), 0};
        pending = ZSTD_decompressStream(dctx.get(), &output, &input);
        if (ZSTD_isError(pending)) throw damaged(damageReason(pending));
        if (output.pos == 0) break;
        take(output);
    }
    if (pending != 0) throw damaged(QStringLiteral("文件不完整（可能在复制或传送时被截断）"));
    sink.finish();
    if (!out.flush()) throw fileError(out, target);
    out.close();
    if (out.error() != QFileDevice::NoError) throw fileError(out, target);
    return sha.result();
}

}  // namespace ds::ZstdFile
