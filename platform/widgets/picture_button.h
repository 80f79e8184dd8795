#pragma once

// A push button with a small picture beside its caption; while disabled it shows
// a greyed variant of the picture. The pictures are drawn in code.

#include <QPushButton>

namespace avi2orv {

enum class Glyph { MarkIn, MarkOut, Convert, Config, Exit };

// The 16 x 16 picture of a glyph, and its greyed variant.
QPixmap glyphPixmap(Glyph glyph);
QPixmap greyedPixmap(const QPixmap& pixmap);

class PictureButton : public QPushButton {
    Q_OBJECT

public:
    PictureButton(Glyph glyph, const QString& text, QWidget* parent = nullptr);

    Glyph glyph() const { return glyph_; }

private:
    Glyph glyph_;
};

}  // namespace avi2orv
