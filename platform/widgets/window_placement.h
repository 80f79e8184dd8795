#pragma once

class QWidget;

namespace avi2orv {

// Moves a top-level window to the middle of the screen it is on.
void centreOnScreen(QWidget* window);

}  // namespace avi2orv
