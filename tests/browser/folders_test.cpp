/*
 * Checks that the folder field, the file list and the program's working folder stay in step in the
 * main window. Each test gets a fresh temporary tree and a form created inside its start folder,
 * then sets text, sends keys or browses. Text in the AVI field moves the list and may change its
 * mask. The results are read from the list, from the working folder, and from the shell's records
 * of messages and of the folders choosers opened in. Text that names no folder leaves the list
 * where it was; when it gets reported depends on how it was entered.
 */
#include "tests/browser/test_form.h"

#include "platform/widgets/directory_edit.h"
#include "platform/widgets/file_list_box.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QToolButton>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using testing_support::CurrentFolder;
using testing_support::Shell;
namespace fs = std::filesystem;

namespace {

// A start folder with one AVI, and clips holding b.AVI, a.avi, c.txt, a hidden
// .d.avi and a sub-folder e.avi; the program starts in start.
class Folders : public testing::Test {
protected:
    // The order matters: the files must exist and the working folder must be start before the form
    // is created, because the list takes its first folder from there.
    Folders()
    {
        for (const char* name : {"start/s.avi", "clips/b.AVI", "clips/a.avi", "clips/c.txt", "clips/.d.avi"}) {
            // Creates the parent folder first, since an ofstream makes no folders. One byte is
            // enough as content because no test here opens a clip.
            fs::create_directories((tmp_.path() / name).parent_path());
            std::ofstream(tmp_.path() / name) << "x";
        }
        // A folder with an AVI name, which the list must not take for a file.
        fs::create_directories(tmp_.path() / "clips" / "e.avi");
        // The working folder is reported with symbolic links resolved, so a temporary path that
        // contains one would not compare equal without canonical().
        root_ = QString::fromStdString(fs::canonical(tmp_.path()).string());
        here_.emplace(root_ + "/start");
        shell_.emplace();
    }

    TForm1& form() { return shell_->form; }
    QStringList reports() const { return shell_->messageTexts(); }
    QString clips() const { return root_ + "/clips"; }

