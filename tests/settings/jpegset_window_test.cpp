/*
 * Checks the dialog as a window: its fixed size and layout, what a show does, and what closing
 * leaves behind. Showing a hidden dialog copies Preview's picture and runs Apply, so the order of
 * show, change, close and show again decides which options reach the host. Closing only hides the
 * dialog, and changes not yet applied wait in it until the next show.
 */
#include "tests/settings/dialog_fixture.h"

#include "platform/errors/errors.h"
#include "platform/widgets/shadow_label.h"
#include "platform/widgets/track_bar.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

using testing_support::DialogTest;

namespace {

using Window = DialogTest;

TEST_F(Window, IsAFixedNonModalDialogOfItsOwnSizeWithTheControlsInside)
{
    EXPECT_EQ(dialog.windowTitle(), "Output Settings");
    EXPECT_EQ(dialog.size(), QSize(606, 297));
    // Equal minimum and maximum sizes are what keeps the user from resizing the window.
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
    EXPECT_FALSE(dialog.isModal());
    for (QWidget* child : dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        EXPECT_TRUE(dialog.rect().contains(child->geometry())) << child->objectName().toStdString();
    EXPECT_LT(dialog.GroupBox2->geometry().right(), dialog.GroupBox1->geometry().left());

    for (QLineEdit* edit : {dialog.resX, dialog.resY, dialog.Edit1}) {
        EXPECT_EQ(edit->palette().color(QPalette::Text), QColor(0, 255, 0));
        EXPECT_EQ(edit->palette().color(QPalette::Base), QColor(Qt::black));
        EXPECT_GE(edit->maxLength(), 32767);
    }
    EXPECT_EQ(dialog.GroupBox1->palette().color(QPalette::Window), QColor(Qt::black));
    EXPECT_EQ(dialog.GroupBox1->palette().color(QPalette::WindowText), QColor(Qt::yellow));
    showDialog();
    // The view's geometry is relative to the box around it, so it is compared with the box's own
    // rect(). The allowances of 12 and 30 leave room for the frame and the title.
    const QRect inside = dialog.GroupBox1->rect();
    const QRect view = dialog.prev->geometry();
    EXPECT_TRUE(inside.contains(view));
    EXPECT_GE(view.width(), inside.width() - 12);
    EXPECT_GE(view.height(), inside.height() - 30);
}

TEST_F(Window, EachShowCopiesPreviewAppliesAndDisablesApply)
{
    // A picture alone, with AviLoaded still false: the show copies it and passes the options on.
    host.Preview.setPicture(testing_support::TestFrame());
    showDialog();
    EXPECT_EQ(dialog.prev->picture(), host.Preview.picture());
    EXPECT_EQ(dialog.RxLabel1->text(), "Compression [70].");
    EXPECT_EQ(host.Preview.JPEGCompressionQuality(), 70);
    EXPECT_FALSE(dialog.OKBtn->isEnabled());

    // Shown again while visible: no show of a hidden dialog, nothing runs.
    QTest::mouseClick(dialog.CheckBox1, Qt::LeftButton);
    dialog.show();
    EXPECT_TRUE(dialog.OKBtn->isEnabled());

    // Close hides the dialog and keeps the tick. prev already has it, but Preview does not, as no
    // Apply has run since the click.
    QTest::mouseClick(dialog.CancelBtn, Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(dialog.CheckBox1->isChecked());
    EXPECT_TRUE(dialog.prev->JPEGGrayscale());
    EXPECT_FALSE(host.Preview.JPEGGrayscale());

    // The second show applies the waiting tick: the new frame is written, decoded as a gray
    // palette picture, and Preview gets the option.
    openAvi(testing_support::TestFrame(64, 48));
    showDialog();
    EXPECT_TRUE(sampleWritten());
    EXPECT_EQ(dialog.prev->picture().size(), QSize(64, 48));
    EXPECT_EQ(dialog.prev->picture().format(), QImage::Format_Indexed8);
    EXPECT_TRUE(host.Preview.JPEGGrayscale());
    EXPECT_FALSE(dialog.OKBtn->isEnabled());
    EXPECT_TRUE(reports.empty());
}

TEST_F(Window, EscapeClosesWithoutUndoing)
{
    showDialog();
    QTest::keyClick(dialog.tbar, Qt::Key_End);
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.RxLabel1->text(), "Compression [100].");
    // Still enabled, since the move to 100 has not been applied.
    EXPECT_TRUE(dialog.OKBtn->isEnabled());
}

TEST_F(Window, IsCentredAtItsFirstShowAndKeepsItsPlaceAfterwards)
{
    showDialog();
    const QPoint centre = QGuiApplication::primaryScreen()->availableGeometry().center();
    // The tolerance of 2 allows for rounding, as centres are whole pixels.
    EXPECT_LE((dialog.frameGeometry().center() - centre).manhattanLength(), 2);
    dialog.move(37, 41);
    const QPoint place = dialog.pos();
    dialog.hide();
    showDialog();
    EXPECT_EQ(dialog.pos(), place);
}

TEST_F(Window, AnErrorInTheShowGoesToTheReportAndTheDialogStillShows)
{
    // An AVI is open but Preview holds no picture, so the Apply run by the show fails.
    host.AviLoaded = true;
    QTest::mouseClick(dialog.CheckBox1, Qt::LeftButton);
    showDialog();
    EXPECT_EQ(reports, std::vector<std::string>{"Cannot assign a nil to a TJPEGImage"});
    EXPECT_TRUE(dialog.isVisible());
    // The failed Apply stops before it disables the button or passes the gray option on, so the
    // user can try again.
    EXPECT_TRUE(dialog.OKBtn->isEnabled());
    EXPECT_FALSE(host.Preview.JPEGGrayscale());
}

TEST_F(Window, StandsAloneWithoutAHost)
{
    TJPEGSet alone;
    alone.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&alone));
    // Without a host to ask, the label falls back to 320x240.
    EXPECT_EQ(alone.currentres->text(), "320x240");
    EXPECT_NO_THROW(alone.OKBtnClick(nullptr));
    // The digit handler has no host to give its count to; the test passes if typing does not
    // crash.
    QTest::keyClicks(alone.Edit1, "x");
}

}  // namespace
