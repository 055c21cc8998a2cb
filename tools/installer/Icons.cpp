// The program's icons, drawn here so the installation needs no binary assets: a data-sheet page
// with a badge that tells its state. Shapes only (no text), so no font is needed.
#include "installer/Icons.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include "platform/AppError.h"
#include "platform/fs/FileOps.h"

namespace ds::install {
namespace {

enum class Badge { None, Cross, Bin, Warning, Star, Link, BrokenLink, Plus, Import, Restore };

// A page with a folded corner and three "rows" of a table, in `color`.
void drawPage(QPainter& p, const QRectF& r, const QColor& color) {
    const qreal fold = r.width() * 0.28;
    QPainterPath page;
    page.moveTo(r.left(), r.top());
    page.lineTo(r.right() - fold, r.top());
    page.lineTo(r.right(), r.top() + fold);
    page.lineTo(r.right(), r.bottom());
    page.lineTo(r.left(), r.bottom());
    page.closeSubpath();
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, color.lighter(175));
    g.setColorAt(1, color.lighter(120));
    p.setPen(QPen(color.darker(140), r.width() / 22.0));
    p.setBrush(g);
    p.drawPath(page);
    QPainterPath corner;
    corner.moveTo(r.right() - fold, r.top());
    corner.lineTo(r.right() - fold, r.top() + fold);
    corner.lineTo(r.right(), r.top() + fold);
    p.setBrush(color.lighter(105));
    p.drawPath(corner);
    p.setPen(QPen(color.darker(120), r.width() / 16.0, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 3; ++i) {
        const qreal y = r.top() + r.height() * (0.42 + 0.17 * i);
        p.drawLine(QPointF(r.left() + r.width() * 0.18, y),
                   QPointF(r.right() - r.width() * 0.18, y));
    }
}

void drawBadge(QPainter& p, Badge b, const QRectF& r) {
    const qreal w = r.width();
    const QPointF c = r.center();
    auto disc = [&](const QColor& col) {
        p.setPen(QPen(Qt::white, w / 12.0));
        p.setBrush(col);
        p.drawEllipse(r);
    };
    QPen stroke(Qt::white, w / 7.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    switch (b) {
        case Badge::None:
            return;
        case Badge::Cross:
            disc(QColor(0xD3, 0x2F, 0x2F));
            p.setPen(stroke);
            p.drawLine(c + QPointF(-w * .22, -w * .22), c + QPointF(w * .22, w * .22));
            p.drawLine(c + QPointF(w * .22, -w * .22), c + QPointF(-w * .22, w * .22));
            return;
        case Badge::Bin: {
            disc(QColor(0x61, 0x61, 0x61));
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::white);
            p.drawRect(QRectF(c.x() - w * .24, c.y() - w * .26, w * .48, w * .08));
            p.drawRoundedRect(QRectF(c.x() - w * .18, c.y() - w * .14, w * .36, w * .40), w * .05,
                              w * .05);
            return;
        }
        case Badge::Warning: {
            QPainterPath tri;
            tri.moveTo(c.x(), r.top());
            tri.lineTo(r.right(), r.bottom());
            tri.lineTo(r.left(), r.bottom());
            tri.closeSubpath();
            p.setPen(QPen(QColor(0x8D, 0x6E, 0x00), w / 14.0, Qt::SolidLine, Qt::RoundCap,
                          Qt::RoundJoin));
            p.setBrush(QColor(0xFF, 0xC1, 0x07));
            p.drawPath(tri);
            p.setPen(QPen(QColor(0x3E, 0x27, 0x23), w / 8.0, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(c.x(), r.top() + w * .35), QPointF(c.x(), r.top() + w * .68));
            p.drawPoint(QPointF(c.x(), r.top() + w * .84));
            return;
        }
        case Badge::Star: {
            disc(QColor(0xF5, 0x7C, 0x00));
            QPainterPath star;
            for (int i = 0; i < 10; ++i) {
                const qreal rad = (i % 2 ? .16 : .36) * w;
                const qreal a = -M_PI / 2 + i * M_PI / 5;
                const QPointF pt(c.x() + rad * std::cos(a), c.y() + rad * std::sin(a));
                i ? star.lineTo(pt) : star.moveTo(pt);
            }
            star.closeSubpath();
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::white);
            p.drawPath(star);
            return;
        }
        case Badge::Link:
            disc(QColor(0x00, 0x89, 0x7B));
            p.setPen(QPen(Qt::white, w / 10.0));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(c.x() - w * .32, c.y() - w * .12, w * .36, w * .24), w * .12,
                              w * .12);
            p.drawRoundedRect(QRectF(c.x() - w * .04, c.y() - w * .12, w * .36, w * .24), w * .12,
                              w * .12);
            return;
        case Badge::BrokenLink:  // the two links drawn apart, on red
            disc(QColor(0xD3, 0x2F, 0x2F));
            p.setPen(QPen(Qt::white, w / 10.0));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(c.x() - w * .36, c.y() - w * .04, w * .30, w * .22), w * .11,
                              w * .11);
            p.drawRoundedRect(QRectF(c.x() + w * .06, c.y() - w * .18, w * .30, w * .22), w * .11,
                              w * .11);
            return;
        case Badge::Plus:
            disc(QColor(0x2E, 0x7D, 0x32));
            p.setPen(stroke);
            p.drawLine(c + QPointF(0, -w * .25), c + QPointF(0, w * .25));
            p.drawLine(c + QPointF(-w * .25, 0), c + QPointF(w * .25, 0));
            return;
        case Badge::Import: {
            disc(QColor(0x15, 0x65, 0xC0));
            p.setPen(stroke);
            p.drawLine(c + QPointF(0, -w * .26), c + QPointF(0, w * .18));
            p.drawLine(c + QPointF(-w * .16, w * .02), c + QPointF(0, w * .18));
            p.drawLine(c + QPointF(w * .16, w * .02), c + QPointF(0, w * .18));
            return;
        }
        case Badge::Restore: {
            disc(QColor(0x6A, 0x1B, 0x9A));
            p.setPen(stroke);
            p.setBrush(Qt::NoBrush);
            const QRectF arc(c.x() - w * .22, c.y() - w * .22, w * .44, w * .44);
            p.drawArc(arc, 90 * 16, 270 * 16);
            p.drawLine(c + QPointF(0, -w * .22), c + QPointF(w * .12, -w * .32));
            p.drawLine(c + QPointF(0, -w * .22), c + QPointF(w * .12, -w * .10));
            return;
        }
    }
}

