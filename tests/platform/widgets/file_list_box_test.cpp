/*
 * Sets a FileListBox over a small tree of real files and checks that folder, mask, entries,
 * selection and the current folder of the process move together. applyPath takes a folder, a
 * folder with a mask, or a file; a relative text is resolved against the current folder, which the
 * list itself moves, so the order of calls counts. A folder that cannot be entered throws and
 * leaves the state as it was. Keys and clicks of the user raise entryClicked, selection from code
 * does not.
 */
#include "platform/widgets/file_list_box.h"

#include "platform/errors/errors.h"
#include "tests/support/temp_dir.h"

#include <QApplication>
#include <QDir>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <utility>

using avi2orv::FileListBox;
namespace fs = std::filesystem;

namespace {

// Makes the parent folders first, as an ofstream creates a file but no folder.
void touch(const fs::path& path)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
}

// Reads the path as UTF-8, so it suits the fixture's root but not the Latin-1 name tested further
// down.
QString q(const fs::path& path)
{
    return QString::fromStdString(path.string());
}

// A folder clips with b.AVI, a.avi, c.txt, a hidden .d.avi and a sub-folder e.avi,
// and a folder other with x.avi; the process starts in the temporary folder.
class FileListBoxTest : public testing::Test {
protected:
    FileListBoxTest() : saved_(QDir::currentPath())
    {
        for (const char* name : {"clips/b.AVI", "clips/a.avi", "clips/c.txt", "clips/.d.avi", "other/x.avi"})
            touch(tmp_.path() / name);
        // A folder whose name fits the mask: only a check of the entry's type, not of its name,
        // keeps it out of the list.
        fs::create_directories(tmp_.path() / "clips" / "e.avi");
        // The system reports the current folder with symbolic links resolved. Without canonical()
        // the comparisons with QDir::currentPath() would fail where the temporary folder is
        // reached through a link.
        root_ = q(fs::canonical(tmp_.path()));
        QDir::setCurrent(root_);
    }
    // The body runs before the members are destroyed, so the process has left the temporary folder
    // when tmp_ goes. The current folder belongs to the whole process and would otherwise leak
    // into later tests.
    ~FileListBoxTest() override { QDir::setCurrent(saved_); }

    QString clips() const { return root_ + "/clips"; }

    testing_support::TempDir tmp_;
    QString saved_;
    QString root_;
};

TEST_F(FileListBoxTest, StartsInTheCurrentFolderWithTheAviMask)
{
    FileListBox list;
    EXPECT_EQ(list.folder(), root_);
    EXPECT_EQ(list.mask(), "*.avi");
    // The root holds just the folders clips and other, and folders are not listed.
    EXPECT_TRUE(list.entries().isEmpty());
}

TEST_F(FileListBoxTest, ListsMatchingFilesSortedWithoutCaseLeavingOutHiddenFilesAndFolders)
{
    FileListBox list;
    list.applyPath(clips());
    // b.AVI fits "*.avi" because case is ignored; .d.avi and e.avi fit it too, yet are left out as
    // a hidden file and a folder.
    EXPECT_EQ(list.entries(), QStringList({"a.avi", "b.AVI"}));
    EXPECT_EQ(list.folder(), clips());
    EXPECT_EQ(QDir::currentPath(), clips());
    EXPECT_TRUE(list.selectedPath().isEmpty());
}

// One text given to a fresh list in the temporary folder, and the whole state expected after it.
// An empty folder stands for the temporary folder itself.
struct ApplyCase {
    const char* name;
    QString text;            // relative to the temporary folder unless absolute
    QString folder;          // relative to the temporary folder
    QString mask;
    QStringList entries;
    QString selected;        // entry name, or empty
};

// The fixture is a testing::Test already, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class ApplyPath : public FileListBoxTest, public testing::WithParamInterface<ApplyCase> {};

TEST_P(ApplyPath, MovesTheListAndTheCurrentFolder)
{
    const ApplyCase& c = GetParam();
    FileListBox list;
    // Listens before the path is applied, so a click event raised by the selection that applyPath
    // makes would be counted.
    QSignalSpy clicks(&list, &FileListBox::entryClicked);
    list.applyPath(c.text);
    const QString folder = c.folder.isEmpty() ? root_ : root_ + "/" + c.folder;
    EXPECT_EQ(list.folder(), folder);
    EXPECT_EQ(QDir::currentPath(), folder);
    EXPECT_EQ(list.mask(), c.mask);
    EXPECT_EQ(list.entries(), c.entries);
    EXPECT_EQ(list.selectedPath(), c.selected.isEmpty() ? QString() : folder + "/" + c.selected);
    EXPECT_EQ(clicks.count(), 0);
}

