#pragma once

class QWidget;

namespace avi2orv {

// Qt treats an action's shortcut and a button's underlined letter on the same key
// as ambiguous, and then neither fires. This takes the underlined letter's
// shortcut away from every button in window whose letter is also the shortcut of
// one of window's actions (its menus' included), so that the menu command always
// runs, also while that button is disabled. The letter stays underlined.
// Call it again after changing a button's text.
void yieldMnemonicsToActions(QWidget* window);

}  // namespace avi2orv
