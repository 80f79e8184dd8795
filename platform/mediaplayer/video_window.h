#pragma once

// The media device's own window: a plain top-level window at the frame's size,
// or smaller where the frame would not fit on the screen (its shape kept, and
// its frame on the screen), titled with the file name, that shows the pictures
// a play hands it. Closing it is the user's way to stop a play.

#include <QImage>
#include <QWidget>

#include <cstdint>

namespace avi2orv::media {

class VideoWindow : public QWidget {
    Q_OBJECT

public:
    VideoWindow(const QString& title, QSize frameSize);

    // Shows the picture of `frame` at the next repaint; a picture of another size
    // than the one before resizes the window to fit it.
    void showPicture(QImage picture, int32_t frame);
    const QImage& picture() const { return picture_; }
    int32_t frame() const { return frame_; }

    // Frames that reached the screen, each counted once.
    int32_t framesPainted() const { return painted_; }
    void resetFramesPainted()
    {
        painted_ = 0;
        lastPainted_ = -1;
    }

signals:
    void closedByUser();

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void fitTo(QSize frameSize);

    QImage picture_;
    int32_t frame_ = -1;
    int32_t lastPainted_ = -1;
    int32_t painted_ = 0;
};

}  // namespace avi2orv::media
