#pragma once

// A status bar of fixed-width panels along the bottom of a window, each with its
// own text and alignment, and no size grip.

#include <QString>
#include <QWidget>

#include <vector>

class QLabel;

namespace avi2orv {

class StatusBar : public QWidget {
    Q_OBJECT

public:
    struct Panel {
        int width;
        Qt::Alignment alignment = Qt::AlignLeft;
    };

    explicit StatusBar(const std::vector<Panel>& panels, QWidget* parent = nullptr);

    int panelCount() const { return int(labels_.size()); }
    QString panelText(int index) const;
    void setPanelText(int index, const QString& text);
    QLabel* panelLabel(int index) const { return labels_.at(std::size_t(index)); }

protected:
    // The last panel reaches to the right edge.
    void resizeEvent(QResizeEvent* event) override;

private:
    std::vector<Panel> panels_;
    std::vector<QLabel*> labels_;
};

}  // namespace avi2orv
