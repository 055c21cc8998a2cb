#include "ui/list/ListIcons.h"

#include <QFileInfo>
#include <QMap>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "platform/ProgramFolder.h"

namespace ds::ui {
namespace {

// A sheet of paper with a folded corner in the given colour.
void drawSheet(QPainter& p, const QRectF& r, const QColor& fill) {
    const qreal fold = r.width() * 0.3;
    QPainterPath path;
    path.moveTo(r.topLeft());
    path.lineTo(r.right() - fold, r.top());
    path.lineTo(r.right(), r.top() + fold);
    path.lineTo(r.bottomRight());
    path.lineTo(r.bottomLeft());
    path.closeSubpath();
    p.setPen(QPen(fill.darker(160), 1));
    p.setBrush(fill);
    p.drawPath(path);
    p.setPen(QPen(Qt::white, 1));
    for (int i = 1; i <= 3; ++i) {
        const qreal y = r.top() + r.height() * (0.3 + 0.18 * i);
        p.drawLine(QPointF(r.left() + 3, y), QPointF(r.right() - 3, y));
    }
}

QPixmap canvas(int size) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    return pm;
}

}  // namespace

QIcon ListIconImage(int id) {
    // The installation ships the pictures; a folder without them gets drawn stand-ins.
    const QString file = programFolder() + QStringLiteral("/Icons/DataSheetList%1.png").arg(id);
    static QMap<QString, QIcon> loaded;
    if (auto it = loaded.constFind(file); it != loaded.cend()) return *it;
    if (QFileInfo(file).isFile()) {
        QIcon icon(file);
        if (!icon.isNull()) return loaded.insert(file, icon).value();
    }
    QPixmap pm = canvas(16);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF sheet(2.5, 1.5, 11, 13);
    switch (id) {
        case 1:
            drawSheet(p, sheet, QColor(0x3a, 0x76, 0xc4));
            break;
        case 2:  // file missing: a faded sheet with a red cross
            drawSheet(p, sheet, QColor(0xb0, 0xb0, 0xb0));
            p.setPen(QPen(QColor(0xd0, 0x20, 0x20), 2));
            p.drawLine(QPointF(8, 8), QPointF(14, 14));
            p.drawLine(QPointF(14, 8), QPointF(8, 14));
            break;
        case 3: {  // recycler: a bin
            p.setPen(QPen(QColor(0x50, 0x60, 0x70), 1));
            p.setBrush(QColor(0x9a, 0xa8, 0xb4));
            p.drawRect(QRectF(4, 5, 8, 9.5));
            p.drawRect(QRectF(2.5, 3, 11, 2));
            p.drawLine(QPointF(6.5, 7), QPointF(6.5, 13));
            p.drawLine(QPointF(9.5, 7), QPointF(9.5, 13));
            break;
        }
        case 4:  // invalid format: a sheet with a warning mark
            drawSheet(p, sheet, QColor(0xd8, 0xa0, 0x20));
            p.setPen(QPen(QColor(0x80, 0x20, 0x00), 2));
            p.drawLine(QPointF(8, 5), QPointF(8, 10));
            p.drawPoint(QPointF(8, 13));
            break;
        case 5:
            drawSheet(p, sheet, QColor(0x3c, 0xa0, 0x4c));
            break;  // sample
        case 6:     // client link
            drawSheet(p, sheet, QColor(0x6a, 0x5a, 0xcd));
            p.setPen(QPen(QColor(0xff, 0xc0, 0x00), 2));
            p.drawLine(QPointF(1, 15), QPointF(7, 9));
            p.drawLine(QPointF(7, 9), QPointF(7, 12));
            p.drawLine(QPointF(7, 9), QPointF(4, 9));
            break;
        case 7:  // client link whose server data sheet is unavailable: a faded link, red cross
            drawSheet(p, sheet, QColor(0xb0, 0xb0, 0xb0));
            p.setPen(QPen(QColor(0xd0, 0x20, 0x20), 2));
            p.drawLine(QPointF(1, 9), QPointF(7, 15));
            p.drawLine(QPointF(7, 9), QPointF(1, 15));
            break;
        case 8: {  // a data sheet on a database server: a sheet with a database drum
            drawSheet(p, sheet, QColor(0x2a, 0x8a, 0x9a));
            p.setPen(QPen(QColor(0x20, 0x40, 0x50), 1));
            p.setBrush(QColor(0xf0, 0xc0, 0x30));
            p.drawRect(QRectF(7.5, 9.5, 7, 5));
            p.drawEllipse(QRectF(7.5, 7.5, 7, 4));
            p.drawEllipse(QRectF(7.5, 12.5, 7, 3));
            break;
        }
        case 9: {  // a sheet whose server or share cannot be reached: a grey drum, a broken line
            drawSheet(p, sheet, QColor(0xb0, 0xb0, 0xb0));
            p.setPen(QPen(QColor(0x50, 0x50, 0x50), 1));
            p.setBrush(QColor(0xd8, 0xd8, 0xd8));
            p.drawRect(QRectF(7.5, 9.5, 7, 5));
            p.drawEllipse(QRectF(7.5, 7.5, 7, 4));
            p.drawEllipse(QRectF(7.5, 12.5, 7, 3));
            p.setPen(QPen(QColor(0xe0, 0x80, 0x00), 2));
            p.drawLine(QPointF(1, 12), QPointF(4, 9));
            p.drawLine(QPointF(4, 14), QPointF(7, 11));
            break;
        }
        case 10: {  // backed up, no recent restore drill passed: a sheet with an amber question
            drawSheet(p, sheet, QColor(0x3a, 0x76, 0xc4));
            p.setPen(QPen(QColor(0x80, 0x50, 0x00), 1));
            p.setBrush(QColor(0xf5, 0xb0, 0x20));
            p.drawEllipse(QRectF(7, 7, 8.5, 8.5));
            p.setPen(QPen(Qt::white, 1.6));
            p.drawLine(QPointF(11.25, 9), QPointF(11.25, 12));
            p.drawPoint(QPointF(11.25, 14));
            break;
        }
        default:
            break;
    }
    return QIcon(pm);
}

QIcon HelpIconImage() {
    QPixmap pm = canvas(16);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1e, 0x64, 0xc8));
    p.drawEllipse(QRectF(1, 1, 14, 14));
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(11);
    p.setFont(f);
    p.drawText(QRectF(1, 1, 14, 14), Qt::AlignCenter, QStringLiteral("?"));
    return QIcon(pm);
}

QPixmap CreateButtonPicture(int id) {
    QPixmap pm = canvas(32);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor colours[] = {QColor(0x3a, 0x76, 0xc4), QColor(0x3c, 0xa0, 0x4c),
                              QColor(0xd0, 0x80, 0x20), QColor(0x80, 0x50, 0xb0)};
    drawSheet(p, QRectF(5, 2, 22, 28), colours[(id >= 1 && id <= 4) ? id - 1 : 0]);
    p.setPen(QPen(Qt::white, 3));
    if (id == 1) {  // a plus: new
        p.drawLine(QPointF(16, 12), QPointF(16, 24));
        p.drawLine(QPointF(10, 18), QPointF(22, 18));
    }
    return pm;
}

}  // namespace ds::ui
