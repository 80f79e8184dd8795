#pragma once

// A horizontal track bar with ticks below and a marked range (SelStart..SelEnd)
// drawn in its channel. Position stays inside Min..Max at every step. changed()
// is raised only when the user moves the bar (mouse, arrow keys by LineSize and
// the wheel as they do, Page Up/Down by PageSize, Home/End); setting a property
// from code raises nothing.

#include <QWidget>

#include <cstdint>

namespace avi2orv {

class TrackBar : public QWidget {
    Q_OBJECT

public:
    explicit TrackBar(QWidget* parent = nullptr);

    int32_t Min() const { return min_; }
    int32_t Max() const { return max_; }
    int32_t Position() const { return position_; }
    int32_t SelStart() const { return selStart_; }
    int32_t SelEnd() const { return selEnd_; }
    int32_t LineSize() const { return lineSize_; }
    int32_t PageSize() const { return pageSize_; }
    int32_t Frequency() const { return frequency_; }

    // Min above Max is refused with PropertyError("TTrackBar").
    void setMin(int32_t value);
    void setMax(int32_t value);
    void setPosition(int32_t value);
    void setSelStart(int32_t value);
    void setSelEnd(int32_t value);
    void setLineSize(int32_t value) { lineSize_ = value; }
    void setPageSize(int32_t value) { pageSize_ = value; }
    void setFrequency(int32_t value);

    // Geometry of the drawing, in widget coordinates.
    int xOfPosition(int32_t value) const;
    int32_t positionAtX(int x) const;
    QRect thumbRect() const;

    QSize sizeHint() const override { return {150, 38}; }

    // While changed() is raised: the move is a repeat of a held arrow key, so
    // more moves are likely waiting behind it.
    bool movedByRepeat() const { return movedByRepeat_; }

signals:
    void changed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void checkRange(int32_t min, int32_t max) const;
    int32_t clamp(int64_t value) const;
    bool movedByRepeat_ = false;
    void moveByUser(int64_t value);

    int32_t min_ = 0, max_ = 10, position_ = 0;
    int32_t selStart_ = 0, selEnd_ = 0;
    int32_t lineSize_ = 1, pageSize_ = 2, frequency_ = 1;
    bool dragging_ = false;
    int dragOffset_ = 0;
    int wheelDelta_ = 0;  // turned short of a notch, kept for the next turn
};

}  // namespace avi2orv
