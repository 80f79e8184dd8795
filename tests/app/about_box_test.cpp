/*
 * Checks the about box through its public controls: layout and texts, whether the texts fit their
 * labels, and closing by keyboard. Each test builds its own box, so none depends on another. The
 * fit tests measure with the labels' own fonts, so a longer version or notice text fails here
 * instead of being cut off on screen.
 */
#include "app/about_box.h"

#include "app/version.h"

#include "platform/widgets/shadow_label.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using avi2orv::ShadowLabel;

namespace {

TEST(AboutBox, HoldsItsPictureAndTextsInTheirPlaces)
{
    TAboutBox box;
    EXPECT_EQ(box.windowTitle(), "About");
    EXPECT_EQ(box.size(), QSize(367, 281));
    EXPECT_EQ(box.Panel1->geometry(), QRect(4, 10, 360, 223));
    EXPECT_EQ(box.Image1->geometry(), QRect(75, 10, 200, 100));
    EXPECT_EQ(box.Image1->pixmap().size(), QSize(200, 100));
    EXPECT_EQ(box.Bevel1->geometry(), QRect(71, 6, 209, 125));
    EXPECT_EQ(box.AppName->text(), "AVI Interface for NEMBRA");
    EXPECT_EQ(box.AppName->font().pixelSize(), 16);
    EXPECT_TRUE(box.AppName->font().bold());
    EXPECT_EQ(box.RxLabel3->text(), authorshipLine());
    EXPECT_EQ(box.RxLabel3->shadowDirection(), ShadowLabel::Shadow::BelowRight);
    EXPECT_EQ(box.RxLabel1->text(), authorshipLine());
    EXPECT_EQ(box.RxLabel1->shadowDirection(), ShadowLabel::Shadow::BelowLeft);
    EXPECT_EQ(box.RxLabel2->text().split('\n').size(), 3);
    EXPECT_EQ(box.RxLabel2->geometry(), QRect(6, 169, 350, 51));
    EXPECT_EQ(box.OKButton->geometry(), QRect(144, 243, 80, 27));
    EXPECT_TRUE(box.OKButton->isDefault());
}

TEST(AboutBox, TheAuthorshipLineNamesTheVersionAndFitsBothLabels)
{
    TAboutBox box;
    // Both labels carry the same line, so each is measured against its own width.
    for (const ShadowLabel* label : {box.RxLabel3, box.RxLabel1}) {
        EXPECT_TRUE(label->text().contains(QString("Version %1").arg(kProgramVersion))) << label->text().toStdString();
        EXPECT_LE(QFontMetrics(label->font()).horizontalAdvance(label->text()), label->width()) << label->text().toStdString();
    }
}

TEST(AboutBox, TheNoticeLinesFitTheirLabel)
{
    TAboutBox box;
    const QFontMetrics metrics(box.RxLabel2->font());
    for (const char* line : kNoticeLines) EXPECT_LE(metrics.horizontalAdvance(line), 350) << line;
    // Three lines may exceed the label's height of 51 by 3 pixels, so a line height of 18 still
    // passes and 19 fails.
    EXPECT_LE(3 * metrics.height(), 51 + 3);
}

TEST(AboutBox, EnterClosesIt)
{
    TAboutBox box;
    // Without the show, the later isVisible check would pass even if the key did nothing.
    box.show();
    QTest::keyClick(&box, Qt::Key_Return);
    EXPECT_FALSE(box.isVisible());
    // Accepted tells a press of the default button from a dismissal by Esc, which gives Rejected.
    EXPECT_EQ(box.result(), QDialog::Accepted);
}

}  // namespace