// The last two cases name a file, which ends up selected. "clips/b.AVI" leaves the mask at "*.avi"
// and both films listed; "clips/c.txt" makes "c.txt" the mask, so the list narrows to that one
// entry. "?.TXT" shows that masks match without case, and "*.*" that the hidden file stays out
// even then.
INSTANTIATE_TEST_SUITE_P(
    Cases, ApplyPath,
    testing::Values(
        ApplyCase{"FolderWithSeparator", "clips/", "clips", "*.avi", {"a.avi", "b.AVI"}, ""},
        ApplyCase{"RelativeFolder", "other", "other", "*.avi", {"x.avi"}, ""},
        ApplyCase{"DotDotInside", "other/../clips", "clips", "*.avi", {"a.avi", "b.AVI"}, ""},
        ApplyCase{"AllFilesMask", "clips/*.*", "clips", "*.*", {"a.avi", "b.AVI", "c.txt"}, ""},
        ApplyCase{"QuestionMarkMask", "clips/?.TXT", "clips", "?.TXT", {"c.txt"}, ""},
        ApplyCase{"MaskInCurrentFolder", "*.*", "", "*.*", {}, ""},
        ApplyCase{"AviFileIsSelected", "clips/b.AVI", "clips", "*.avi", {"a.avi", "b.AVI"}, "b.AVI"},
        ApplyCase{"OtherFileBecomesTheMask", "clips/c.txt", "clips", "c.txt", {"c.txt"}, "c.txt"}),
    [](const testing::TestParamInfo<ApplyCase>& param) { return std::string(param.param.name); });

TEST_F(FileListBoxTest, AMaskStaysForLaterFolders)
{
    FileListBox list;
    list.applyPath(clips() + "/*.*");
    list.applyPath(root_ + "/other");
    // x.avi fits both "*.avi" and "*.*", so it is the mask, not the entries, that tells the old
    // one was kept.
    EXPECT_EQ(list.mask(), "*.*");
    EXPECT_EQ(list.entries(), QStringList({"x.avi"}));
}

// Here the separator is the whole path: cutting it off as in "clips/" would leave an empty name.
TEST_F(FileListBoxTest, TheRootIsAFolderOfItsOwn)
{
    FileListBox list;
    list.applyPath("/");
    EXPECT_EQ(list.folder(), "/");
    EXPECT_EQ(QDir::currentPath(), "/");
}

TEST_F(FileListBoxTest, AFolderThatCannotBeEnteredChangesNothing)
{
    FileListBox list;
    list.applyPath(clips());
    // The message is the full path and the system's error text. The second text is relative and
    // resolves below clips, where the first applyPath moved the process; the third goes through a
    // file as if it were a folder, which gives another error.
    const std::pair<QString, std::string> failures[] = {
        {root_ + "/missing", root_.toStdString() + "/missing: No such file or directory"},
        {"missing/*.txt", root_.toStdString() + "/clips/missing: No such file or directory"},
        {root_ + "/clips/c.txt/x", root_.toStdString() + "/clips/c.txt/x: Not a directory"},
    };
    for (const auto& [text, message] : failures) {
        try {
            list.applyPath(text);
            // ADD_FAILURE lets the loop go on, where FAIL would leave the test and skip the
            // remaining cases.
            ADD_FAILURE() << text.toStdString();
        } catch (const avi2orv::OsError& e) {
            EXPECT_EQ(e.what(), message);
        }
        // Checked after each failure, so nothing is taken over halfway: even "*.txt" from the
        // second text does not become the mask.
        EXPECT_EQ(list.folder(), clips());
        EXPECT_EQ(list.mask(), "*.avi");
        EXPECT_EQ(list.entries(), QStringList({"a.avi", "b.AVI"}));
        EXPECT_EQ(QDir::currentPath(), clips());
    }
}

TEST_F(FileListBoxTest, TheSelectedPathWithOtherCaseIsNotAppliedAgain)
{
    FileListBox list;
    list.applyPath(clips() + "/a.avi");
    // The whole path is in capitals, folders included, and names nothing on a file system that
    // tells case apart. Applying it would throw; as it equals the selected path without case, the
    // list stays as it is.
    list.applyPath((clips() + "/A.AVI").toUpper());
    EXPECT_EQ(list.folder(), clips());
    EXPECT_EQ(list.selectedPath(), clips() + "/a.avi");
}

