/*
 * Sizes the font in pixels, not points, so its height does not follow the DPI.
 */
#include "platform/widgets/fonts.h"

namespace avi2orv {

QFont windowsFont(const QString& family, int pixels, bool bold)
{
    QFont font;
    font.setFamilies(QStringList{family, QStringLiteral("Liberation Sans")});
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

}  // namespace avi2orv
