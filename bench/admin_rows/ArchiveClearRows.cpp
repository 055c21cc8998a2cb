// The large sheet's archive and clear against the engine and the compressor doing the same:
//   archive GUID --to DIR         vs  sqlite3 "VACUUM INTO" a file, zstd -9 of that file, and
//                                     zstd -t of the result (the read-back check)
//   clear GUID --no-opening-stock vs  the backup reference (sqlite3 .backup + integrity_check of
//                                     the copy), then the same DELETEs and UPDATE in one
//                                     transaction and VACUUM
#include <QFile>
#include <QStringList>

#include "AdminBench.h"
#include "creation/DataSheetClear.h"

namespace ds::bench {
namespace {

const QString kZstd = QStringLiteral("/usr/bin/zstd");

void archiveRow(const AdminBench& b) {
    const QString ours = b.work + QStringLiteral("/archives");
    const QString ref = b.work + QStringLiteral("/archive-ref");
    const QString snap = ref + QStringLiteral("/snapshot.zth");
    const QString packed = ref + QStringLiteral("/snapshot.zth.zst");
    const QStringList oursArgs =
        b.adminArgs({QStringLiteral("archive"), b.bigGuid, QStringLiteral("--to"), ours});
    auto reset = [&] {
        b.freshFolder(QStringLiteral("archives"));
        b.freshFolder(QStringLiteral("archive-ref"));
    };
    auto reference = [&] {
        // One after the other (the operands of + are not evaluated in order).
        Sample s = b.timed(b.sqlite, {b.bigPath, QStringLiteral("VACUUM INTO '") + snap + '\''});
        s = s + b.timed(kZstd, {QStringLiteral("-9"), QStringLiteral("-q"), snap,
                                QStringLiteral("-o"), packed});
        return s + b.timed(kZstd, {QStringLiteral("-t"), QStringLiteral("-q"), packed});
    };
    const QByteArray label = ("archive (" + b.bigLabel + ")").toUtf8();
    pair(
        label.constData(), b.runs,
        [&] {
            reset();
            return b.timed(b.admin, oursArgs);
        },
        [&] {
            reset();
            return reference();
        });
    // The reference's peak is the compressor's (the largest of its three steps).
    reset();
    b.timed(b.sqlite, {b.bigPath, QStringLiteral("VACUUM INTO '") + snap + '\''});
    b.peakPair(label.constData(), b.admin, oursArgs,
               [&] { b.freshFolder(QStringLiteral("archives")); }, kZstd,
               {QStringLiteral("-9"), QStringLiteral("-q"), QStringLiteral("-f"), snap,
                QStringLiteral("-o"), packed});
}

QString clearStatements() {
    QString sql = QStringLiteral("BEGIN;");
    QStringList names;
    for (const QString& t : DataSheetClear::BusinessTables()) {
        sql += QStringLiteral("DELETE FROM [") + t + QStringLiteral("];");
        names << QLatin1Char('\'') + t + QLatin1Char('\'');
    }
    sql += QStringLiteral("UPDATE MAX_ID SET maxID=0 WHERE tableName IN (") +
           names.join(QLatin1Char(',')) + QStringLiteral(");COMMIT;");
    return sql;
}

void clearRow(const AdminBench& b) {
    const QString backups = b.work + QStringLiteral("/clear-backups");
    const QString copy = backups + QStringLiteral("/copy.ztk");
    const QStringList oursArgs =
        b.adminArgs({QStringLiteral("--yes"), QStringLiteral("clear"), b.bigGuid,
                     QStringLiteral("--no-opening-stock"), QStringLiteral("--to"), backups});
    const QStringList refArgs = {b.bigPath,
                                 QStringLiteral(".backup '") + copy + '\'',
                                 QStringLiteral(".open '") + copy + '\'',
                                 QStringLiteral("PRAGMA integrity_check;"),
                                 QStringLiteral(".open '") + b.bigPath + '\'',
                                 clearStatements(),
                                 QStringLiteral("VACUUM;")};
    auto reset = [&] {
        b.restoreBig();
        b.freshFolder(QStringLiteral("clear-backups"));
    };
    const QByteArray label = ("clear, no opening stock (" + b.bigLabel + ")").toUtf8();
    pair(
        label.constData(), b.runs,
        [&] {
            reset();
            return b.timed(b.admin, oursArgs);
        },
        [&] {
            reset();
            return b.timed(b.sqlite, refArgs);
        });
    b.peakPair(label.constData(), b.admin, oursArgs, reset, b.sqlite, refArgs);
    b.restoreBig();
}

const AdminRow archive(20, archiveRow);
const AdminRow clear(30, clearRow);

}  // namespace
}  // namespace ds::bench
