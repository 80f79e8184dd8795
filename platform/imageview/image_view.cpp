/*
 * Keeps one picture in a layout that can be read directly and draws it centred and scaled down to
 * the widget. The setters store a value and call update(), so painting follows later, when Qt
 * delivers the paint event. paintEvent then takes the rectangle from FitRect, fills the background
 * around it and draws the copy made by shown(), which is rebuilt only when the picture or the
 * drawn size changes.
 */
#include "platform/imageview/image_view.h"

#include <QPainter>

#include <vector>

#include <utility>

namespace avi2orv {

namespace {

// Leaves shown() just three layouts to read: RGB888, BGR888 and Indexed8. One-bit pictures become
// Indexed8 so that they keep their palette.
QImage normalised(QImage picture)
{
    if (picture.isNull() || picture.format() == QImage::Format_RGB888 || picture.format() == QImage::Format_BGR888 ||
        picture.format() == QImage::Format_Indexed8)
        return picture;
    if (picture.format() == QImage::Format_Mono || picture.format() == QImage::Format_MonoLSB) {
        picture.convertTo(QImage::Format_Indexed8);
        return picture;
    }
    picture.convertTo(QImage::Format_RGB888);
    return picture;
}

// The product is taken in 64 bits because it can exceed an int; the division drops the fraction,
// so 50 * 400 / 300 gives 66.
int truncatedScale(int value, int num, int denom)
{
    return int(int64_t(value) * num / denom);
}

}  // namespace

ImageView::ImageView(QWidget* parent) : QWidget(parent)
{
    // The view paints every pixel itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ImageView::setPicture(QImage picture)
{
    picture_ = normalised(std::move(picture));
    update();
}

void ImageView::clearPicture()
{
    picture_ = QImage();
    update();
}

void ImageView::assignPicture(const ImageView& other)
{
    // QImage shares its pixels until one side writes, so this copy costs nothing now.
    setPicture(other.picture_);
}

// The repaint decodes nothing again: a changed decoding option leaves the pixels already held as
// they are.
template <typename T>
void ImageView::setOption(T& option, T value)
{
    option = value;
    update();
}

void ImageView::setJPEGPixelFormat(JpegPixelFormat value) { setOption(decode_.pixelFormat, value); }
void ImageView::setJPEGGrayscale(bool value) { setOption(decode_.grayscale, value); }
void ImageView::setJPEGPerformance(JpegPerformance value) { setOption(decode_.performance, value); }
void ImageView::setJPEGScale(JpegScale value) { setOption(decode_.scale, value); }
void ImageView::setJPEGProgressiveDisplay(bool value) { setOption(decode_.progressiveDisplay, value); }
void ImageView::setJPEGSmoothing(bool value) { setOption(smoothing_, value); }
void ImageView::setJPEGCompressionQuality(uint8_t value) { setOption(quality_, value); }
void ImageView::setColor(const QColor& color) { setOption(color_, color); }

QRect ImageView::FitRect(QSize client, QSize picture)
{
    if (picture.isEmpty())
        return QRect();
    const int W = client.width();
    const int H = client.height();
    const int PW = picture.width();
    const int PH = picture.height();
    int w = PW;
    int h = PH;
    // A 400x300 picture in a 100x50 client becomes 100x75, still too high, then 66x50 at (17, 0).
    if (PW > W && PH > H) {
        // Fitted to the width first; the second step scales from that truncated
        // height, not from the picture's own.
        w = W;
        h = truncatedScale(W, PH, PW);
        if (h > H) {
            w = truncatedScale(H, W, h);
            h = H;
        }
    } else if (PH > H) {
        w = truncatedScale(H, PW, PH);
        h = H;
    } else if (PW > W) {
        // A very flat picture can lose its height here: 1000x1 in a width of 100 gives height 0,
        // and paintEvent then shows only the background.
        w = W;
        h = truncatedScale(W, PH, PW);
    }
    return QRect(W / 2 - w / 2, H / 2 - h / 2, w, h);
}

// The picture at its drawn size, stretched plainly (nearest pixel), as the
// preview always drew it: the screen's own format straight from the picture's
// pixels costs a fraction of converting the whole picture and then scaling it.
const QImage& ImageView::shown(QSize size) const
{
    // The cache key differs once picture_ holds other pixels, so key and size together tell
    // whether the last drawing still fits.
    if (shownFor_ == picture_.cacheKey() && shown_.size() == size) return shown_;
    shown_ = QImage(size, QImage::Format_RGB32);
    shownFor_ = picture_.cacheKey();
    const int w = size.width(), h = size.height();
    const int pw = picture_.width(), ph = picture_.height();
    std::vector<int> columns(static_cast<std::size_t>(w));
    // Source columns are worked out once and reused by every row: with pw 400 and w 100, x = 99
    // maps to 396, still inside the row.
    for (int x = 0; x < w; ++x) columns[std::size_t(x)] = int(int64_t(x) * pw / w);
    const bool indexed = picture_.format() == QImage::Format_Indexed8;
    const bool bgr = picture_.format() == QImage::Format_BGR888;
    const QList<QRgb> palette = indexed ? picture_.colorTable() : QList<QRgb>();
    for (int y = 0; y < h; ++y) {
        const uchar* src = picture_.constScanLine(int(int64_t(y) * ph / h));
        auto* dst = reinterpret_cast<QRgb*>(shown_.scanLine(y));
        if (indexed) {
            for (int x = 0; x < w; ++x) {
                const int i = src[columns[std::size_t(x)]];
                // An index beyond the palette is drawn black, since reading the list there would
                // be out of bounds.
                dst[x] = i < palette.size() ? palette[i] | 0xff000000u : 0xff000000u;
            }
        } else if (bgr) {
            for (int x = 0; x < w; ++x) {
                const uchar* p = src + 3 * columns[std::size_t(x)];
                dst[x] = qRgb(p[2], p[1], p[0]);
            }
        } else {
            for (int x = 0; x < w; ++x) {
                const uchar* p = src + 3 * columns[std::size_t(x)];
                dst[x] = qRgb(p[0], p[1], p[2]);
            }
        }
    }
    return shown_;
}

void ImageView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect target = targetRect();
    if (target.isEmpty()) {
        painter.fillRect(rect(), color_);
        return;
    }
    // The picture's own area is left out, so it does not flash in the background colour before
    // being drawn.
    QRegion around(rect());
    around -= target;
    for (const QRect& part : around)
        painter.fillRect(part, color_);
    painter.drawImage(target.topLeft(), shown(target.size()));
}

}  // namespace avi2orv
