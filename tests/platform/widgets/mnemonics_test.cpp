/*
 * Presses Alt with a letter in a window where a menu command and a button claim the same one, and
 * checks that the command gets it while a letter of the button's own still clicks. The window
 * struct sets up the shortcut and the buttons, then lets yieldMnemonicsToActions settle the
 * conflict, then shows and activates the window, as Qt delivers shortcuts to the active window.
 */
#include "platform/widgets/mnemonics.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A button pressed by its letter clicks after a short animation.
constexpr int kAnimatedClick = 300;

// A window whose menu command and button share Alt+I, as Mark In does.
struct Window {
    Window()
    {
        QMenu* edit = window.menuBar()->addMenu("&Edit");
        action = edit->addAction("Mark &In");
        action->setShortcut(QKeySequence(Qt::ALT | Qt::Key_I));
        button = new QPushButton("Mark &In", &window);
        other = new QPushButton("&Go", &window);
        other->move(0, 40);
        // Two equal shortcuts are ambiguous to Qt, and neither would act on the key.
        avi2orv::yieldMnemonicsToActions(&window);
        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    QMainWindow window;
    QAction* action;
    QPushButton* button;
    QPushButton* other;
};

TEST(Mnemonics, TheMenuCommandWinsOverTheButtonsLetter)
{
    // The command must win whether or not the button could be pressed.
    for (bool enabled : {true, false}) {
        Window w;
        w.button->setEnabled(enabled);
        QSignalSpy commands(w.action, &QAction::triggered);
        QSignalSpy presses(w.button, &QPushButton::clicked);
        QTest::keyClick(&w.window, Qt::Key_I, Qt::AltModifier);
        // A click would come late, so a count of 0 taken at once would say nothing.
        QTest::qWait(kAnimatedClick);
        EXPECT_EQ(commands.count(), 1) << "enabled " << enabled;
        EXPECT_EQ(presses.count(), 0);
        // The ampersand stays in the text although the letter no longer presses the button.
        EXPECT_EQ(w.button->text(), "Mark &In");
    }
}

TEST(Mnemonics, ALetterNoMenuCommandUsesStaysTheButtons)
{
    Window w;
    QSignalSpy presses(w.other, &QPushButton::clicked);
    QTest::keyClick(&w.window, Qt::Key_G, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return presses.count() == 1; }));
}

}  // namespace
