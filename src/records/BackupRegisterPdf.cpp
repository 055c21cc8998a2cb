// The register as a PDF, drawn with Qt's own PDF writer.
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

#include "records/BackupRegister.h"

namespace ds::records {
namespace {

// Relative widths of the columns (RegisterColumns() order); the GUID is left to the CSV.
const int kWidths[] = {6, 8, 0, 13, 28, 8, 9, 6, 5, 6, 13, 16, 17};

struct Page {
    QPainter& p;
    QRect area;
    int lineHeight;
    int number = 1;
};

void drawRow(Page& pg, int y, const QStringList& cells, bool bold) {
    QFont f = pg.p.font();
    f.setBold(bold);
    pg.p.setFont(f);
    const QFontMetrics fm = pg.p.fontMetrics();
    int total = 0;
    for (int w : kWidths) total += w;
    int x = pg.area.left();
    for (int i = 0; i < cells.size() && i < int(std::size(kWidths)); ++i) {
        if (kWidths[i] == 0) continue;
        const int w = pg.area.width() * kWidths[i] / total;
        const Qt::TextElideMode elide = i == 4 ? Qt::ElideMiddle : Qt::ElideRight;
        pg.p.drawText(QRect(x + 4, y, w - 8, pg.lineHeight), Qt::AlignVCenter | Qt::AlignLeft,
                      fm.elidedText(cells[i], elide, w - 8));
        x += w;
    }
    pg.p.drawLine(pg.area.left(), y + pg.lineHeight, pg.area.right(), y + pg.lineHeight);
}

void footer(Page& pg) {
    pg.p.drawText(
        QRect(pg.area.left(), pg.area.bottom() - pg.lineHeight, pg.area.width(), pg.lineHeight),
        Qt::AlignCenter, QStringLiteral("第 %1 页").arg(pg.number));
}

}  // namespace

bool WriteRegisterPdf(const std::vector<RegisterRow>& rows, const RegisterHeading& heading,
                      const QString& path, QString& error) {
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) {
        error = QStringLiteral("无法写入文件“") + path + QStringLiteral("”：") + out.errorString();
        return false;
    }
    {
        QPdfWriter pdf(&out);
        pdf.setTitle(QStringLiteral("备份记录表"));
        pdf.setCreator(QStringLiteral("账套管理器"));
        pdf.setResolution(300);
        pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape,
                                      QMarginsF(12, 12, 12, 12), QPageLayout::Millimeter));
        QPainter painter(&pdf);
        QFont font(QStringLiteral("Noto Sans CJK SC"));
        font.setPointSizeF(7.5);
        painter.setFont(font);
        // Measured on the PDF's own resolution, not the screen's.
        Page pg{painter, painter.viewport(), painter.fontMetrics().height() * 3 / 2};
        pg.area = QRect(0, 0, pdf.width(), pdf.height());

        // The first page: what this is, of which installation and period, when it was made.
        QFont title = font;
        title.setPointSizeF(16);
        title.setBold(true);
        painter.setFont(title);
        const int titleHeight = painter.fontMetrics().height() * 3 / 2;
        painter.drawText(QRect(pg.area.left(), 0, pg.area.width(), titleHeight), Qt::AlignCenter,
                         QStringLiteral("备份记录表"));
        painter.setFont(font);
        int y = titleHeight;
        qint64 drilledOk = 0;
        for (const auto& r : rows) drilledOk += r.drill == QStringLiteral("通过");
        const QStringList about = {
            QStringLiteral("安装：") + heading.installation,
            QStringLiteral("期间：") + heading.period.text(),
            QStringLiteral("制表时间：") +
                heading.made.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
            QStringLiteral("共 %1 份备份，其中 %2 份恢复演练通过。")
                .arg(rows.size())
                .arg(drilledOk),
        };
        for (const QString& line : about) {
            painter.drawText(QRect(pg.area.left(), y, pg.area.width(), pg.lineHeight),
                             Qt::AlignVCenter | Qt::AlignLeft, line);
            y += pg.lineHeight;
        }
        y += pg.lineHeight / 2;
        const int bottom = pg.area.bottom() - pg.lineHeight * 2;
        drawRow(pg, y, RegisterColumns(), true);
        y += pg.lineHeight;
        for (const RegisterRow& r : rows) {
            if (y + pg.lineHeight > bottom) {
                footer(pg);
                pdf.newPage();
                ++pg.number;
                y = 0;
                drawRow(pg, y, RegisterColumns(), true);
                y += pg.lineHeight;
            }
            drawRow(pg, y, RegisterCells(r), false);
            y += pg.lineHeight;
        }
        if (rows.empty()) {
            painter.drawText(QRect(pg.area.left(), y, pg.area.width(), pg.lineHeight),
                             Qt::AlignVCenter | Qt::AlignLeft,
                             QStringLiteral("这一期间没有备份。"));
        }
        footer(pg);
        if (!painter.end()) {
            out.cancelWriting();
            error = QStringLiteral("无法生成 PDF 文件“") + path + QStringLiteral("”。");
            return false;
        }
    }
    if (!out.commit()) {
        error = QStringLiteral("无法写入文件“") + path + QStringLiteral("”：") + out.errorString();
        return false;
    }
    return true;
}

}  // namespace ds::records
