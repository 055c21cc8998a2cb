#include "dbtools/ZstdFile.h"

#include <zstd.h>
#include <zstd_errors.h>

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <cerrno>
#include <memory>
#include <vector>

#include "platform/AppError.h"
#include "platform/PlainFailure.h"

namespace ds::ZstdFile {
namespace {

const QString kSrc = QStringLiteral("ZstdFile");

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

void openTarget(QFile& out) {
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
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
        // Uses the second core where the library was built with threads; ignored otherwise.
        ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_nbWorkers, 2);
        ZSTD_CCtx_setPledgedSrcSize(cctx.get(), static_cast<unsigned long long>(in.size()));

        QCryptographicHash sha(QCryptographicHash::Sha256);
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
        QCryptographicHash sha(QCryptographicHash::Sha256);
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

}  // namespace ds::ZstdFile
