/*
 * Draws the text twice with the same flags, first shifted in the shadow colour, then on top in the
 * foreground colour. Painting and size hint set aside the same margin for the shadow.
 */
#include "platform/widgets/shadow_label.h"

#include <QPainter>

namespace avi2orv {

ShadowLabel::ShadowLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {}

void ShadowLabel::setShadowColor(const QColor& color)
{
    shadowColor_ = color;
    update();
}

void ShadowLabel::setShadowDirection(Shadow direction)
{
    direction_ = direction;
    update();
}

QPoint ShadowLabel::shadowOffset() const
{
    return direction_ == Shadow::BelowRight ? QPoint(1, 1) : QPoint(-1, 1);
}

QSize ShadowLabel::textRoom() const
{
    return contentsRect().size() - QSize(2, 1);
}

QSize ShadowLabel::sizeHint() const
{
    // The difference is what frame, margins and shadow take at present: 2 wide and 1 high when
    // there is no frame or margin.
    return QFontMetrics(font()).size(0, text()) + (size() - textRoom());
}

void ShadowLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (autoFillBackground()) painter.fillRect(rect(), palette().color(backgroundRole()));
    // A free pixel on both sides lets the shadow change direction without moving the text.
    const QRect area = contentsRect().adjusted(1, 0, -1, -1);
    const int flags = int(alignment()) | (wordWrap() ? Qt::TextWordWrap : 0);
    painter.setPen(shadowColor_);
    painter.drawText(area.translated(shadowOffset()), flags, text());
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(area, flags, text());
}

}  // namespace avi2orv
