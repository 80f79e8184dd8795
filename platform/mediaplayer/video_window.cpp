#include "platform/mediaplayer/video_window.h"

#include <QCloseEvent>
#include <QPainter>
#include <QScreen>

#include <algorithm>

namespace avi2orv::media {

namespace {
// A header that claims no sensible size still gets a window one can see.
constexpr QSize kFallbackSize{320, 240};
constexpr int kMaxSide = 16384;

// What a window manager's frame around the window may take, before the window
// has been shown with one.
constexpr QSize kFrameRoom{16, 48};

QSize windowSize(QSize frameSize)
{
    bool sensible = frameSize.width() > 0 && frameSize.height() > 0 && frameSize.width() <= kMaxSide &&
                    frameSize.height() <= kMaxSide;
    return sensible ? frameSize : kFallbackSize;
}

// The picture's size, shrunk to the screen's free area (its shape kept) when it
// is larger.
QSize fitOnScreen(QSize size, const QScreen* screen)
{
    if (!screen) return size;
    const QSize room = (screen->availableGeometry().size() - kFrameRoom).expandedTo(QSize(64, 48));
    if (size.width() <= room.width() && size.height() <= room.height()) return size;
    return size.scaled(room, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}
}  // namespace

VideoWindow::VideoWindow(const QString& title, QSize frameSize) : QWidget(nullptr, Qt::Window)
{
    setWindowTitle(title);
    // The main window keeps the keyboard, so its Stop shortcut stays at hand.
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Left open, it must not keep the program running after the main window closed.
    setAttribute(Qt::WA_QuitOnClose, false);
    setAttribute(Qt::WA_OpaquePaintEvent);
    fitTo(frameSize);
}

// Once for the size the header claims, so that a window shown before its first
// picture has it; again whenever a picture comes at another size, as the first
// does where the header lies about it.
void VideoWindow::fitTo(QSize frameSize) { resize(fitOnScreen(windowSize(frameSize), screen())); }

void VideoWindow::showPicture(QImage picture, int32_t frame)
{
    if (picture.size() != picture_.size()) fitTo(picture.size());
    picture_ = std::move(picture);
    frame_ = frame;
    update();
}

void VideoWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (picture_.isNull()) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    if (picture_.size() == size()) {
        painter.drawImage(0, 0, picture_);
    } else {
        // A window the user gave another shape shows the picture in its own shape.
        QRect into(QPoint(0, 0), picture_.size().scaled(size(), Qt::KeepAspectRatio));
        into.moveCenter(rect().center());
        painter.fillRect(rect(), Qt::black);
        painter.drawImage(into, picture_);
    }
    if (frame_ != lastPainted_) {
        lastPainted_ = frame_;
        ++painted_;
    }
}

void VideoWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The frame with its close box stays on the screen.
    const QScreen* on = screen();
    if (!on) return;
    const QRect free = on->availableGeometry();
    const QRect frame = frameGeometry();
    if (free.contains(frame)) return;
    const QPoint topLeft(std::clamp(frame.left(), free.left(), std::max(free.left(), free.right() - frame.width() + 1)),
                         std::clamp(frame.top(), free.top(), std::max(free.top(), free.bottom() - frame.height() + 1)));
    move(pos() + (topLeft - frame.topLeft()));
}

void VideoWindow::closeEvent(QCloseEvent* event)
{
    event->accept();
    emit closedByUser();
}

}  // namespace avi2orv::media
