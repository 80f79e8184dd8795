/*
 * Checks how the dialog's controls answer to the user and to code. A handler that runs enables
 * Apply, so the tests read the button's state as the sign that one ran, and press Apply to disable
 * it again. Changes go first to prev, the labels or the host's digit count, and the tests look
 * there for the result. Changes from code and by key or mouse are tested apart, because the slider
 * answers only to the user.
 */
#include "tests/settings/dialog_fixture.h"

#include "platform/widgets/shadow_label.h"
#include "platform/widgets/track_bar.h"
#include "settings/radio_group.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <functional>

using avi2orv::JpegPerformance;
using avi2orv::JpegPixelFormat;
using testing_support::DialogTest;

namespace {

using Controls = DialogTest;

// Looks at the dialog before it is shown, since showing it applies the settings and would change
// the labels.
TEST_F(Controls, StartWithTheirCaptionsAndStatesWhilePrevKeepsItsOwnDefaults)
{
    const TJPEGSet& d = dialog;
    EXPECT_EQ(d.GroupBox2->title(), " Output Image Size ");
    EXPECT_EQ(d.resX->text(), "384");
    EXPECT_EQ(d.resY->text(), "288");
    EXPECT_EQ(d.Stretch->text(), "Stretch");
    EXPECT_FALSE(d.Stretch->isChecked());
    EXPECT_EQ(d.currentres->text(), "320x240");
    EXPECT_TRUE(d.currentres->font().bold());
    EXPECT_EQ(d.Edit1->text(), "5");
    EXPECT_EQ(d.RxLabel1->text(), "Compression");
    EXPECT_EQ(d.tbar->Min(), 1);
    EXPECT_EQ(d.tbar->Max(), 100);
    EXPECT_EQ(d.tbar->Position(), 70);
    EXPECT_EQ(d.RadioGroup1->title(), " Pixel Format ");
    EXPECT_EQ(d.RadioGroup1->button(0)->text(), "24 Bit");
    EXPECT_EQ(d.RadioGroup1->button(1)->text(), "  8 Bit");
    EXPECT_EQ(d.RadioGroup1->ItemIndex(), 0);
    EXPECT_EQ(d.RadioGroup2->title(), " Performance ");
    EXPECT_EQ(d.RadioGroup2->button(0)->text(), "Best Qlty.");
    EXPECT_EQ(d.RadioGroup2->button(1)->text(), "Best Speed");
    EXPECT_EQ(d.RadioGroup2->ItemIndex(), 1);
    EXPECT_EQ(d.CheckBox1->text(), "GrayScale");
    EXPECT_FALSE(d.CheckBox1->isChecked());
    EXPECT_EQ(d.CheckBox2->text(), "Smothing");
    EXPECT_TRUE(d.CheckBox2->isChecked());
    EXPECT_EQ(d.OKBtn->text(), "Apply");
    EXPECT_TRUE(d.OKBtn->isDefault());
    EXPECT_FALSE(d.OKBtn->isEnabled());
    EXPECT_EQ(d.CancelBtn->text(), "Close");
    EXPECT_EQ(d.GroupBox1->title(), " Preview ");
    EXPECT_FALSE(d.prev->hasPicture());

    // The initial states ran no handler.
    EXPECT_EQ(d.prev->JPEGPerformance(), JpegPerformance::jpBestQuality);
    // The box is ticked and the slider stands at 70, yet prev still has smoothing off and quality
    // 0: controls and prev agree only once a handler has run.
    EXPECT_FALSE(d.prev->JPEGSmoothing());
    EXPECT_EQ(d.prev->JPEGCompressionQuality(), 0);
    // The field shows 5, but the host is told a count only when the text changes.
    EXPECT_EQ(host.DigitCount, -1);
}

// One change made from code. handlerRuns is what Apply's state must show afterwards, and check may
// be left empty when there is nothing more to look at.
struct CodeChange {
    const char* name;
    std::function<void(TJPEGSet&)> change;
    bool handlerRuns;
    std::function<void(const TJPEGSet&)> check;
};

// What the settings loader relies on: a value put into a control from code runs
// the control's handler exactly when the state changes; the slider never does.
TEST_F(Controls, RaiseTheirEventsWhenCodeChangesTheirState)
{
    // Rows that set a control to the state it already has must leave Apply disabled. An index past
    // the end is held at the last button, so 7 selects 1, while a negative one clears the
    // selection, reads back as -1 and leaves Apply disabled.
    const CodeChange cases[] = {
        {"grayscale ticked", [](TJPEGSet& d) { d.CheckBox1->setChecked(true); }, true,
         [](const TJPEGSet& d) { EXPECT_TRUE(d.prev->JPEGGrayscale()); }},
        {"grayscale left unticked", [](TJPEGSet& d) { d.CheckBox1->setChecked(false); }, false, {}},
        {"smoothing left ticked", [](TJPEGSet& d) { d.CheckBox2->setChecked(true); }, false, {}},
        {"8 bit selected", [](TJPEGSet& d) { d.RadioGroup1->setItemIndex(1); }, true,
         [](const TJPEGSet& d) { EXPECT_EQ(d.prev->JPEGPixelFormat(), JpegPixelFormat::jf8Bit); }},
        {"24 bit selected again", [](TJPEGSet& d) { d.RadioGroup1->setItemIndex(0); }, false, {}},
        {"item 7 held at the last", [](TJPEGSet& d) { d.RadioGroup1->setItemIndex(7); }, true,
         [](const TJPEGSet& d) { EXPECT_EQ(d.RadioGroup1->ItemIndex(), 1); }},
        {"nothing selected", [](TJPEGSet& d) { d.RadioGroup2->setItemIndex(-5); }, false,
         [](const TJPEGSet& d) {
             EXPECT_EQ(d.RadioGroup2->ItemIndex(), -1);
             EXPECT_FALSE(d.RadioGroup2->button(1)->isChecked());
         }},
        {"slider set", [](TJPEGSet& d) { d.tbar->setPosition(30); }, false,
         [](const TJPEGSet& d) {
             EXPECT_EQ(d.RxLabel1->text(), "Compression");
             EXPECT_EQ(d.prev->JPEGCompressionQuality(), 0);
         }},
        {"width set", [](TJPEGSet& d) { d.resX->setText("640"); }, true, {}},
        {"height set to its own text", [](TJPEGSet& d) { d.resY->setText("288"); }, false, {}},
        {"stretch ticked", [](TJPEGSet& d) { d.Stretch->setChecked(true); }, true,
         [](const TJPEGSet& d) { EXPECT_EQ(d.currentres->text(), "384x288"); }},
    };
    for (const CodeChange& c : cases) {
        SCOPED_TRACE(c.name);
        // A new dialog for each row starts with Apply disabled and the default states. It has no
        // host, so these handlers must work without one.
        TJPEGSet d;
        c.change(d);
        EXPECT_EQ(d.OKBtn->isEnabled(), c.handlerRuns);
        // Calling an empty std::function would throw, so rows without a check are skipped here.
        if (c.check) c.check(d);
    }
}

// One change made as the user would make it, with the mouse or the keyboard wherever the handler
// under test is concerned.
struct UserChange {
    const char* name;
    std::function<void(TJPEGSet&)> change;
};

TEST_F(Controls, EveryHandlerARealChangeRunsEnablesApply)
{
    // The rows share one dialog, so each starts from what the rows before it left behind; only
    // Apply is brought back to disabled in between.
    const UserChange cases[] = {
        {"GrayScale", [](TJPEGSet& d) { QTest::mouseClick(d.CheckBox1, Qt::LeftButton); }},
        {"Smothing", [](TJPEGSet& d) { QTest::mouseClick(d.CheckBox2, Qt::LeftButton); }},
        {"Stretch", [](TJPEGSet& d) { QTest::mouseClick(d.Stretch, Qt::LeftButton); }},
        {"8 Bit", [](TJPEGSet& d) { QTest::mouseClick(d.RadioGroup1->button(1), Qt::LeftButton); }},
        {"Best Qlty.", [](TJPEGSet& d) { QTest::mouseClick(d.RadioGroup2->button(0), Qt::LeftButton); }},
        {"slider", [](TJPEGSet& d) { QTest::keyClick(d.tbar, Qt::Key_Right); }},
        {"digits", [](TJPEGSet& d) { QTest::keyClicks(d.Edit1, "7"); }},
        {"height", [](TJPEGSet& d) {
             // The size fields can be edited only while Stretch is ticked. Ticking it may itself
             // enable Apply, so Apply is pressed before the typing; otherwise the test could not
             // tell which change enabled the button.
             d.Stretch->setChecked(true);
             d.OKBtnClick(nullptr);
             // ASSERT leaves only this lambda, not the whole test, but the failure is still
             // recorded.
             ASSERT_FALSE(d.OKBtn->isEnabled());
             QTest::keyClicks(d.resY, "0");
         }},
    };
    showDialog();
    for (const UserChange& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(dialog.OKBtn->isEnabled());
        c.change(dialog);
        EXPECT_TRUE(dialog.OKBtn->isEnabled());
        // Disables Apply again, which the ASSERT at the start of the next row relies on.
        dialog.OKBtnClick(nullptr);
    }
}

TEST_F(Controls, TheSliderSetsTheLabelAndPrevsQualityWhenTheUserMovesIt)
{
    // All keys start from 70. An arrow key moves by 1 and a page key by 2, with Page Up going
    // towards the lower end: 70 becomes 68.
    const struct {
        Qt::Key key;
        int position;
        const char* label;
    } cases[] = {
        {Qt::Key_Home, 1, "Compression [1]."},
        {Qt::Key_End, 100, "Compression [100]."},
        {Qt::Key_Right, 71, "Compression [71]."},
        {Qt::Key_PageUp, 68, "Compression [68]."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Puts the slider back without running its handler, so the label and quality checked below
        // come from the key press.
        dialog.tbar->setPosition(70);
        QTest::keyClick(dialog.tbar, c.key);
        EXPECT_EQ(dialog.tbar->Position(), c.position);
        EXPECT_EQ(dialog.RxLabel1->text(), c.label);
        EXPECT_EQ(dialog.prev->JPEGCompressionQuality(), c.position);
    }
}

TEST_F(Controls, TheSizeFieldsKeepDigitsOnlyAndAnEmptyOneReads320)
{
    // The text is filtered at every change. Typing 3a2b gives 3, then 3 again as the letter is
    // dropped, then 32, and 32 once more. A lone x leaves nothing, so the field falls back to 320,
    // just as when it is cleared.
    const struct {
        // A pointer to member, so that the table names the field and the loop picks it out of the
        // dialog.
        QLineEdit* TJPEGSet::*edit;
        QString typed;
        QString result;
    } cases[] = {
        {&TJPEGSet::resX, "3a2b", "32"},
        {&TJPEGSet::resY, "", "320"},
        {&TJPEGSet::resX, "", "320"},
        {&TJPEGSet::resY, "x", "320"},
        {&TJPEGSet::resY, "1 2", "12"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        QLineEdit* edit = dialog.*c.edit;
        retype(edit, c.typed);
        EXPECT_EQ(edit->text(), c.result);
    }
    // The settings loader puts its text in from code.
    dialog.resY->setText("a9b");
    // Text set from code goes through the same filter in one step: only the 9 is left of a9b, and
    // nothing of the two dashes, which gives 320.
    EXPECT_EQ(dialog.resY->text(), "9");
    dialog.resX->setText("--");
    EXPECT_EQ(dialog.resX->text(), "320");
}

TEST_F(Controls, TheDigitsFieldGivesItsOneDigitOrElseFiveAndKeepsWhatWasTyped)
{
    // Only a text of exactly one digit counts. Typing 12 first gives 1 and then, at the second
    // key, 5, so the last value the host receives is the one checked.
    const struct {
        QString typed;
        int digitCount;
    } cases[] = {
        {"0", 0}, {"9", 9}, {"12", 5}, {"a", 5}, {"", 5}, {"3", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // Cleared for each row, because several rows in succession expect 5 and would otherwise
        // pass on the value of the row before.
        host.DigitCount = -1;
        retype(dialog.Edit1, c.typed);
        EXPECT_EQ(host.DigitCount, c.digitCount);
        EXPECT_EQ(dialog.Edit1->text(), c.typed);
    }
}

TEST_F(Controls, StretchShowsTheTypedSizeOrTheFramesOwn)
{
    // Set before the show, which is when the dialog reads the frame size for its label.
    host.FrameWidth = 160;
    host.FrameHeight = 120;
    showDialog();
    EXPECT_EQ(dialog.currentres->text(), "160x120");
    EXPECT_FALSE(dialog.resX->isEnabled());

    QTest::mouseClick(dialog.Stretch, Qt::LeftButton);
    EXPECT_TRUE(dialog.resX->isEnabled());
    EXPECT_TRUE(dialog.resY->isEnabled());
    // Ticking Stretch shows the size from the fields at once, without Apply.
    EXPECT_EQ(dialog.currentres->text(), "384x288");
    retype(dialog.resX, "640");
    retype(dialog.resY, "480");
    // Typing a new size leaves the label alone; only the Apply below brings it to 640x480.
    EXPECT_EQ(dialog.currentres->text(), "384x288");
    clickApply();
    EXPECT_EQ(dialog.currentres->text(), "640x480");

    QTest::mouseClick(dialog.Stretch, Qt::LeftButton);
    // Unticking goes back to the frame's size at once, again without Apply.
    EXPECT_EQ(dialog.currentres->text(), "160x120");
    EXPECT_FALSE(dialog.resX->isEnabled());
    EXPECT_FALSE(dialog.resY->isEnabled());
    // The disabled fields keep what was typed, ready for the next time Stretch is ticked.
    EXPECT_EQ(dialog.resX->text(), "640");
}

}  // namespace
