#include "dbtools/BackupHistory.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>

#include "databook/dataBookCtler.h"
#include "dbtools/BackupFileName.h"
#include "dbtools/BackupLog.h"
#include "dbtools/BackupReader.h"
#include "dbtools/BackupRetention.h"
#include "dbtools/DBTool.h"
#include "dbtools/ZstdFile.h"
#include "platform/db/Connection.h"
#include "platform/db/Maintenance.h"

namespace ds::BackupHistory {
namespace {

const QString kCls = QStringLiteral("BackupHistory");
const QString kNamePrefix = QStringLiteral("岱衡软件数据备份文件_");

QString folderOf(const QString& path) { return QFileInfo(path).absolutePath(); }

const QString kSafetyMark = QStringLiteral("_恢复前");

}  // namespace

QStringList BackupFolders(const QString& sheetGuid) {
    QStringList folders;
    auto add = [&folders](const QString& f) {
        const QString dir = QDir::cleanPath(QFileInfo(f.trimmed()).absoluteFilePath());
        if (!f.trimmed().isEmpty() && QFileInfo(dir).isDir() && !folders.contains(dir))
            folders << dir;
    };
    add(DBTool::BackupDefaultPath());
    for (const auto& e : BackupLog::list(sheetGuid)) add(folderOf(e.path));
    return folders;
}

QString OwnGuid(const QString& file) {
    try {
        // A file from outside: read in the engine's defensive mode, nothing in it runs.
        auto c = db::Connection::openOutside(file);
        const auto row = c->queryOne(QStringLiteral("SELECT [GUID] FROM System_DataSheet"));
        return row ? row->text(QStringLiteral("GUID")).trimmed() : QString();
    } catch (const AppError&) {
        return QString();
    }
}

std::vector<BackupFile> FindBackups(const QString& sheetGuid) {
    try {
        std::vector<BackupFile> out;
        QSet<QString> seen;
        for (const auto& e : BackupLog::list(sheetGuid)) {
            const QFileInfo fi(e.path);
            if (!fi.isFile() || seen.contains(fi.absoluteFilePath())) continue;
            seen.insert(fi.absoluteFilePath());
            out.push_back({fi.absoluteFilePath(), e.time, fi.size(), e.verified, true,
                           IsSafetyCopy(fi.fileName()), e.drillTime, e.drillOk, e.drillResult});
        }
        const QString ext = dataBookCtler::BackupDataSheetFileExt();
        for (const QString& folder : BackupFolders(sheetGuid)) {
            const QDir dir(folder);
            for (const QFileInfo& fi :
                 dir.entryInfoList({kNamePrefix + QLatin1Char('*') + ext},
                                   QDir::Files | QDir::NoSymLinks | QDir::Hidden)) {
                if (seen.contains(fi.absoluteFilePath())) continue;
                // A file that cannot be read at all is listed: it may well be this sheet's, and
                // the user should see that it is damaged.
                const QString guid = OwnGuid(fi.absoluteFilePath());
                if (!guid.isEmpty() && guid.compare(sheetGuid.trimmed(), Qt::CaseInsensitive) != 0)
                    continue;
                seen.insert(fi.absoluteFilePath());
                BackupFile b{fi.absoluteFilePath(),
                             StampedBackupTime(fi.fileName()),
                             fi.size(),
                             std::nullopt,
                             false,
                             IsSafetyCopy(fi.fileName())};
                if (!b.time.isValid()) b.time = fi.lastModified();
                // An archive's registration is read only by unpacking it: left for its check.
                if (guid.isEmpty() && !ZstdFile::hasMagic(fi.absoluteFilePath()))
                    b.verified = false;
                out.push_back(b);
            }
        }
        std::stable_sort(out.begin(), out.end(), [](const BackupFile& a, const BackupFile& b) {
            if (a.time != b.time) return a.time > b.time;
            return a.path > b.path;
        });
        return out;
    }
    DS_RETHROW(kCls, QStringLiteral("FindBackups"))
}

QString SafetyCopyName(const QString& builderName) {
    QString stem, ext;
    SplitBackupFileName(builderName, stem, ext);
    return stem + kSafetyMark + ext;
}

bool IsSafetyCopy(const QString& file) {
    // "<stem>_恢复前_yyyyMMdd-HHmmss[-n]<ext>": the mark right before the moment.
    static const QRegularExpression re(kSafetyMark +
                                       QStringLiteral("_\\d{8}-\\d{6}(-\\d+)?\\.[^.]*$"));
    return re.match(QFileInfo(file).fileName()).hasMatch();
}

QString VerifyBackup(const QString& file, const QString& sheetGuid) {
    // Every kind of backup through the one reader: a compressed archive is checked as the sheet
    // it holds, a server sheet's dump is read back whole (pg_restore --list needs no server).
    std::unique_ptr<BackupReader> reader;
    try {
        reader = BackupReader::open(file);
    } catch (const BackupReader::Refusal& e) {
        return e.reason();
    }
    if (reader->kind() == BackupReader::Kind::Dump) return QString();
    const QString guid = reader->ownGuid();
    if (guid.isEmpty()) return QStringLiteral("文件中没有账套的登记信息");
    if (!sheetGuid.trimmed().isEmpty() &&
        guid.compare(sheetGuid.trimmed(), Qt::CaseInsensitive) != 0)
        return QStringLiteral("这是另一个账套（") + guid + QStringLiteral("）的备份");
    dataBookCtler ctl;
    if (!ctl.IsEftDataSheetFile(reader->sheetFile()))
        return QStringLiteral("非法的岱衡账套文件格式");
    return QString();
}

QString VerifyAndRecord(const QString& file, const QString& sheetGuid) {
    const QString reason = VerifyBackup(file, sheetGuid);
    // Another sheet's backup is not recorded as one of this sheet's.
    const QString own = OwnGuid(file);
    if (QFileInfo(file).isFile() &&
        (own.isEmpty() || own.compare(sheetGuid.trimmed(), Qt::CaseInsensitive) == 0))
        BackupLog::setVerified(sheetGuid, file, reason.isEmpty());
    return reason;
}

}  // namespace ds::BackupHistory
