#include "records/BackupRegister.h"

#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <algorithm>

#include "dbtools/BackupHistory.h"
#include "dbtools/BackupLog.h"
#include "dbtools/BackupReader.h"

namespace ds::records {
namespace {

const QString kTime = QStringLiteral("yyyy-MM-dd HH:mm:ss");

QString kindOf(const QString& path) {
    if (!QFileInfo(path).isFile()) return QStringLiteral("—");
    switch (BackupReader::kindOf(path)) {
        case BackupReader::Kind::Dump:
            return QStringLiteral("服务器备份（pg_dump）");
        case BackupReader::Kind::Archive:
            return QStringLiteral("压缩备份");
        default:
            return QStringLiteral("账套文件副本");
    }
}

QString checkText(std::optional<bool> v) {
    if (!v) return QStringLiteral("未校验");
    return *v ? QStringLiteral("通过") : QStringLiteral("未通过");
}

QString secondCopyText(const BackupLogEntry& e) {
    if (!e.secondCopyOk) return QStringLiteral("无");
    // A copy made is read back before it is kept: its path and that check, or why it failed.
    return *e.secondCopyOk ? e.secondCopy + QStringLiteral("（校验通过）")
                           : QStringLiteral("失败：") + e.secondCopy;
}

RegisterRow rowOf(const RegisterSheet& sheet, const BackupLogEntry& e) {
    RegisterRow r;
    r.sheet = sheet;
    r.time = e.time;
    r.path = e.path;
    r.fileThere = QFileInfo(e.path).isFile();
    r.size = r.fileThere ? QFileInfo(e.path).size() : e.size;
    r.kind = kindOf(e.path);
    r.verified = checkText(e.verified);
    r.drill = !e.drillTime.isValid() ? QStringLiteral("未演练")
              : e.drillOk            ? QStringLiteral("通过")
                                     : QStringLiteral("未通过");
    r.drillTime = e.drillTime;
    r.drillResult = e.drillResult;
    r.secondCopy = secondCopyText(e);
    return r;
}

QString csvField(const QString& s) {
    if (!s.contains(QLatin1Char(',')) && !s.contains(QLatin1Char('"')) &&
        !s.contains(QLatin1Char('\n')) && !s.contains(QLatin1Char('\r')))
        return s;
    QString q = s;
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

}  // namespace

bool RegisterPeriod::contains(const QDateTime& t) const {
    if (since.isValid() && t.date() < since) return false;
    if (until.isValid() && t.date() > until) return false;
    return true;
}

QString RegisterPeriod::text() const {
    if (!since.isValid() && !until.isValid()) return QStringLiteral("全部");
    const QString from = since.isValid() ? since.toString(Qt::ISODate) : QStringLiteral("最早");
    const QString to = until.isValid() ? until.toString(Qt::ISODate) : QStringLiteral("至今");
    return from + QStringLiteral(" 至 ") + to;
}

std::vector<RegisterRow> BuildRegister(const std::vector<RegisterSheet>& sheets,
                                       const RegisterPeriod& period) {
    std::vector<RegisterRow> out;
    for (const RegisterSheet& sheet : sheets) {
        std::vector<RegisterRow> rows;
        QSet<QString> seen;
        for (const BackupLogEntry& e : BackupLog::list(sheet.guid)) {
            seen.insert(QFileInfo(e.path).absoluteFilePath());
            if (period.contains(e.time)) rows.push_back(rowOf(sheet, e));
        }
        // Files in the backup folders the record does not know.
        for (const BackupFile& f : BackupHistory::FindBackups(sheet.guid)) {
            if (f.recorded || seen.contains(f.path) || !period.contains(f.time)) continue;
            BackupLogEntry e;
            e.path = f.path;
            e.time = f.time;
            e.size = f.size;
            e.verified = f.verified;
            rows.push_back(rowOf(sheet, e));
        }
        std::stable_sort(rows.begin(), rows.end(), [](const RegisterRow& a, const RegisterRow& b) {
            if (a.time != b.time) return a.time > b.time;
            return a.path > b.path;
        });
        out.insert(out.end(), rows.begin(), rows.end());
    }
    return out;
}

QStringList RegisterColumns() {
    return {QStringLiteral("账套代号"), QStringLiteral("账套名称"), QStringLiteral("账套GUID"),
            QStringLiteral("备份时间"), QStringLiteral("备份文件"), QStringLiteral("大小（字节）"),
            QStringLiteral("类型"),     QStringLiteral("文件状态"), QStringLiteral("校验"),
            QStringLiteral("恢复演练"), QStringLiteral("演练时间"), QStringLiteral("演练结果"),
            QStringLiteral("异地副本")};
}

QStringList RegisterCells(const RegisterRow& r) {
    return {r.sheet.code,
            r.sheet.name,
            r.sheet.guid,
            r.time.toString(kTime),
            r.path,
            QString::number(r.size),
            r.kind,
            r.fileThere ? QStringLiteral("存在") : QStringLiteral("已删除"),
            r.verified,
            r.drill,
            r.drillTime.isValid() ? r.drillTime.toString(kTime) : QString(),
            r.drillResult,
            r.secondCopy};
}

QByteArray RegisterCsv(const std::vector<RegisterRow>& rows) {
    QString text;
    auto line = [&text](const QStringList& cells) {
        QStringList quoted;
        for (const QString& c : cells) quoted << csvField(c);
        text += quoted.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    };
    line(RegisterColumns());
    for (const RegisterRow& r : rows) line(RegisterCells(r));
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

bool WriteRegisterCsv(const std::vector<RegisterRow>& rows, const QString& path, QString& error) {
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(RegisterCsv(rows)) < 0 || !f.commit()) {
        error = QStringLiteral("无法写入文件“") + path + QStringLiteral("”：") + f.errorString();
        return false;
    }
    return true;
}

}  // namespace ds::records