    // Members are destroyed in reverse order: the form goes first, then the folder guard, and the
    // temporary tree last. The two optionals let the constructor body fill the tree before either
    // is made.
    testing_support::TempDir tmp_;
    QString root_;
    std::optional<CurrentFolder> here_;
    std::optional<Shell> shell_;
};

TEST_F(Folders, TheListStartsInTheFolderTheProgramStartedIn)
{
    EXPECT_EQ(form().AVIFiles->folder(), root_ + "/start");
    EXPECT_EQ(form().AVIFiles->entries(), QStringList({"s.avi"}));
    // The field starts with its own fixed text, which does not name the folder the list shows.
    EXPECT_EQ(form().AVIDir->text(), "/resource/TALVIRA");
}

TEST_F(Folders, AFolderTypedIntoTheFieldShowsItsAviFilesOnly)
{
    form().AVIDir->setText(clips());
    // The mask ignores case, so b.AVI is listed; c.txt, the hidden .d.avi and the folder e.avi are
    // left out.
    EXPECT_EQ(form().AVIFiles->entries(), QStringList({"a.avi", "b.AVI"}));
    EXPECT_EQ(QDir::currentPath(), clips());
    EXPECT_TRUE(reports().isEmpty());
}

TEST_F(Folders, BrowsingStartsAtTheFieldsFolderAndShowsTheChosenOne)
{
    form().AVIDir->setText(root_ + "/start/");
    // The reply has to be in place before the click, which asks for the folder.
    shell_->dialogs.folderReply = clips();
    QTest::mouseClick(form().AVIDir->button(), Qt::LeftButton);

    ASSERT_EQ(shell_->dialogs.chooserStarts.size(), 1u);
    // The slash typed at the end is gone from the chooser's start folder.
    EXPECT_EQ(shell_->dialogs.chooserStarts[0], root_ + "/start");
    EXPECT_EQ(form().AVIDir->text(), clips());
    EXPECT_EQ(form().AVIDir->initialDir(), clips());
    EXPECT_EQ(form().AVIFiles->entries(), QStringList({"a.avi", "b.AVI"}));
    EXPECT_TRUE(form().AVIFiles->selectedPath().isEmpty());
    EXPECT_EQ(QDir::currentPath(), clips());
}

TEST_F(Folders, BrowsingTheFramesFolderChangesNothingElse)
{
    shell_->dialogs.folderReply = clips();
    form().NMBDir->browse();
    EXPECT_EQ(shell_->dialogs.chooserStarts.at(0), "/");
    EXPECT_EQ(form().NMBDir->text(), clips());
    // Only the AVI field drives the list and the working folder; the frames field keeps its choice
    // to itself.
    EXPECT_EQ(form().AVIFiles->folder(), root_ + "/start");
    EXPECT_EQ(QDir::currentPath(), root_ + "/start");
}

TEST_F(Folders, AClearedFieldIsRefilledWithTheListsFolder)
{
    form().AVIDir->setText(clips());
    form().AVIDir->setText("");
    // The refilled text ends in a slash, while folder() gives the same path without one.
    EXPECT_EQ(form().AVIDir->text(), clips() + "/");
    EXPECT_EQ(form().AVIFiles->folder(), clips());
    EXPECT_EQ(form().AVIFiles->entries(), QStringList({"a.avi", "b.AVI"}));
    EXPECT_TRUE(reports().isEmpty());
}

TEST_F(Folders, AMaskTypedIntoTheFieldStaysForLaterFolders)
{
    form().AVIDir->setText(clips() + "/*.*");
    // The wider mask adds c.txt, but still neither the hidden file nor the sub-folder.
    EXPECT_EQ(form().AVIFiles->entries(), QStringList({"a.avi", "b.AVI", "c.txt"}));
    form().AVIDir->setText(root_ + "/start");
    // The new text carries no mask of its own, so the one typed before stays in force.
    EXPECT_EQ(form().AVIFiles->mask(), "*.*");
}

TEST_F(Folders, APastedFilePathMovesTheListWithoutSelectingOrOpening)
{
    form().AVIDir->setText(clips() + "/b.AVI");
    EXPECT_EQ(form().AVIFiles->folder(), clips());
    // The mask in force already lists b.AVI, and both clips stay listed. The name c.txt below is
    // not covered by it and becomes the mask itself.
    EXPECT_EQ(form().AVIFiles->entries(), QStringList({"a.avi", "b.AVI"}));
    EXPECT_TRUE(form().AVIFiles->selectedPath().isEmpty());

    form().AVIDir->setText(clips() + "/c.txt");
    EXPECT_EQ(form().AVIFiles->mask(), "c.txt");
    EXPECT_EQ(form().AVIFiles->entries(), QStringList({"c.txt"}));
}

TEST_F(Folders, RelativeTextIsTakenAgainstTheFolderTheListShows)
{
    // Moves the list away first: from start, "../start" would lead back to the same folder and
    // prove nothing.
    form().AVIDir->setText(clips());
    form().AVIDir->setText("../start");
    EXPECT_EQ(form().AVIFiles->folder(), root_ + "/start");
}

// Typed letter by letter, a path names no folder on its way to one: the list
// follows each text that does, the others pass without a word.
TEST_F(Folders, TypingThroughMissingFoldersIsSilentAndTheListFollowsEachFolder)
{
    form().AVIDir->setText(root_ + "/");
    QTest::keyClicks(form().AVIDir->lineEdit(), "cli");
    EXPECT_TRUE(reports().isEmpty());
    // The field keeps the unfinished text while the list and the working folder stay at the last
    // folder that existed.
    EXPECT_EQ(form().AVIDir->text(), root_ + "/cli");
    EXPECT_EQ(form().AVIFiles->folder(), root_);
    EXPECT_EQ(QDir::currentPath(), root_);

    QTest::keyClicks(form().AVIDir->lineEdit(), "ps");
    EXPECT_TRUE(reports().isEmpty());
    EXPECT_EQ(form().AVIFiles->folder(), clips());
    EXPECT_EQ(form().AVIFiles->entries(), QStringList({"a.avi", "b.AVI"}));

    // Back to a folder on the way: the list follows it too.
    QTest::keyClick(form().AVIDir->lineEdit(), Qt::Key_Backspace);
    QTest::keyClicks(form().AVIDir->lineEdit(), "ps/");
    EXPECT_EQ(form().AVIFiles->folder(), clips());
    EXPECT_TRUE(reports().isEmpty());
}

// A text that names no folder is reported when the user commits it, once.
TEST_F(Folders, ATypedTextThatNamesNoFolderIsReportedWhenCommittedOnce)
{
    // The window must be shown for its widgets to take the focus, and leaving the field is one of
    // the two ways to commit its text.
    shell_->show();
    QLineEdit* field = form().AVIDir->lineEdit();
    form().AVIDir->setText(clips());
    field->setFocus();
    QTest::keyClicks(field, "/gone");
    EXPECT_TRUE(reports().isEmpty());

    QTest::keyClick(field, Qt::Key_Return);
    const QString gone = "Program has caused a exception\n" + clips() + "/gone: No such file or directory";
    EXPECT_EQ(reports(), QStringList({gone}));
    // The text has not changed since its report, so neither a second Return nor the loss of focus
    // adds a message.
    QTest::keyClick(field, Qt::Key_Return);
    form().AVIFiles->setFocus();
    EXPECT_EQ(reports(), QStringList({gone}));
    EXPECT_EQ(form().AVIFiles->folder(), clips());

    // Typed again and left by the focus: reported once more.
    field->setFocus();
    // One more letter makes it "goner", a new text, so the next commit reports again.
    QTest::keyClicks(field, "r");
    form().AVIFiles->setFocus();
    EXPECT_EQ(reports(), QStringList({gone, "Program has caused a exception\n" + clips() + "/goner: No such file or directory"}));

    // A folder at last: committing it says nothing.
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, root_ + "/start");
    QTest::keyClick(field, Qt::Key_Return);
    // Still the two earlier messages: the half-typed paths on the way to start were never
    // committed.
    EXPECT_EQ(reports().size(), 2);
    EXPECT_EQ(form().AVIFiles->folder(), root_ + "/start");
}

