/*
 * Drives the main window as a user would, by clicks, menu actions and keys, and checks which
 * handler answers. Shell holds the main form with its two dialogs; the form counts loads and
 * saves, and the dialogs object records messages instead of stopping for them. The suites with
 * parameters send several ways of giving one command through the same checks. Most tests need
 * shell.show() first, since showing the form loads the settings and lets it take keys.
 */
#include "tests/browser/test_form.h"

#include "app/work_dir.h"

#include "platform/widgets/directory_edit.h"
#include "platform/widgets/file_list_box.h"
#include "platform/widgets/picture_button.h"
#include "platform/widgets/shadow_label.h"
#include "tests/support/temp_dir.h"

#include <QAction>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

using testing_support::CurrentFolder;
using testing_support::Shell;

namespace {

// A button pressed by its underlined letter clicks after a short animation; a
// test that a button was not pressed waits this long.
constexpr int kAnimatedClick = 300;

// Resolves links, so that the result can be compared with the current folder as the system reports
// it.
QString canonical(const testing_support::TempDir& tmp)
{
    return QString::fromStdString(std::filesystem::canonical(tmp.path()).string());
}

// One way to give a command; the name labels the test and take performs it on a shown Shell.
struct Way {
    const char* name;
    std::function<void(Shell&)> take;
};

void PrintTo(const Way& way, std::ostream* out)
{
    *out << way.name;
}

std::string wayName(const testing::TestParamInfo<Way>& param)
{
    return param.param.name;
}

class ExitWays : public testing::TestWithParam<Way> {};

TEST_P(ExitWays, SaveTheSettingsOnceAndEndTheProgram)
{
    Shell shell;
    shell.show();
    GetParam().take(shell);
    // Gives a delayed button click time to arrive, so that a command carried out twice would show
    // as a count of 2.
    QTest::qWait(kAnimatedClick);
    EXPECT_EQ(shell.form.saves, 1);
    EXPECT_EQ(shell.closes.count(), 1);
    // The window stays up until the message loop has ended.
    EXPECT_TRUE(shell.form.isVisible());
    EXPECT_TRUE(shell.dialogs.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Shell, ExitWays,
    testing::Values(Way{"ExitButton", [](Shell& s) { QTest::mouseClick(s.form.BitBtn3, Qt::LeftButton); }},
                    Way{"FilesExit", [](Shell& s) { s.form.Exit1->trigger(); }},
                    Way{"AltX", [](Shell& s) { QTest::keyClick(&s.form, Qt::Key_X, Qt::AltModifier); }},
                    Way{"CloseBox", [](Shell& s) { s.form.close(); }}),
    wayName);

class ConfigWays : public testing::TestWithParam<Way> {};

TEST_P(ConfigWays, ShowTheOneSettingsDialogWithoutBlocking)
{
    Shell shell;
    shell.show();
    // The second pass gives the command while the dialog is already open. It must neither close
    // the dialog nor add another, and for a key sent to the active window the dialog itself may be
    // the receiver by then.
    for (int press = 0; press < 2; ++press) {
        GetParam().take(shell);
        QTest::qWait(kAnimatedClick);
        EXPECT_TRUE(shell.jpegSet.isVisible());
        EXPECT_FALSE(shell.jpegSet.isModal());
    }
    int dialogs = 0;
    // Counts visible windows by title among all top-level ones, so a second dialog would be found
    // even if shell did not know of it.
    for (const QWidget* w : QApplication::topLevelWidgets()) dialogs += w->isVisible() && w->windowTitle() == "Output Settings";
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(shell.jpegSet.size(), QSize(606, 297));
    EXPECT_EQ(shell.closes.count(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Shell, ConfigWays,
    testing::Values(Way{"ConfigButton", [](Shell& s) { QTest::mouseClick(s.form.BitBtn2, Qt::LeftButton); }},
                    Way{"FilesConfig", [](Shell& s) { s.form.Config1->trigger(); }},
                    Way{"AltC", [](Shell&) { QTest::keyClick(QApplication::activeWindow(), Qt::Key_C, Qt::AltModifier); }}),
    wayName);

TEST(Shell, ConfigBringsTheOpenDialogToTheFront)
{
    Shell shell;
    shell.show();
    shell.form.BitBtn2Click(nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&shell.jpegSet));
    // The main window is brought forward and waited for first; otherwise the dialog would still be
    // active from its opening and the last check would prove nothing.
    QApplication::setActiveWindow(&shell.form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&shell.form));
    QTest::keyClick(&shell.form, Qt::Key_C, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitForWindowActive(&shell.jpegSet));
}

TEST(Shell, F1ShowsTheHelpNoticeOnTwoLines)
{
    Shell shell;
    shell.show();
    QTest::keyClick(&shell.form, Qt::Key_F1);
    ASSERT_EQ(shell.dialogs.messages.size(), 1u);
    EXPECT_EQ(shell.dialogs.messages[0].kind, avi2orv::MessageKind::Information);
    EXPECT_EQ(shell.dialogs.messages[0].text,
              "This section is not implemented yet.\nPlease read the help.doc for help around this application.");
    EXPECT_EQ(shell.form.saves, 0);
}

TEST(Shell, PlayAndStopWithoutAnAviReportNoDeviceOpen)
{
    Shell shell;
    shell.show();
    QTest::keyClick(&shell.form, Qt::Key_P, Qt::AltModifier);
    QTest::keyClick(&shell.form, Qt::Key_S, Qt::AltModifier);
    const QString report = "Program has caused a exception\nNo MCI device open";
    // Each key gives a report of its own, made of the fixed first line and the text of the error,
    // so two keys give two equal entries.
    EXPECT_EQ(shell.messageTexts(), QStringList({report, report}));
    EXPECT_EQ(shell.dialogs.messages.at(0).title, "Information");
    EXPECT_TRUE(shell.form.isVisible());
}

TEST(Shell, MenuMarkingRunsWhileTheMarkButtonsAreDisabled)
{
    testing_support::TempDir tmp;
    CurrentFolder here(canonical(tmp));
    Shell shell;
    shell.show();
    // A disabled button does not answer its letter, so the marks below can only come from the menu
    // actions.
    ASSERT_FALSE(shell.form.BIn->isEnabled());
    QTest::keyClick(&shell.form, Qt::Key_I, Qt::AltModifier);
    EXPECT_EQ(shell.form.lIn->text(), "1");
    EXPECT_EQ(shell.form.finfo->text(), " Frames: 0/1");
    // Emptied because both marks write the same text; otherwise the second check could pass on
    // what the first one left.
    shell.form.finfo->setText("");
    QTest::keyClick(&shell.form, Qt::Key_O, Qt::AltModifier);
    EXPECT_EQ(shell.form.LOut->text(), "1");
    EXPECT_EQ(shell.form.finfo->text(), " Frames: 0/1");
}

TEST(Shell, MenuShortcutsWinOverTheButtonsLetters)
{
    Shell shell;
    shell.show();
    shell.form.BIn->setEnabled(true);
    QSignalSpy marks(shell.form.BIn, &QPushButton::clicked);
    QSignalSpy menuMarks(shell.form.MarkIn1, &QAction::triggered);
    QSignalSpy configs(shell.form.BitBtn2, &QPushButton::clicked);
    QSignalSpy menuConfigs(shell.form.Config1, &QAction::triggered);
    QTest::keyClick(&shell.form, Qt::Key_I, Qt::AltModifier);
    // The main window is made active again before the second key, so that the key is tried against
    // its shortcuts and not those of another window.
    QApplication::setActiveWindow(&shell.form);
    QTest::keyClick(&shell.form, Qt::Key_C, Qt::AltModifier);
    QTest::qWait(kAnimatedClick);
    EXPECT_EQ(menuMarks.count(), 1);
    EXPECT_EQ(menuConfigs.count(), 1);
    // Read after the wait, because a click started by a letter would only be counted once its
    // animation is over.
    EXPECT_EQ(marks.count() + configs.count(), 0);
    EXPECT_EQ(shell.form.BIn->text(), "Mark &In");
}

// Started in a folder of its own or in one it cannot write, the program
// works in the same private folder, taken before the settings load.
TEST(Shell, WorkDirIsThePrivateFolderTakenBeforeTheSettingsLoad)
{
    testing_support::TempDir tmp;
    const QString start = canonical(tmp);
    // MakeWorkDir gives the same folder throughout the process until it is removed, so asking here
    // tells in advance what the form will get. The form keeps the path with a closing separator.
    const QString expected = QString::fromStdString(avi2orv::MakeWorkDir()) + "/";
    for (const QString& folder : {start, QString("/")}) {
        CurrentFolder here(folder);
        Shell shell;
        shell.show();
        EXPECT_EQ(shell.form.loads, 1);
        EXPECT_EQ(shell.form.workDirAtLoad, expected);
        EXPECT_EQ(shell.form.folderAtLoad, folder);
        // Choosing an AVI folder moves the current folder. WorkDir must not follow, which an
        // absolute path fixed before the load guarantees.
        shell.form.AVIDir->setText("/usr");
        EXPECT_EQ(QDir::currentPath(), "/usr");
        EXPECT_EQ(shell.form.WorkDir, expected);
    }
    EXPECT_EQ(std::filesystem::status(expected.toStdString()).permissions(), std::filesystem::perms::owner_all);
}

TEST(Shell, AnErrorInTheShowHandlerIsReportedAndTheWindowStillAppears)
{
    Shell shell;
    // Makes the form's load throw inside the show handler.
    shell.form.loadError = "stored folder gone";
    shell.show();
    EXPECT_EQ(shell.messageTexts(), QStringList({"Program has caused a exception\nstored folder gone"}));
    EXPECT_TRUE(shell.form.isVisible());
}

TEST(Shell, AboutShowsTheAboutBoxModally)
{
    Shell shell;
    shell.show();
    bool modal = false;
    // Queued before the key is sent, because the key does not return while the modal box is open.
    // The timer fires in the box's own message loop, notes its state and presses OK; without that
    // click the test would hang.
    QTimer::singleShot(0, &shell.aboutBox, [&] {
        modal = shell.aboutBox.isVisible() && shell.aboutBox.isModal();
        QTest::mouseClick(shell.aboutBox.OKButton, Qt::LeftButton);
    });
    QTest::keyClick(&shell.form, Qt::Key_A, Qt::AltModifier);
    EXPECT_TRUE(modal);
    EXPECT_FALSE(shell.aboutBox.isVisible());
    EXPECT_EQ(shell.closes.count(), 0);
}

}  // namespace
