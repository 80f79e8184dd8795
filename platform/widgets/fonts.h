#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

namespace avi2orv {

// A font of the Windows families the windows are drawn in ("MS Sans Serif",
// "Arial"), with a character height in pixels. Where the family is missing,
// Liberation Sans, which keeps Arial's metrics, stands in before Qt's own fallback.
QFont windowsFont(const QString& family, int pixels, bool bold = false);

}  // namespace avi2orv
