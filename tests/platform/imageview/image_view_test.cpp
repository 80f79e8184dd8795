/*
 * Checks where ImageView puts a picture, what it paints around it and in which form it holds it.
 * The placement is first tested as plain arithmetic through FitRect, then on a rendered widget of
 * the same 382 by 286 size, so that the first row of the table also gives the edges looked at in
 * the pixels. The remaining tests cover the state of a view: its initial options, and pictures
 * that setters and other views must not disturb. The views are widgets, so a QApplication has to
 * exist before any test runs.
 */
#include "platform/imageview/image_view.h"

#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

namespace avi2orv {
namespace {

struct FitCase {
    QSize picture;
    QRect target;
};

class FitRectTest : public ::testing::TestWithParam<FitCase> {};

// A picture that fits keeps its size and is only centred; a larger one is scaled by the tighter
// side.
TEST_P(FitRectTest, ShrinksToFitAndCentres)
{
    EXPECT_EQ(ImageView::FitRect(QSize(382, 286), GetParam().picture), GetParam().target);
}

// 720x576 is limited by its height: 720 * 286 / 576 is 357.5, rounded to 358, which leaves (382 -
// 358) / 2 = 12 on the left. For 200x400 the margin of 119.5 becomes 120. An empty picture gives
// an empty rectangle.
INSTANTIATE_TEST_SUITE_P(PreviewSizes, FitRectTest,
                         ::testing::Values(FitCase{{320, 240}, {31, 23, 320, 240}},
                                           FitCase{{640, 480}, {0, 0, 382, 286}},
                                           FitCase{{720, 576}, {12, 0, 358, 286}},
                                           FitCase{{160, 120}, {111, 83, 160, 120}},
                                           FitCase{{200, 400}, {120, 0, 143, 286}},
                                           FitCase{{764, 100}, {0, 118, 382, 50}},
                                           FitCase{{0, 0}, {}}));

QImage filled(QSize size, QColor colour)
{
    QImage picture(size, QImage::Format_RGB888);
    picture.fill(colour);
    return picture;
}

TEST(ImageViewTest, DrawsThePictureInItsRectangleAndTheColourAround)
{
    ImageView view;
    view.resize(382, 286);
    view.setPicture(filled({320, 240}, Qt::red));
    // grab renders the widget without showing it. The positions below hold at a device pixel ratio
    // of 1.
    QImage shown = view.grab().toImage();
    // 320x240 placed at 31, 23 covers columns 31 to 350 and rows 23 to 262, so these are two
    // opposite corners and their neighbours just outside.
    EXPECT_EQ(shown.pixelColor(31, 23), QColor(Qt::red));
    EXPECT_EQ(shown.pixelColor(350, 262), QColor(Qt::red));
    EXPECT_EQ(shown.pixelColor(30, 23), QColor(Qt::black));
    EXPECT_EQ(shown.pixelColor(351, 262), QColor(Qt::black));

    view.setColor(Qt::blue);
    view.clearPicture();
    shown = view.grab().toImage();
    // The centre was red before, so blue here shows that the picture is gone as well as the colour
    // changed.
    EXPECT_EQ(shown.pixelColor(191, 143), QColor(Qt::blue));
}

TEST(ImageViewTest, StartsEmptyWithTheInitialOptions)
{
    const ImageView view;
    EXPECT_FALSE(view.hasPicture());
    EXPECT_EQ(view.JPEGPixelFormat(), JpegPixelFormat::jf24Bit);
    EXPECT_FALSE(view.JPEGGrayscale());
    EXPECT_EQ(view.JPEGPerformance(), JpegPerformance::jpBestQuality);
    EXPECT_EQ(view.JPEGScale(), JpegScale::jsFullSize);
    EXPECT_FALSE(view.JPEGProgressiveDisplay());
    EXPECT_FALSE(view.JPEGSmoothing());
    EXPECT_EQ(view.JPEGCompressionQuality(), 0);
    EXPECT_EQ(view.color(), QColor(Qt::black));
}

TEST(ImageViewTest, OptionsLeaveThePictureAsItIs)
{
    ImageView view;
    view.setPicture(filled({8, 8}, Qt::green));
    // The cache key changes when the image is replaced or its pixels are altered, so an equal key
    // shows that no setter converted the picture.
    const qint64 before = view.picture().cacheKey();
    view.setJPEGPixelFormat(JpegPixelFormat::jf8Bit);
    view.setJPEGGrayscale(true);
    view.setJPEGPerformance(JpegPerformance::jpBestSpeed);
    view.setJPEGSmoothing(true);
    view.setJPEGCompressionQuality(70);
    EXPECT_EQ(view.picture().cacheKey(), before);
    EXPECT_EQ(view.picture().format(), QImage::Format_RGB888);
}

TEST(ImageViewTest, AssignedPictureIsACopy)
{
    ImageView main;
    ImageView sample;
    main.setPicture(filled({4, 4}, Qt::red));
    sample.assignPicture(main);
    // The second picture differs in size as well as colour, so a shared picture would already show
    // in the width.
    main.setPicture(filled({6, 6}, Qt::blue));
    ASSERT_EQ(sample.pictureWidth(), 4);
    EXPECT_EQ(sample.picture().pixelColor(0, 0), QColor(Qt::red));
}

TEST(ImageViewTest, PicturesAreHeldAs24BitOr8BitIndexed)
{
    ImageView view;
    QImage argb(3, 3, QImage::Format_ARGB32);
    argb.fill(Qt::yellow);
    view.setPicture(argb);
    EXPECT_EQ(view.picture().format(), QImage::Format_RGB888);
    EXPECT_EQ(view.picture().pixelColor(1, 1), QColor(Qt::yellow));

    QImage indexed(3, 3, QImage::Format_Indexed8);
    // The pixels are indices, so the table needs an entry for the 0 they are filled with.
    indexed.setColorTable({qRgb(1, 2, 3)});
    indexed.fill(0);
    view.setPicture(indexed);
    EXPECT_EQ(view.picture().format(), QImage::Format_Indexed8);
}

}  // namespace
}  // namespace avi2orv
