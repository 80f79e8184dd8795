/*
 * Lays one sunken label per panel side by side from the left. Labels and panels keep the same
 * order, so one index serves both.
 */
#include "platform/widgets/status_bar.h"

#include <QLabel>

#include <algorithm>

namespace avi2orv {

namespace {
constexpr int kGap = 2;
}

StatusBar::StatusBar(const std::vector<Panel>& panels, QWidget* parent) : QWidget(parent), panels_(panels)
{
    for (const Panel& panel : panels_) {
        auto* label = new QLabel(this);
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setAlignment(panel.alignment | Qt::AlignVCenter);
        labels_.push_back(label);
    }
}

void StatusBar::resizeEvent(QResizeEvent*)
{
    int left = 0;
    for (std::size_t i = 0; i < labels_.size(); ++i) {
        const bool last = i + 1 == labels_.size();
        // The last panel takes what is left: with widths 100 and 50 in a bar of 300 it gets 200,
        // but never less than its 50.
        const int w = last ? std::max(panels_[i].width, width() - left) : panels_[i].width;
        labels_[i]->setGeometry(left, kGap, w - kGap, height() - kGap);
        left += panels_[i].width;
    }
}

QString StatusBar::panelText(int index) const
{
    // A bad index throws std::out_of_range, a negative one too, since it converts to a huge
    // size_t.
    return labels_.at(std::size_t(index))->text();
}

void StatusBar::setPanelText(int index, const QString& text)
{
    labels_.at(std::size_t(index))->setText(text);
}

}  // namespace avi2orv
