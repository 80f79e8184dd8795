/*
 * Builds a fresh main window in each test and compares its controls with literal values: place,
 * caption, font, starting state, colours, Tab order and menus. Controls are reached either by
 * object name through findChild or through the form's own members, so both are part of what is
 * checked. No clip is opened, so the values are those of a window without a file. Tests about
 * focus or resizing show the window first, while the others read it unshown.
 */
#include "tests/browser/test_form.h"

#include "platform/widgets/directory_edit.h"
#include "platform/widgets/file_list_box.h"
#include "platform/widgets/picture_button.h"
#include "platform/widgets/shadow_label.h"
#include "platform/widgets/status_bar.h"
#include "platform/widgets/track_bar.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace avi2orv;
using testing_support::Shell;

namespace {

// One row of the layout table. The name is the object name findChild looks up, and it also becomes
// the test's name, so it must be unique and hold only letters, digits and underscores.
struct Placement {
    const char* name;
    QRect geometry;
    QString caption;
    QString family;  // empty: the window's font
    bool grows = false;  // a label wider or taller than its box, where its caption needs it
};

const QString kArial = "Arial";

class ControlPlacement : public testing::TestWithParam<Placement> {};

// Reads the text from whichever widget kind matches; a check box counts as an abstract button.
// Other kinds, such as the track bar or the file list, give an empty string, which is why their
// rows expect an empty caption.
QString captionOf(const QWidget* w)
{
    if (auto* l = qobject_cast<const QLabel*>(w)) return l->text();
    if (auto* b = qobject_cast<const QAbstractButton*>(w)) return b->text();
    if (auto* g = qobject_cast<const QGroupBox*>(w)) return g->title();
    if (auto* d = qobject_cast<const DirectoryEdit*>(w)) return d->text();
    return {};
}

TEST_P(ControlPlacement, SitsWhereTheLayoutPutsItWithItsCaptionAndFont)
{
    const Placement& p = GetParam();
    Shell shell;
    const auto* w = shell.form.findChild<QWidget*>(p.name);
    ASSERT_NE(w, nullptr) << p.name;
    if (p.grows) {
        EXPECT_EQ(w->pos(), p.geometry.topLeft()) << p.name;
        // expandedTo takes the larger of each dimension, so equality means the label is at least
        // as large as its box. For a box of 61 by 14, a label 70 wide passes, while one 55 wide is
        // expanded to 61 and fails.
        EXPECT_EQ(w->size(), w->size().expandedTo(p.geometry.size())) << p.name;
    } else {
        EXPECT_EQ(w->geometry(), p.geometry) << p.name;
    }
    EXPECT_EQ(captionOf(w), p.caption) << p.name;
    // value(0) gives an empty string when the font lists no family, so the comparison fails
    // instead of reading past the list's end.
    EXPECT_EQ(w->font().families().value(0), p.family.isEmpty() ? "MS Sans Serif" : p.family) << p.name;
    EXPECT_EQ(w->font().pixelSize(), 11) << p.name;
}

// Qt gives geometry relative to the parent widget, so a control moved into another parent needs
// new numbers here even if it looks unmoved on screen.
INSTANTIATE_TEST_SUITE_P(
    MainWindow, ControlPlacement,
    testing::Values(Placement{"lIn", {8, 7, 57, 17}, "0", ""}, Placement{"finfo", {69, 7, 261, 17}, "AVI File Info", kArial},
                    Placement{"LOut", {333, 7, 57, 17}, "0", ""}, Placement{"panel", {8, 26, 384, 288}, "", ""},
                    Placement{"tb", {-2, 315, 400, 38}, "", ""}, Placement{"BIn", {102, 355, 75, 25}, "Mark &In", ""},
                    Placement{"position", {182, 359, 113, 17}, "0/0", ""},
                    Placement{"Bout", {303, 355, 84, 25}, "Mark &Out", ""},
                    Placement{"RxLabel2", {396, 3, 61, 14}, "AVI Files Dir", kArial, true},
                    Placement{"AVIDir", {397, 19, 199, 19}, "/resource/TALVIRA", kArial},
                    Placement{"GroupBox1", {399, 40, 197, 167}, " AVI Files", ""},
                    Placement{"AVIFiles", {6, 17, 183, 141}, "", ""},
                    Placement{"RxLabel1", {400, 207, 62, 14}, "Frame(s) Dir", kArial, true},
                    Placement{"NMBDir", {400, 220, 198, 19}, "~/Orvanta-Link/frames/", kArial},
                    Placement{"GroupBox2", {400, 248, 185, 89}, " Numbering ", ""},
                    Placement{"ZeroNum", {14, 19, 97, 14}, "Zero Numbering", kArial},
                    Placement{"InverseSel", {15, 36, 116, 14}, "Inverse Selection", kArial},
                    Placement{"ConvBtn", {401, 355, 64, 25}, "Convert", kArial},
                    Placement{"BitBtn2", {471, 355, 59, 25}, "&Config", kArial},
                    Placement{"BitBtn3", {537, 355, 59, 25}, "E&xit", kArial}),
    [](const testing::TestParamInfo<Placement>& param) { return std::string(param.param.name); });

TEST(MainWindow, HasItsTitleClientSizeAndStatusBarAlongTheBottom)
{
    Shell shell;
    shell.show();
    EXPECT_EQ(shell.form.windowTitle(), "NEMBRA AVI Interface V1.01 [for Orvanta]");
    EXPECT_EQ(shell.form.centralWidget()->size(), QSize(602, 402));
    EXPECT_EQ(shell.form.sb->geometry(), QRect(0, 383, 602, 19));
    ASSERT_EQ(shell.form.sb->panelCount(), 3);
    EXPECT_TRUE(shell.form.sb->panelLabel(0)->alignment() & Qt::AlignHCenter);
    shell.form.resize(800, 600);
    // QRect's bottom is the last row inside it, hence the minus one: at the starting size, 383 +
    // 19 - 1 = 401 in an area 402 high.
    EXPECT_EQ(shell.form.sb->geometry().bottom(), shell.form.centralWidget()->height() - 1);
    EXPECT_EQ(shell.form.sb->width(), 800);
    // The buttons keep their place when the window grows; only the status bar follows the new
    // size.
    EXPECT_EQ(shell.form.BitBtn3->geometry(), QRect(537, 355, 59, 25));
}

TEST(MainWindow, ControlsStartInTheirInitialState)
{
    Shell shell;
    TForm1& f = shell.form;
    EXPECT_FALSE(f.BIn->isEnabled());
    EXPECT_FALSE(f.Bout->isEnabled());
    EXPECT_FALSE(f.ConvBtn->isEnabled());
    EXPECT_TRUE(f.BitBtn2->isEnabled());
    EXPECT_TRUE(f.ZeroNum->isChecked());
    EXPECT_FALSE(f.InverseSel->isChecked());
    EXPECT_EQ(f.tb->Min(), 1);
    EXPECT_EQ(f.tb->Max(), 1);
    EXPECT_EQ(f.tb->Position(), 1);
    EXPECT_EQ(f.tb->SelStart(), 1);
    EXPECT_EQ(f.tb->SelEnd(), 1);
    // These are the steps of the arrow and page keys: from position 1, Right leads to 3 and
    // PageDown to 4.
    EXPECT_EQ(f.tb->LineSize(), 2);
    EXPECT_EQ(f.tb->PageSize(), 3);
    EXPECT_EQ(f.tb->Frequency(), 1);
    EXPECT_EQ(f.AVIDir->button()->width(), 16);
    EXPECT_EQ(f.NMBDir->button()->width(), 21);
    EXPECT_TRUE(f.WorkDir.isEmpty());
}

TEST(MainWindow, CountersAreBoldLimeOnBlackWithDarkShadowsOtherLabelsShadowInHighlight)
{
    Shell shell;
    TForm1& f = shell.form;
    for (ShadowLabel* counter : {f.lIn, f.LOut, f.position}) {
        EXPECT_TRUE(counter->font().bold());
        EXPECT_EQ(counter->palette().color(QPalette::WindowText), QColor(0, 255, 0));
        EXPECT_EQ(counter->palette().color(QPalette::Window), QColor(Qt::black));
        EXPECT_EQ(counter->shadowColor(), QColor(0, 64, 64));
        EXPECT_EQ(counter->shadowDirection(), ShadowLabel::Shadow::BelowRight);
    }
    EXPECT_TRUE(f.lIn->alignment() & Qt::AlignHCenter);
    EXPECT_TRUE(f.position->alignment() & Qt::AlignRight);
    // Compared with the form's palette rather than a fixed colour, so the check holds under
    // whatever highlight colour is in use.
    for (ShadowLabel* other : {f.finfo, f.RxLabel1, f.RxLabel2})
        EXPECT_EQ(other->shadowColor(), f.palette().color(QPalette::Highlight));
}

TEST(MainWindow, LabelsShowTheirWholeCaption)
{
    Shell shell;
    TForm1& f = shell.form;
    for (const ShadowLabel* l : {f.lIn, f.finfo, f.LOut, f.position, f.RxLabel2, f.RxLabel1}) {
        // Measured with the label's own font, since the bold counters need more room than plain
        // text would.
        const QSize text = l->fontMetrics().size(0, l->text());
        EXPECT_EQ(l->textRoom(), l->textRoom().expandedTo(text)) << l->objectName().toStdString();
    }
    // They grow into the free room to their right, not onto the fields below.
    EXPECT_EQ(f.RxLabel2->height(), 14);
    EXPECT_EQ(f.RxLabel1->height(), 14);
}

TEST(MainWindow, FocusStartsOnTheFileListAndTabFollowsTheOrder)
{
    Shell shell;
    shell.show();
    TForm1& f = shell.form;
    EXPECT_EQ(QApplication::focusWidget(), f.AVIFiles);

    const QWidget* expected[] = {f.NMBDir, f.AVIDir, f.AVIFiles, f.BIn, f.Bout, f.ConvBtn, f.BitBtn2, f.BitBtn3, f.ZeroNum, f.InverseSel};
    // Tab skips disabled widgets, and these three start disabled, so they would otherwise drop out
    // of the walk.
    f.BIn->setEnabled(true);
    f.Bout->setEnabled(true);
    f.ConvBtn->setEnabled(true);
    // The walk starts on the track bar, so the first Tab must land on the first entry expected.
    f.tb->setFocus();
    for (const QWidget* next : expected) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        const QWidget* focus = QApplication::focusWidget();
        // A composite control may pass the focus to a child, such as an edit field inside it, so
        // the parent is accepted too.
        EXPECT_TRUE(focus == next || focus->parentWidget() == next) << next->objectName().toStdString();
    }
}

