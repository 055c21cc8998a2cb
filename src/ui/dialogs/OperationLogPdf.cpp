#include "ui/dialogs/OperationLogPdf.h"

#include <QFile>
#include <QFontMetrics>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include "platform/AppError.h"
#include "platform/Clock.h"

namespace ds::ui {
namespace {

// Columns of the entry table: title and share of the line's width.
struct Column {
    QString title;
    double share;
};
const Column kColumns[] = {
    {QStringLiteral("序号"), 0.06},        {QStringLiteral("时间(本地)"), 0.15},
    {QStringLiteral("帐户@计算机"), 0.12}, {QStringLiteral("来源"), 0.06},
    {QStringLiteral("操作"), 0.09},        {QStringLiteral("账套"), 0.13},
    {QStringLiteral("结果"), 0.05},        {QStringLiteral("原因 / 详情"), 0.34},
};

QStringList cells(const records::LogEntry& e) {
    QString why = e.reason;
    if (e.exitStatus != 0) why += QStringLiteral("（退出状态 %1）").arg(e.exitStatus);
    if (!e.details.isEmpty()) why += (why.isEmpty() ? QString() : QStringLiteral("；")) + e.details;
    why.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QString sheet =
        e.sheet.name.isEmpty()
            ? e.sheet.guid
            : e.sheet.name + (e.sheet.code.isEmpty()
                                  ? QString()
                                  : QStringLiteral("（") + e.sheet.code + QStringLiteral("）"));
    return {QString::number(e.id),
            e.timeLocal,
            e.account + QLatin1Char('@') + e.computer,
            e.source,
            e.operation,
            sheet,
            e.result.isEmpty() ? QStringLiteral("进行中") : e.result,
            why};
}

class Pages {
  public:
    Pages(QPdfWriter& writer) : m_writer(writer), m_p(&writer) {
        m_font = QFont(QStringLiteral("Noto Sans CJK SC"));
        m_font.setPointSizeF(7.5);
        m_p.setFont(m_font);
        m_line = QFontMetrics(m_font, &writer).height() * 13 / 10;
        m_width = writer.width();
        m_height = writer.height();
    }
    QPainter& painter() { return m_p; }
    int width() const { return m_width; }
    int& y() { return m_y; }
    int line() const { return m_line; }

    void text(const QString& s, int pointSize = 0, bool bold = false) {
        QFont f = m_font;
        if (pointSize) f.setPointSize(pointSize);
        f.setBold(bold);
        m_p.setFont(f);
        const QRect r = m_p.boundingRect(QRect(0, m_y, m_width, m_height), Qt::TextWordWrap, s);
        m_p.drawText(r, Qt::TextWordWrap, s);
        m_y += r.height() + m_line / 3;
        m_p.setFont(m_font);
    }
    void header() {
        QFont b = m_font;
        b.setBold(true);
        m_p.setFont(b);
        row(titles());
        m_p.setFont(m_font);
        m_p.drawLine(0, m_y - m_line / 6, m_width, m_y - m_line / 6);
    }
    void row(const QStringList& c) {
        if (m_y + m_line > m_height) {
            m_writer.newPage();
            m_y = 0;
            header();
        }
        int x = 0;
        const QFontMetrics fm(m_p.font(), &m_writer);
        for (int i = 0; i < c.size(); ++i) {
            const int w = static_cast<int>(kColumns[i].share * m_width);
            m_p.drawText(QRect(x, m_y, w - m_line / 3, m_line), Qt::AlignLeft | Qt::AlignVCenter,
                         fm.elidedText(c[i], Qt::ElideRight, w - m_line / 3));
            x += w;
        }
        m_y += m_line;
    }

  private:
    static QStringList titles() {
        QStringList t;
        for (const Column& c : kColumns) t << c.title;
        return t;
    }
    QPdfWriter& m_writer;
    QPainter m_p;
    QFont m_font;
    int m_line = 0, m_width = 0, m_height = 0, m_y = 0;
};

}  // namespace

qint64 WriteOperationLogPdf(records::OperationLog& log, const records::LogFilter& filter,
                            const OperationLogReport& report, const QString& path) {
    // Written beside the target and renamed into place: a failed export leaves nothing.
    const QString temp = path + QStringLiteral(".part");
    qint64 n = 0;
    try {
        QPdfWriter writer(temp);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageOrientation(QPageLayout::Landscape);
        writer.setPageMargins(QMarginsF(12, 12, 12, 12), QPageLayout::Millimeter);
        writer.setResolution(300);
        writer.setTitle(QStringLiteral("操作日志"));
        writer.setCreator(QStringLiteral("账套管理器"));
        Pages pages(writer);
        if (!pages.painter().isActive())
            throw AppError(ErrNo::PermissionDenied, QStringLiteral("WriteOperationLogPdf"),
                           QStringLiteral("无法写入文件“") + path + QStringLiteral("”。"));
        pages.text(QStringLiteral("操作日志"), 16, true);
        pages.text(QStringLiteral("安装：") + report.installation);
        pages.text(QStringLiteral("期间：") + report.period);
        if (!report.filters.isEmpty()) pages.text(QStringLiteral("筛选：") + report.filters);
        pages.text(QStringLiteral("日志校验：") + report.check.text(), 0, !report.check.intact());
        pages.text(QStringLiteral("导出时间：") +
                   Clock::now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
                   QStringLiteral("（UTC ") +
                   Clock::nowUtc().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
                   QStringLiteral("）"));
        pages.y() += pages.line();
        pages.header();
        log.forEach(filter, [&](const records::LogEntry& e) {
            pages.row(cells(e));
            ++n;
            return true;
        });
        pages.y() += pages.line();
        pages.text(QStringLiteral("共 %1 条操作。").arg(n));
    } catch (...) {
        QFile::remove(temp);
        throw;
    }
    QFile::remove(path);
    if (!QFile::rename(temp, path)) {
        QFile::remove(temp);
        throw AppError(ErrNo::PermissionDenied, QStringLiteral("WriteOperationLogPdf"),
                       QStringLiteral("无法写入文件“") + path + QStringLiteral("”。"));
    }
    return n;
}

}  // namespace ds::ui
