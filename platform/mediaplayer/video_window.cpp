#include "platform/mediaplayer/video_window.h"

#include <QCloseEvent>
#include <QPainter>

namespace avi2orv::media {

namespace {
// A header that claims no sensible size still gets a window one can see.
constexpr QSize kFallbackSize{320, 240};
constexpr int kMaxSide = 16384;

QSize windowSize(QSize frameSize)
{
    bool sensible = frameSize.width() > 0 && frameSize.height() > 0 && frameSize.width() <= kMaxSide &&
                    frameSize.height() <= kMaxSide;
    return sensible ? frameSize : kFallbackSize;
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
    resize(windowSize(frameSize));
}

void VideoWindow::showPicture(QImage picture, int32_t frame)
{
    if (picture.size() != picture_.size()) resize(windowSize(picture.size()));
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
    if (picture_.size() == size())
        painter.drawImage(0, 0, picture_);
    else
        painter.drawImage(rect(), picture_);
    if (frame_ != lastPainted_) {
        lastPainted_ = frame_;
        ++painted_;
    }
}

void VideoWindow::closeEvent(QCloseEvent* event)
{
    event->accept();
    emit closedByUser();
}

}  // namespace avi2orv::media