struct MenuItem {
    const char* name;
    const char* menu;
    QString caption;
    QKeySequence shortcut;
};

TEST(MainWindow, MenuHoldsItsCommandsWithTheirShortcutsAlwaysEnabled)
{
    Shell shell;
    const MenuItem items[] = {
        {"Config1", "Files1", "&Config", Qt::ALT | Qt::Key_C}, {"Exit1", "Files1", "&Exit", Qt::ALT | Qt::Key_X},
        {"MarkIn1", "Edit1", "Mark &In", Qt::ALT | Qt::Key_I}, {"MarkOut1", "Edit1", "Mark &Out", Qt::ALT | Qt::Key_O},
        {"Play1", "Edit1", "&Play", Qt::ALT | Qt::Key_P},      {"Stop1", "Edit1", "&Stop", Qt::ALT | Qt::Key_S},
        {"Contents1", "Help1", "&Contents", Qt::Key_F1},        {"About2", "Help1", "&About", Qt::ALT | Qt::Key_A},
    };
    const QStringList titles = {"&Files", "&Edit", "&Help"};
    QStringList shown;
    for (const QAction* menu : shell.form.MainMenu1->actions()) shown << menu->text();
    // List equality also fixes the order and number of the menus, so an added menu fails here.
    EXPECT_EQ(shown, titles);
    for (const MenuItem& item : items) {
        const auto* menu = shell.form.findChild<QMenu*>(item.menu);
        ASSERT_NE(menu, nullptr);
        const auto* action = menu->findChild<QAction*>(item.name);
        ASSERT_NE(action, nullptr) << item.name;
        // Being a child of the menu does not put an action on it; the action must also be in the
        // menu's list to be shown.
        EXPECT_TRUE(menu->actions().contains(action)) << item.name;
        EXPECT_EQ(action->text(), item.caption);
        EXPECT_EQ(action->shortcut(), item.shortcut) << item.name;
        // The menu's mark commands are enabled even though the matching buttons start disabled.
        EXPECT_TRUE(action->isEnabled());
    }
}

}  // namespace
