/*
 * Shows a Play and a Stop button side by side and sends their clicks, along with the device's
 * notices, through guarded(), which turns exceptions into OnError calls. A click runs its
 * operation and DoPostClick() as one guarded action, so a throw from the first skips the second.
 * Code that calls Play() or Stop() directly bypasses guarded() and receives the exceptions itself.
 */
#include "platform/mediaplayer/media_player.h"

#include <QAbstractButton>
#include <QPainter>
#include <QStyleOptionButton>

#include <stdexcept>

namespace avi2orv {

namespace {

// A flat push button with the usual picture of its operation: a triangle
// pointing right for Play, a square for Stop.
class GlyphButton : public QAbstractButton {
public:
    GlyphButton(PlayerButton kind, QWidget* parent) : QAbstractButton(parent), kind_(kind)
    {
        // A click leaves the keyboard focus with the control that has it.
        setFocusPolicy(Qt::NoFocus);
        setObjectName(kind == PlayerButton::btPlay ? "btPlay" : "btStop");
        setToolTip(kind == PlayerButton::btPlay ? "Play" : "Stop");
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QStyleOptionButton option;
        option.initFrom(this);
        option.state |= isDown() ? QStyle::State_Sunken : QStyle::State_Raised;
        style()->drawControl(QStyle::CE_PushButtonBevel, &option, &painter, this);

        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
        const QPointF c = QRectF(rect()).center() + (isDown() ? QPointF(1, 1) : QPointF(0, 0));
        // Half the glyph's height: a button 20 high gives (20 / 2 - 1) / 2.0 = 4.5, a triangle 9
        // pixels tall. The limit of 4 keeps a glyph visible on a very low button.
        const qreal h = std::max(4, height() / 2 - 1) / 2.0;
        if (kind_ == PlayerButton::btPlay) {
            const QPointF triangle[] = {{c.x() - h * 0.7, c.y() - h}, {c.x() - h * 0.7, c.y() + h}, {c.x() + h * 0.9, c.y()}};
            painter.drawPolygon(triangle, 3);
        } else {
            painter.drawRect(QRectF(c.x() - h * 0.8, c.y() - h * 0.8, h * 1.6, h * 1.6));
        }
    }

private:
    PlayerButton kind_;
};

}  // namespace

MediaPlayer::MediaPlayer(QWidget* parent)
    : QWidget(parent), play_(new GlyphButton(PlayerButton::btPlay, this)),
      stop_(new GlyphButton(PlayerButton::btStop, this))
{
    resize(sizeHint());
    // A hidden widget gets its resize event only when it is shown, so the buttons are placed here
    // for the time before that.
    layoutButtons();
    connect(play_, &QAbstractButton::clicked, this, [this] { click(PlayerButton::btPlay); });
    connect(stop_, &QAbstractButton::clicked, this, [this] { click(PlayerButton::btStop); });
    connect(&device_, &MediaDevice::notified, this, [this](NotifyValue value) { guarded([&] { DoNotify(value); }); });
}

MediaPlayer::~MediaPlayer() = default;

QAbstractButton* MediaPlayer::button(PlayerButton which) const
{
    return which == PlayerButton::btPlay ? play_ : stop_;
}

void MediaPlayer::resizeEvent(QResizeEvent*) { layoutButtons(); }

void MediaPlayer::layoutButtons()
{
    const int half = width() / 2;
    play_->setGeometry(0, 0, half, height());
    // Stop takes the odd pixel: a width of 57 gives Play 28 and Stop 29, leaving no gap.
    stop_->setGeometry(half, 0, width() - half, height());
}

// OnError runs inside this noexcept function, so it must not throw itself: an exception leaving it
// would end the program.
template <typename Action>
void MediaPlayer::guarded(Action&& action) noexcept
{
    try {
        action();
    } catch (const std::exception& e) {
        if (OnError) OnError(this, e);
    } catch (...) {
        if (OnError) OnError(this, std::runtime_error("Unknown exception"));
    }
}

void MediaPlayer::click(PlayerButton button)
{
    guarded([&] {
        if (button == PlayerButton::btPlay)
            Play();
        else
            Stop();
        DoPostClick(button);
    });
}

void MediaPlayer::DoPostClick(PlayerButton button)
{
    if (OnPostClick) OnPostClick(this, button);
}

void MediaPlayer::DoNotify(NotifyValue value)
{
    if (OnNotify) OnNotify(this, value);
}

}  // namespace avi2orv
