/*
 * Feeds a DirectoryEdit, a line edit with a browse button, with synthetic keys, pastes, clicks and
 * direct calls, and checks its text, events and focus. Most tests share a struct that plugs in a
 * recording chooser and counts changes from the start. A browse runs from the button, Alt+Down or
 * browse() through beforeDialog to the chooser, whose start folder is recorded and whose prepared
 * reply becomes the text. The commit tests build a window of their own, because focus moves as a
 * user sees it only in an active window.
 */
#include "platform/widgets/directory_edit.h"

#include "tests/platform/widgets/recording_dialogs.h"
#include "tests/support/temp_dir.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <utility>
#include <vector>

using avi2orv::DirectoryEdit;

namespace {

// The order of the members matters: the edit is given the address of dialogs and the spy that of
// edit, so each is built after, and destroyed before, what it refers to.
struct Field {
    Field()
    {
        edit.setDialogs(&dialogs);
        // The geometry test counts on this size: a button 21 wide leaves 199 - 21 = 178 for the
        // text.
        edit.resize(199, 19);
    }
    testing_support::RecordingDialogs dialogs;
    DirectoryEdit edit;
    QSignalSpy changes{&edit, &DirectoryEdit::changed};
};

TEST(DirectoryEdit, RaisesItsChangeEventForEveryChangeButNotForTheSameText)
{
    Field f;
    QTest::keyClicks(f.edit.lineEdit(), "abc");
    // One change per key: "a", "ab", "abc". Setting "abc" again then leaves the count at 3, while
    // emptying the field later counts like any other new text.
    EXPECT_EQ(f.changes.count(), 3);
    f.edit.setText("abc");
    EXPECT_EQ(f.changes.count(), 3);
    f.edit.setText("/tmp");
    EXPECT_EQ(f.changes.count(), 4);
    f.edit.setText("");
    EXPECT_EQ(f.changes.count(), 5);
}

// A pasted path that ends in a line break (as a terminal copies it) arrives as
// one change, without the break, which no settings file could keep.
TEST(DirectoryEdit, APastedLineBreakIsDropped)
{
    Field f;
    QApplication::clipboard()->setText("/tmp/clips\r\n");
    f.edit.lineEdit()->paste();
    EXPECT_EQ(f.edit.text(), "/tmp/clips");
    EXPECT_EQ(f.changes.count(), 1);
}

// What each change is, as the change event's handler sees it.
TEST(DirectoryEdit, TellsTypingFromOtherChanges)
{
    Field f;
    std::vector<bool> typing;
    // typing() is asked inside the handler because it tells about the change being delivered; once
    // the signal is over it is false again, as the last check of this test shows.
    QObject::connect(&f.edit, &DirectoryEdit::changed, [&] { typing.push_back(f.edit.typing()); });
    QLineEdit* line = f.edit.lineEdit();
    QTest::keyClicks(line, "ab");
    QTest::keyClick(line, Qt::Key_Backspace);
    QTest::keyClick(line, Qt::Key_Z, Qt::ControlModifier);  // undo
    // Two letters, the Backspace and the undo: taking text away or back from the keyboard is
    // typing too.
    EXPECT_EQ(typing, std::vector<bool>(4, true));

    typing.clear();
    QApplication::clipboard()->setText("/tmp");
    QTest::keyClick(line, Qt::Key_V, Qt::ControlModifier);
    // Each paste inserts at the cursor, so the same clipboard text still makes a new text and a
    // change of its own. A paste counts as no typing even when a key starts it.
    QTest::keyClick(line, Qt::Key_Insert, Qt::ShiftModifier);
    line->paste();
    f.edit.setText("/usr");
    EXPECT_EQ(typing, std::vector<bool>(4, false));
    EXPECT_FALSE(f.edit.typing());
}

// A text written by the change handler itself is no keystroke of the user's.
TEST(DirectoryEdit, AChangeMadeByTheHandlerOfATypedOneIsNotTyping)
{
    Field f;
    std::vector<std::pair<QString, bool>> seen;
    QObject::connect(&f.edit, &DirectoryEdit::changed, [&] {
        // Read before setText, which calls this handler again for the change nested in this one.
        const bool typing = f.edit.typing();
        if (f.edit.text() == "x") f.edit.setText("/usr/");
        seen.push_back({f.edit.text(), typing});
    });
    QTest::keyClicks(f.edit.lineEdit(), "x");
    // The nested call ends first: "x" enters with typing true, setText enters again with false and
    // stores its pair, then the outer call stores the text as it is by now, "/usr/", with the true
    // it kept.
    EXPECT_EQ(seen, (std::vector<std::pair<QString, bool>>{{"/usr/", false}, {"/usr/", true}}));
}

TEST(DirectoryEdit, IsCommittedByEnterAndWhenTheFocusLeaves)
{
    QWidget window;
    DirectoryEdit edit(&window);
    QLineEdit other(&window);
    other.move(0, 30);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QSignalSpy commits(&edit, &DirectoryEdit::committed);
    edit.setFocus();
    QTest::keyClicks(edit.lineEdit(), "/t");
    EXPECT_EQ(commits.count(), 0);
    QTest::keyClick(edit.lineEdit(), Qt::Key_Return);
    EXPECT_EQ(commits.count(), 1);
    QTest::keyClicks(edit.lineEdit(), "m");
    other.setFocus();
    // Return has already committed "/t"; the focus leaving after "m" is the second commit. Typing
    // alone adds none.
    EXPECT_EQ(commits.count(), 2);
}

// Destroying a window takes the focus from its field after the field's own part
// of the object is gone: that focus loss is no commit of a dying field.
TEST(DirectoryEdit, AFieldDestroyedWithTheFocusIsNotCommitted)
{
    QWidget window;
    // On the heap, so that it can be destroyed at a chosen moment, while the window is active and
    // the focus is in the field.
    auto* edit = new DirectoryEdit(&window);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    int commits = 0;
    // A connection lasts until the QObject part of the sender is destroyed, so a commit raised
    // halfway through the destruction would still be counted here.
    QObject::connect(edit, &DirectoryEdit::committed, &window, [&commits] { ++commits; });
    edit->setFocus();
    QTest::keyClicks(edit->lineEdit(), "/t");
    delete edit;
    EXPECT_EQ(commits, 0);
}

TEST(DirectoryEdit, TheButtonSitsAtTheRightEndWithItsWidth)
{
    Field f;
    f.edit.setButtonWidth(21);
    EXPECT_EQ(f.edit.button()->geometry(), QRect(178, 0, 21, 19));
    EXPECT_EQ(f.edit.lineEdit()->geometry(), QRect(0, 0, 178, 19));
}

TEST(DirectoryEdit, BrowsingRaisesBeforeDialogThenTakesTheChosenFolder)
{
    testing_support::TempDir tmp;
    const QString start = QString::fromStdString(tmp.path().string());
    Field f;
    f.edit.setText(start);
    QString seen;
    // The handler gets the name by reference before the chooser opens; passing it to setInitialDir
    // makes it the folder the chooser starts in.
    QObject::connect(&f.edit, &DirectoryEdit::beforeDialog, [&](QString& name, bool&) {
        seen = name;
        f.edit.setInitialDir(name);
    });
    f.dialogs.folderReply = "/usr/lib/";
    // Setting the start folder was a change already; clearing the spy leaves just the one the
    // browse makes.
    f.changes.clear();

    QTest::mouseClick(f.edit.button(), Qt::LeftButton);

    EXPECT_EQ(seen, start);
    ASSERT_EQ(f.dialogs.chooserStarts.size(), 1u);
    EXPECT_EQ(f.dialogs.chooserStarts[0], start);
    // The separator at the end of the reply "/usr/lib/" is dropped, and the chosen folder becomes
    // the initial one for the next browse as well.
    EXPECT_EQ(f.edit.text(), "/usr/lib");
    EXPECT_EQ(f.edit.initialDir(), "/usr/lib");
    EXPECT_EQ(f.changes.count(), 1);
}

TEST(DirectoryEdit, TheChooserStartsAtTheRootWhenTheTextNamesNoFolder)
{
    // An empty text, a path that does not exist, and one that exists but is a file: each falls
    // back to "/".
    for (const QString& text : {QString(), QString("/no/such/folder"), QString("/etc/passwd")}) {
        Field f;
        f.edit.setText(text);
        f.edit.browse();
        ASSERT_EQ(f.dialogs.chooserStarts.size(), 1u);
        EXPECT_EQ(f.dialogs.chooserStarts[0], "/") << text.toStdString();
    }
}

// folderReply is left unset, so the chooser answers with nothing, as after Cancel.
TEST(DirectoryEdit, CancelChangesNothing)
{
    Field f;
    f.edit.setText("/usr");
    f.changes.clear();
    f.edit.browse();
    EXPECT_EQ(f.edit.text(), "/usr");
    EXPECT_EQ(f.changes.count(), 0);
}

TEST(DirectoryEdit, AClearedActionStopsTheBrowse)
{
    Field f;
    // The flag comes by reference; once it is false, browse() ends without asking the chooser.
    QObject::connect(&f.edit, &DirectoryEdit::beforeDialog, [](QString&, bool& action) { action = false; });
    f.edit.browse();
    EXPECT_TRUE(f.dialogs.chooserStarts.empty());
}

TEST(DirectoryEdit, AltDownBrowsesAndTheFocusReturnsToTheField)
{
    Field f;
    f.edit.show();
    // hasFocus() is true just in the active window, so the field's window is made active before
    // the browse.
    QApplication::setActiveWindow(&f.edit);
    f.edit.setFocus();
    f.dialogs.folderReply = "/usr";
    QTest::keyClick(f.edit.lineEdit(), Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(f.dialogs.chooserStarts.size(), 1u);
    EXPECT_EQ(f.edit.text(), "/usr");
    EXPECT_TRUE(f.edit.lineEdit()->hasFocus());
}

}  // namespace
