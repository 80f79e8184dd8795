#pragma once

// A label that draws a one-pixel shadow of its text, in a colour and a direction
// of its own, under the text.

#include <QColor>
#include <QLabel>

namespace avi2orv {

class ShadowLabel : public QLabel {
    Q_OBJECT

public:
    enum class Shadow { BelowRight, BelowLeft };

    explicit ShadowLabel(const QString& text = {}, QWidget* parent = nullptr);

    QColor shadowColor() const { return shadowColor_; }
    void setShadowColor(const QColor& color);
    Shadow shadowDirection() const { return direction_; }
    void setShadowDirection(Shadow direction);
    // Where the shadow is drawn, relative to the text.
    QPoint shadowOffset() const;

    // The room its text has: the contents less a pixel on either side and one
    // below, where the shadow falls.
    QSize textRoom() const;
    // The size that shows the whole text.
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor shadowColor_ = Qt::gray;
    Shadow direction_ = Shadow::BelowRight;
};

}  // namespace avi2orv
