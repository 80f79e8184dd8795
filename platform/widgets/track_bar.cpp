/*
 * Holds a position inside a range, draws it as a thumb over a channel with ticks, and turns user
 * input into moves. Keys, mouse and wheel end in moveByUser, which clamps the target and emits
 * changed() only when the position differs; the setters write the fields directly and schedule a
 * repaint. xOfPosition and positionAtX convert between values and pixels over the same span, and
 * painting and hit testing rest on them. min_ must stay at or below max_, since clamp relies on
 * it.
 */
#include "platform/widgets/track_bar.h"

#include "platform/errors/errors.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>

namespace avi2orv {

namespace {

constexpr int kMargin = 12;      // from each end to the first and last position
constexpr int kChannelTop = 8;
constexpr int kChannelHeight = 5;
constexpr int kThumbWidth = 11;
constexpr int kThumbHeight = 20;
constexpr int kTickTop = 27;
constexpr int kMinTickSpacing = 2;

}  // namespace

TrackBar::TrackBar(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
}

// Runs before a setter stores anything, so a refused bound leaves the bar unchanged. Each bound is
// checked against the current other one: going from 0..10 to 20..30 needs setMax first.
void TrackBar::checkRange(int32_t min, int32_t max) const
{
    if (max < min) throw PropertyError("TTrackBar");
}

// Takes 64 bits so that a step past the int32_t limits stops at the end of the range instead of
// wrapping.
int32_t TrackBar::clamp(int64_t value) const
{
    return int32_t(std::clamp<int64_t>(value, min_, max_));
}

void TrackBar::setMin(int32_t value)
{
    checkRange(value, max_);
    min_ = value;
    position_ = clamp(position_);
    update();
}

void TrackBar::setMax(int32_t value)
{
    checkRange(min_, value);
    max_ = value;
    position_ = clamp(position_);
    update();
}

void TrackBar::setPosition(int32_t value)
{
    position_ = clamp(value);
    update();
}

void TrackBar::setSelStart(int32_t value)
{
    selStart_ = value;
    update();
}

void TrackBar::setSelEnd(int32_t value)
{
    selEnd_ = value;
    update();
}

void TrackBar::setFrequency(int32_t value)
{
    frequency_ = value;
    update();
}

void TrackBar::moveByUser(int64_t value)
{
    const int32_t next = clamp(value);
    // A move that clamps back to the present position, such as Page Down at max_, raises nothing.
    if (next == position_) return;
    position_ = next;
    update();
    emit changed();
}

// At width 150 the span is 125 pixels, so with 0..10 position 3 lies at 12 + 3 * 125 / 10 = 49.
int TrackBar::xOfPosition(int32_t value) const
{
    const int span = std::max(1, width() - 2 * kMargin - 1);
    const int64_t range = int64_t(max_) - min_;
    if (range == 0) return kMargin;
    return kMargin + int((int64_t(value) - min_) * span / range);
}

int32_t TrackBar::positionAtX(int x) const
{
    const int span = std::max(1, width() - 2 * kMargin - 1);
    const int64_t range = int64_t(max_) - min_;
    const int64_t offset = std::clamp(x - kMargin, 0, span);
    // Adding half a span rounds to the nearest position: x 49 in that bar gives (37 * 10 + 62) /
    // 125 = 3, where plain division would give 2.
    return clamp(min_ + (offset * range + span / 2) / span);
}

QRect TrackBar::thumbRect() const
{
    return {xOfPosition(position_) - kThumbWidth / 2, kChannelTop - 6, kThumbWidth, kThumbHeight};
}

void TrackBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QPalette& pal = palette();
    const int left = kMargin, right = std::max(kMargin, width() - kMargin - 1);

    const QRect channel(left - 2, kChannelTop, right - left + 5, kChannelHeight);
    p.setPen(pal.color(QPalette::Dark));
    p.setBrush(pal.color(QPalette::Base));
    p.drawRect(channel);

