/*
 * Checks small widgets by what they draw or where they place their parts. The label and the button
 * are turned into images and searched pixel by pixel for exact colours, so the rendering is set up
 * to leave no blended shades; the status bar is checked by the geometry of its panel labels.
 */
#include "platform/widgets/picture_button.h"
#include "platform/widgets/shadow_label.h"
#include "platform/widgets/status_bar.h"

#include <QImage>
#include <QLabel>
#include <gtest/gtest.h>

using namespace avi2orv;

namespace {

// The leftmost column that holds a pixel of the colour, or -1.
int leftmostColumn(const QImage& image, QColor colour)
{
    // Columns are the outer loop, so the first hit is the leftmost one, whatever its row.
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (image.pixelColor(x, y) == colour) return x;
    return -1;
}

// The same search with rows outside, so the first hit is the highest; -1 if the colour is missing.
int topmostRow(const QImage& image, QColor colour)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == colour) return y;
    return -1;
}

QImage render(ShadowLabel& label)
{
    label.resize(40, 20);
    QPalette palette = label.palette();
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::WindowText, Qt::black);
    label.setPalette(palette);
    label.setAutoFillBackground(true);
    QFont font = label.font();
    font.setPixelSize(14);
    // Smoothed edges would be mixtures of black, red and white, which an exact comparison misses.
    font.setStyleStrategy(QFont::NoAntialias);
    label.setFont(font);
    label.setShadowColor(Qt::red);
    // grab() draws the widget into a pixmap without it being shown.
    return label.grab().toImage();
}

TEST(ShadowLabel, DrawsItsShadowOnePixelAwayInItsDirection)
{
    for (auto [direction, dx] : {std::pair{ShadowLabel::Shadow::BelowRight, 1}, std::pair{ShadowLabel::Shadow::BelowLeft, -1}}) {
        ShadowLabel label("I");
        label.setShadowDirection(direction);
        const QImage image = render(label);
        const int text = leftmostColumn(image, Qt::black), shadow = leftmostColumn(image, Qt::red);
        // A missing colour gives -1, and -1 beside a shadow in column 0 would pass for the
        // expected distance of 1.
        ASSERT_GE(text, 0);
        ASSERT_GE(shadow, 0);
        // With the text starting in column 18, the shadow starts in 19 or in 17. It lies one row
        // lower either way.
        EXPECT_EQ(shadow - text, dx);
        EXPECT_EQ(topmostRow(image, Qt::red) - topmostRow(image, Qt::black), 1);
    }
}

bool anyColoured(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Grey has three equal channels. Fully transparent pixels are skipped, as their colour
            // is not seen.
            if (c.alpha() > 0 && (c.red() != c.green() || c.green() != c.blue())) return true;
        }
    return false;
}

TEST(PictureButton, ShowsItsPictureInColourAndGreyedWhileDisabled)
{
    for (Glyph glyph : {Glyph::MarkIn, Glyph::MarkOut, Glyph::Convert, Glyph::Config, Glyph::Exit}) {
        PictureButton button(glyph, "Button");
        const QIcon icon = button.icon();
        EXPECT_TRUE(anyColoured(icon.pixmap(16, 16, QIcon::Normal).toImage()));
        const QImage greyed = icon.pixmap(16, 16, QIcon::Disabled).toImage();
        EXPECT_FALSE(anyColoured(greyed));
        // Finding a fully transparent pixel shows that the greyed picture keeps its clear ground
        // and is not a filled square.
        EXPECT_NE(leftmostColumn(greyed.convertToFormat(QImage::Format_ARGB32), QColor(0, 0, 0, 0)), -1);
    }
}

TEST(StatusBar, HasItsPanelsSideBySideTheLastReachingTheEdge)
{
    StatusBar bar({{100, Qt::AlignHCenter}, {400}, {50}});
    bar.resize(602, 19);
    bar.show();
    ASSERT_EQ(bar.panelCount(), 3);
    EXPECT_EQ(bar.panelLabel(0)->x(), 0);
    EXPECT_EQ(bar.panelLabel(1)->x(), 100);
    // Each panel starts where the widths before it end: 100 + 400 = 500. The last does not keep
    // its 50.
    EXPECT_EQ(bar.panelLabel(2)->x(), 500);
    // QRect::right() is the last column inside, hence the - 1; two more pixels stay free at the
    // edge, which gives 599.
    EXPECT_EQ(bar.panelLabel(2)->geometry().right(), 602 - 1 - 2);
    EXPECT_TRUE(bar.panelLabel(0)->alignment() & Qt::AlignHCenter);
    bar.setPanelText(2, "OK");
    EXPECT_EQ(bar.panelText(2), "OK");
    EXPECT_TRUE(bar.panelText(1).isEmpty());
}

}  // namespace
