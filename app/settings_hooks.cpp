// Where the settings file is read and written: at the main window's first show,
// right after WorkDir is taken, and at its close. The file itself comes later.

#include "browser/main_window.h"

void TForm1::LoadSettings() {}

void TForm1::SaveSettings() {}