TEST_F(Folders, APastedTextThatNamesNoFolderIsReportedAtOnceAndOnlyThen)
{
    shell_->show();
    QLineEdit* field = form().AVIDir->lineEdit();
    field->setFocus();
    // Selecting everything makes the paste replace the field's starting text instead of adding to
    // it.
    field->selectAll();
    QApplication::clipboard()->setText(root_ + "/gone");
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    // A paste arrives as one finished text and is reported without waiting for a commit; the
    // Return and the focus change that follow must not repeat it.
    EXPECT_EQ(reports(), QStringList({"Program has caused a exception\n" + root_ + "/gone: No such file or directory"}));
    QTest::keyClick(field, Qt::Key_Return);
    form().AVIFiles->setFocus();
    EXPECT_EQ(reports().size(), 1);
    EXPECT_EQ(form().AVIFiles->folder(), root_ + "/start");
}

TEST_F(Folders, ATildeStandsForTheHomeFolderAlsoWhenBrowsing)
{
    // With root_ as the home folder, "~/clips" is the clips folder of this tree.
    testing_support::ScopedEnv home("HOME", root_.toUtf8().constData());
    form().AVIDir->setText("~/clips");
    EXPECT_EQ(form().AVIDir->text(), "~/clips");
    EXPECT_EQ(form().AVIFiles->folder(), clips());
    EXPECT_TRUE(reports().isEmpty());

    form().NMBDir->setText("~/start");
    for (avi2orv::DirectoryEdit* field : {form().AVIDir, form().NMBDir}) field->browse();
    // Both choosers open in the expanded path, although the AVI field itself goes on showing the
    // tilde.
    EXPECT_EQ(shell_->dialogs.chooserStarts, (std::vector<QString>{clips(), root_ + "/start"}));
}

}  // namespace
