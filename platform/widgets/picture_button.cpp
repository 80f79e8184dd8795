/*
 * Paints a glyph in code on a transparent square and derives the disabled picture from the
 * finished one, pixel by pixel. The button puts both into one QIcon, so Qt picks the right one as
 * the button is enabled or disabled, and nothing here has to react to that.
 */
#include "platform/widgets/picture_button.h"

#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace avi2orv {

namespace {

constexpr int kSize = 16;

// A mark: a bracket with a triangle pointing into the marked range.
void drawMark(QPainter& p, bool in)
{
    p.setPen(QPen(Qt::black, 2));
    const int x = in ? 3 : 12;
    const int hook = in ? 3 : -3;
    // For the in mark this runs (6,2), (3,2), (3,13), (6,13), open to the right; the out mark
    // starts from x 12 with its hooks at 9, open to the left.
    p.drawPolyline(QPolygon({{x + hook, 2}, {x, 2}, {x, 13}, {x + hook, 13}}));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 160, 0));
    const int tip = in ? 13 : 2, base = in ? 6 : 9;
    p.drawPolygon(QPolygon({{base, 4}, {tip, 8}, {base, 12}}));
}

void drawConvert(QPainter& p)
{
    p.setPen(Qt::black);
    p.setBrush(QColor(40, 40, 40));
    p.drawRect(1, 3, 8, 10);
    p.setBrush(QColor(230, 230, 230));
    for (int y = 4; y < 13; y += 3) {
        p.drawRect(2, y, 1, 1);
        p.drawRect(7, y, 1, 1);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 90, 200));
    p.drawPolygon(QPolygon({{10, 5}, {15, 8}, {10, 11}}));
}

void drawConfig(QPainter& p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(90, 90, 110));
    p.translate(8, 8);
    // One rectangle above the centre makes all eight teeth, as the painter turns 45 degrees after
    // each; the full circle leaves it unrotated again.
    for (int i = 0; i < 8; ++i) {
        p.drawRect(-1, -7, 3, 4);
        p.rotate(45);
    }
    // Drawn after the teeth, so that the disc covers their inner ends.
    p.drawEllipse(QPoint(0, 0), 5, 5);
    p.setBrush(QColor(240, 240, 240));
    p.drawEllipse(QPoint(0, 0), 2, 2);
}

void drawExit(QPainter& p)
{
    p.setPen(Qt::black);
    p.setBrush(QColor(150, 90, 40));
    p.drawRect(2, 1, 8, 14);
    p.setPen(QPen(QColor(200, 0, 0), 2));
    p.drawLine(9, 8, 15, 8);
    p.drawLine(12, 5, 15, 8);
    p.drawLine(12, 11, 15, 8);
}

}  // namespace

QPixmap glyphPixmap(Glyph glyph)
{
    QPixmap pixmap(kSize, kSize);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    switch (glyph) {
    case Glyph::MarkIn: drawMark(p, true); break;
    case Glyph::MarkOut: drawMark(p, false); break;
    case Glyph::Convert: drawConvert(p); break;
    case Glyph::Config: drawConfig(p); break;
    case Glyph::Exit: drawExit(p); break;
    }
    return pixmap;
}

QPixmap greyedPixmap(const QPixmap& pixmap)
{
    // In this format a pixel is one QRgb, as the cast below needs, and its colour is not
    // premultiplied, so it can change while alpha stays.
    QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Squeezes 0..255 into the upper half: black becomes 128, white 128 + 127 = 255.
            const int grey = 128 + qGray(line[x]) / 2;
            line[x] = qRgba(grey, grey, grey, qAlpha(line[x]));
        }
    }
    return QPixmap::fromImage(image);
}

PictureButton::PictureButton(Glyph glyph, const QString& text, QWidget* parent) : QPushButton(text, parent), glyph_(glyph)
{
    const QPixmap normal = glyphPixmap(glyph);
    QIcon icon;
    icon.addPixmap(normal, QIcon::Normal);
    icon.addPixmap(greyedPixmap(normal), QIcon::Disabled);
    setIcon(icon);
    setIconSize(QSize(kSize, kSize));
}

}  // namespace avi2orv