QImage icon(int size, const QColor& page, Badge badge) {
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    drawPage(p, QRectF(s * .10, s * .04, s * .66, s * .84), page);
    drawBadge(p, badge, QRectF(s * .50, s * .50, s * .46, s * .46));
    p.end();
    return img;
}

struct IconSpec {
    const char* file;
    int size;
    QRgb page;
    Badge badge;
};

const IconSpec kIcons[] = {
    {"DataSheetList1.png", 32, 0x1E88E5, Badge::None},        // ordinary data sheet
    {"DataSheetList2.png", 32, 0x9E9E9E, Badge::Cross},       // file missing
    {"DataSheetList3.png", 32, 0x78909C, Badge::Bin},         // in the recycler
    {"DataSheetList4.png", 32, 0xA1887F, Badge::Warning},     // invalid file format
    {"DataSheetList5.png", 32, 0x43A047, Badge::Star},        // sample (learning) data sheet
    {"DataSheetList6.png", 32, 0x26A69A, Badge::Link},        // client link data sheet
    {"DataSheetList7.png", 32, 0x9E9E9E, Badge::BrokenLink},  // link: server sheet unavailable
    {"DataSheetNew.png", 48, 0x1E88E5, Badge::Plus},
    {"DataSheetSample.png", 48, 0x43A047, Badge::Star},
    {"DataSheetImport.png", 48, 0x1E88E5, Badge::Import},
    {"DataSheetRestore.png", 48, 0x8E24AA, Badge::Restore},
};

}  // namespace

QString listIconFile(int id) { return QStringLiteral("Icons/DataSheetList%1.png").arg(id); }

QStringList writeIcons(const QString& iconFolder) {
    QStringList written;
    for (const auto& entry : kIcons) {
        const QString target = iconFolder + QLatin1Char('/') + QLatin1String(entry.file);
        const QString tmp = FileOps::siblingTempPath(target);
        if (!icon(entry.size, QColor::fromRgb(entry.page), entry.badge).save(tmp, "PNG")) {
            QFile::remove(tmp);
            throw AppError(ErrNo::PermissionDenied, QStringLiteral("Installer.writeIcons"),
                           QStringLiteral("无法写入图标文件“") + target + QStringLiteral("”。"));
        }
        FileOps::replaceFile(tmp, target);
        written << QStringLiteral("Icons/") + QLatin1String(entry.file);
    }
    return written;
}

}  // namespace ds::install