TEST_F(FileListBoxTest, UserSelectionRaisesTheClickEventCodeDoesNot)
{
    FileListBox list;
    list.applyPath(clips());
    list.show();
    QSignalSpy clicks(&list, &FileListBox::entryClicked);

    list.selectEntry("b.AVI");
    EXPECT_EQ(clicks.count(), 0);
    EXPECT_EQ(list.selectedPath(), clips() + "/b.AVI");

    // From row 1 up to row 0, a move by the user and so one click event.
    QTest::keyClick(&list, Qt::Key_Up);
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(list.selectedPath(), clips() + "/a.avi");

    const QRect second = list.visualItemRect(list.item(1));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, second.center());
    EXPECT_EQ(clicks.count(), 2);
    EXPECT_EQ(list.selectedPath(), clips() + "/b.AVI");

    // The entry is selected already, so a second click on it changes nothing and raises nothing.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, second.center());
    EXPECT_EQ(clicks.count(), 2);

    // A re-read drops the selection, and losing it this way is no click of the user's.
    list.reread();
    EXPECT_TRUE(list.selectedPath().isEmpty());
    EXPECT_EQ(clicks.count(), 2);
}

TEST_F(FileListBoxTest, TheFirstDownWithNothingSelectedSelectsTheFirstEntry)
{
    FileListBox list;
    list.applyPath(clips());
    list.show();
    QApplication::setActiveWindow(&list);
    // Qt's item views can make the first row current, without selecting it, when the focus
    // arrives. A plain Down from there would go on to the second entry and pass over a.avi.
    list.setFocus();
    QSignalSpy clicks(&list, &FileListBox::entryClicked);
    QTest::keyClick(&list, Qt::Key_Down);
    EXPECT_EQ(list.selectedPath(), clips() + "/a.avi");
    QTest::keyClick(&list, Qt::Key_Down);
    EXPECT_EQ(list.selectedPath(), clips() + "/b.AVI");
    EXPECT_EQ(clicks.count(), 2);
}

// Bytes that are not UTF-8 (Latin-1 here): the entry shows a replacement
// character and keeps the bytes, so the file can be opened.
TEST_F(FileListBoxTest, ANameThatIsNotUtf8IsListedWithItsOwnBytes)
{
    touch(tmp_.path() / "clips" / "caf\xE9.avi");
    FileListBox list;
    list.applyPath(clips());
    const QString shown = QString("caf") + QChar(0xFFFD) + ".avi";
    EXPECT_EQ(list.entries(), QStringList({"a.avi", "b.AVI", shown}));

    list.selectEntry(shown);
    // selectedFile() gives the bytes on disk, which open the file; selectedPath() gives the text
    // shown, where the byte E9 has become U+FFFD and cannot be turned back.
    EXPECT_EQ(list.selectedFile(), QFile::encodeName(clips()) + "/caf\xE9.avi");
    EXPECT_EQ(list.selectedPath(), clips() + "/" + shown);
}

TEST_F(FileListBoxTest, RereadingShowsNewFiles)
{
    FileListBox list;
    list.applyPath(clips());
    touch(tmp_.path() / "clips" / "0.avi");
    list.reread();
    // "0.avi" sorts before the others, so the new file is seen to take its place in the order and
    // not just to be appended.
    EXPECT_EQ(list.entries(), QStringList({"0.avi", "a.avi", "b.AVI"}));
}

// A list scrolled down shows its first entries again after a re-read, as it
// does after any new folder: the old offset means nothing in a new list.
TEST_F(FileListBoxTest, RereadingScrollsBackToTheTop)
{
    // Forty rows are far more than a list 141 pixels high can show. Counting from 100 keeps the
    // numbers at three digits, so the names sort as they are numbered.
    for (int i = 0; i < 40; ++i)
        touch(tmp_.path() / "many" / ("clip" + std::to_string(100 + i) + ".avi"));
    FileListBox list;
    list.resize(183, 141);
    list.show();
    list.applyPath(root_ + "/many");
    QApplication::processEvents();
    list.scrollToBottom();
    // Without a list that has really scrolled, the zeros expected below would prove nothing.
    ASSERT_GT(list.verticalScrollBar()->value(), 0);
    // The empty text stands for reread(), the other for applying the same folder again. Each pass
    // scrolls down first, since the one before ends at the top.
    for (const QString& path : {QString(), root_ + "/many"}) {
        list.scrollToBottom();
        path.isEmpty() ? list.reread() : list.applyPath(path + "/");
        QApplication::processEvents();
        EXPECT_EQ(list.verticalScrollBar()->value(), 0) << (path.isEmpty() ? "reread" : "applied");
        EXPECT_EQ(list.indexAt({1, 1}).row(), 0);
    }
}

}  // namespace
