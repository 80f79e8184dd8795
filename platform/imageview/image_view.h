#pragma once

// The image view: holds one picture, draws it shrunk to fit with its aspect ratio
// kept and centred (never enlarged), and carries the JPEG options that loading
// and writing its picture use.

#include "platform/imageview/jpeg_options.h"

#include <QColor>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <cstdint>

namespace avi2orv {

class ImageView : public QWidget {
    Q_OBJECT

public:
    explicit ImageView(QWidget* parent = nullptr);

    // The picture is 24-bit, its triples red first (QImage::Format_RGB888) or,
    // as frames come from their bitmaps, blue first (Format_BGR888); 8-bit with
    // a palette (Format_Indexed8); or null for none. Other formats are
    // converted on entry.
    const QImage& picture() const { return picture_; }
    bool hasPicture() const { return !picture_.isNull(); }
    int pictureWidth() const { return picture_.width(); }
    int pictureHeight() const { return picture_.height(); }
    void setPicture(QImage picture);
    void clearPicture();
    // A copy of the picture other holds; the options stay this view's own.
    void assignPicture(const ImageView& other);

    JpegPixelFormat JPEGPixelFormat() const { return decode_.pixelFormat; }
    void setJPEGPixelFormat(JpegPixelFormat value);
    bool JPEGGrayscale() const { return decode_.grayscale; }
    void setJPEGGrayscale(bool value);
    JpegPerformance JPEGPerformance() const { return decode_.performance; }
    void setJPEGPerformance(JpegPerformance value);
    JpegScale JPEGScale() const { return decode_.scale; }
    void setJPEGScale(JpegScale value);
    bool JPEGProgressiveDisplay() const { return decode_.progressiveDisplay; }
    void setJPEGProgressiveDisplay(bool value);
    // Held and copied only: neither loading nor writing uses it.
    bool JPEGSmoothing() const { return smoothing_; }
    void setJPEGSmoothing(bool value);
    // The quality the picture is written at; 0 until set.
    uint8_t JPEGCompressionQuality() const { return quality_; }
    void setJPEGCompressionQuality(uint8_t value);
    const JpegDecodeOptions& decodeOptions() const { return decode_; }

    // What the view shows around the picture; black unless set.
    QColor color() const { return color_; }
    void setColor(const QColor& color);

    // Where the picture is drawn in a view of the given client size.
    static QRect FitRect(QSize client, QSize picture);
    QRect targetRect() const { return FitRect(size(), picture_.size()); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    template <typename T>
    void setOption(T& option, T value);
    const QImage& shown(QSize size) const;

    QImage picture_;
    JpegDecodeOptions decode_;
    bool smoothing_ = false;
    uint8_t quality_ = 0;
    QColor color_ = Qt::black;
    mutable QImage shown_;  // the picture as last drawn
    mutable qint64 shownFor_ = 0;
};

}  // namespace avi2orv
