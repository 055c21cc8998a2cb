#include "records/LogExport.h"

#include <QJsonDocument>
#include <QJsonObject>

#include "platform/AppError.h"

namespace ds::records {
namespace {

QByteArray csvField(const QString& s) {
    QString v = s;
    // A cell that starts like a formula is read as text by spreadsheet programs.
    if (!v.isEmpty() && QStringLiteral("=+-@").contains(v.front())) v.prepend(QLatin1Char('\''));
    if (v.contains(QLatin1Char('"')) || v.contains(QLatin1Char(',')) ||
        v.contains(QLatin1Char('\n')) || v.contains(QLatin1Char('\r'))) {
        v.replace(QStringLiteral("\""), QStringLiteral("\"\""));
        v = QLatin1Char('"') + v + QLatin1Char('"');
    }
    return v.toUtf8();
}

void put(QIODevice& out, const QByteArray& bytes) {
    if (out.write(bytes) != bytes.size())
        throw AppError(ErrNo::DiskIoError, QStringLiteral("LogExport"),
                       QStringLiteral("无法写入导出文件：") + out.errorString());
}

}  // namespace

QStringList logCsvHeader() {
    return {QStringLiteral("序号"),     QStringLiteral("时间(UTC)"), QStringLiteral("时间(本地)"),
            QStringLiteral("帐户"),     QStringLiteral("计算机"),    QStringLiteral("来源"),
            QStringLiteral("操作"),     QStringLiteral("账套GUID"),  QStringLiteral("账套名称"),
            QStringLiteral("账套代号"), QStringLiteral("存储"),      QStringLiteral("结果"),
            QStringLiteral("原因"),     QStringLiteral("退出状态"),  QStringLiteral("详情")};
}

QStringList logCsvFields(const LogEntry& e) {
    return {QString::number(e.id),
            e.timeUtc,
            e.timeLocal,
            e.account,
            e.computer,
            e.source,
            e.operation,
            e.sheet.guid,
            e.sheet.name,
            e.sheet.code,
            e.sheet.storage,
            e.result,
            e.reason,
            QString::number(e.exitStatus),
            e.details};
}

qint64 writeLogCsv(OperationLog& log, const LogFilter& filter, QIODevice& out) {
    auto line = [&out](const QStringList& fields) {
        QByteArray b;
        for (int i = 0; i < fields.size(); ++i) {
            if (i) b += ',';
            b += csvField(fields[i]);
        }
        b += "\r\n";
        put(out, b);
    };
    put(out, QByteArray("\xEF\xBB\xBF"));
    line(logCsvHeader());
    qint64 n = 0;
    log.forEach(filter, [&](const LogEntry& e) {
        line(logCsvFields(e));
        ++n;
        return true;
    });
    return n;
}

qint64 writeLogJson(OperationLog& log, const LogFilter& filter, QIODevice& out) {
    qint64 n = 0;
    log.forEach(filter, [&](const LogEntry& e) {
        const QJsonObject o{{"id", e.id},
                            {"timeUtc", e.timeUtc},
                            {"timeLocal", e.timeLocal},
                            {"account", e.account},
                            {"computer", e.computer},
                            {"source", e.source},
                            {"operation", e.operation},
                            {"sheetGuid", e.sheet.guid},
                            {"sheetName", e.sheet.name},
                            {"sheetCode", e.sheet.code},
                            {"storage", e.sheet.storage},
                            {"result", e.result},
                            {"reason", e.reason},
                            {"exitStatus", e.exitStatus},
                            {"details", e.details}};
        put(out, QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n');
        ++n;
        return true;
    });
    return n;
}

}  // namespace ds::records
