/*
 * Gathers the shortcuts of the window's actions first, then clears the shortcut of each button
 * whose letter is among them.
 */
#include "platform/widgets/mnemonics.h"

#include <QAbstractButton>
#include <QAction>
#include <QKeySequence>
#include <QList>
#include <QWidget>

namespace avi2orv {

void yieldMnemonicsToActions(QWidget* window)
{
    QList<QKeySequence> taken;
    for (const QAction* action : window->findChildren<QAction*>()) taken += action->shortcuts();
    // An action added to the window may belong to another object and so escape findChildren; one
    // listed twice does no harm.
    for (const QAction* action : window->actions()) taken += action->shortcuts();

    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        const QKeySequence letter = QKeySequence::mnemonic(button->text());
        if (!letter.isEmpty() && taken.contains(letter)) button->setShortcut(QKeySequence());
    }
}

}  // namespace avi2orv