    // The ends may come in either order; a selection wholly outside the range leaves from above to
    // and is not drawn.
    const int32_t from = std::max(min_, std::min(selStart_, selEnd_)), to = std::min(max_, std::max(selStart_, selEnd_));
    if (from <= to) {
        const int x0 = xOfPosition(from), x1 = xOfPosition(to);
        p.fillRect(QRect(x0, kChannelTop + 1, x1 - x0 + 1, kChannelHeight - 1), pal.color(QPalette::Highlight));
        p.setPen(pal.color(QPalette::WindowText));
        p.drawLine(x0, kTickTop - 4, x0, kTickTop + 4);
        p.drawLine(x1, kTickTop - 4, x1, kTickTop + 4);
    }

    p.setPen(pal.color(QPalette::WindowText));
    const int64_t range = int64_t(max_) - min_;
    const int64_t step = std::max<int64_t>(1, frequency_);
    // Leaving out crowded ticks also bounds the loop on a huge range. At width 258 with 1..100 and
    // step 1, 233 * 1 / 99 = 2, so they are drawn.
    const bool dense = range > 0 && (right - left) * step / range < kMinTickSpacing;
    if (!dense)
        for (int64_t v = min_; v <= max_; v += step) p.drawLine(xOfPosition(int32_t(v)), kTickTop, xOfPosition(int32_t(v)), kTickTop + 3);
    p.drawLine(left, kTickTop, left, kTickTop + 5);
    p.drawLine(right, kTickTop, right, kTickTop + 5);

    const QRect thumb = thumbRect();
    const int tipY = thumb.bottom() + 1;
    const int mid = thumb.center().x();
    const QPolygon shape({thumb.topLeft(), thumb.topRight(), {thumb.right(), tipY - 5}, {mid, tipY}, {thumb.left(), tipY - 5}});
    p.setPen(pal.color(QPalette::Shadow));
    p.setBrush(isEnabled() ? pal.color(QPalette::Button) : pal.color(QPalette::Window));
    p.drawPolygon(shape);
    if (hasFocus()) {
        p.setPen(QPen(pal.color(QPalette::WindowText), 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void TrackBar::keyPressEvent(QKeyEvent* event)
{
    const int64_t at = position_;
    // Set before the move because changed() is emitted inside it, and cleared on both ways out so
    // that later mouse and wheel moves do not count as repeats.
    movedByRepeat_ = event->isAutoRepeat();
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up: moveByUser(at - lineSize_); break;
    case Qt::Key_Right:
    case Qt::Key_Down: moveByUser(at + lineSize_); break;
    case Qt::Key_PageUp: moveByUser(at - pageSize_); break;
    case Qt::Key_PageDown: moveByUser(at + pageSize_); break;
    case Qt::Key_Home: moveByUser(min_); break;
    case Qt::Key_End: moveByUser(max_); break;
    default:
        movedByRepeat_ = false;
        QWidget::keyPressEvent(event);
        return;
    }
    movedByRepeat_ = false;
    event->accept();
}

void TrackBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    const QPoint at = event->position().toPoint();
    dragging_ = true;
    // Grabbing the thumb keeps it under the pointer; a press beside it jumps there.
    if (thumbRect().contains(at)) {
        // With the thumb at 49, a press at 52 stores 3, which mouseMoveEvent takes off again so
        // the thumb does not jump.
        dragOffset_ = at.x() - xOfPosition(position_);
        return;
    }
    dragOffset_ = 0;
    moveByUser(positionAtX(at.x()));
}

void TrackBar::mouseMoveEvent(QMouseEvent* event)
{
    if (dragging_) moveByUser(positionAtX(event->position().toPoint().x() - dragOffset_));
}

void TrackBar::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) dragging_ = false;
}

// A notch up steps as the Up key, a notch down as the Down key; a sideways
// wheel counts as one turned the same way.
void TrackBar::wheelEvent(QWheelEvent* event)
{
    const QPoint turned = event->angleDelta();
    wheelDelta_ += turned.y() != 0 ? turned.y() : turned.x();
    const int notches = wheelDelta_ / QWheelEvent::DefaultDeltasPerStep;
    // The remainder stays for the next event: at 120 per notch, two turns of 80 give one step and
    // leave 40.
    wheelDelta_ -= notches * QWheelEvent::DefaultDeltasPerStep;
    if (notches != 0) moveByUser(int64_t(position_) - int64_t(notches) * lineSize_);
    event->accept();
}

}  // namespace avi2orv
