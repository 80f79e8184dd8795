#include "settings/radio_group.h"

#include <QButtonGroup>
#include <QRadioButton>

#include <algorithm>

namespace avi2orv {

namespace {

constexpr int kTop = 16;
constexpr int kLeft = 8;
constexpr int kBottom = 4;

// As on Windows, an item takes a click anywhere in its row, not only on its
// circle and caption.
class GroupButton : public QRadioButton {
public:
    using QRadioButton::QRadioButton;

protected:
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

}  // namespace

RadioGroup::RadioGroup(const QString& caption, const QStringList& items, QWidget* parent)
    : QGroupBox(caption, parent), buttons_(new QButtonGroup(this))
{
    for (int i = 0; i < items.size(); ++i) {
        auto* button = new GroupButton(items[i], this);
        buttons_->addButton(button, i);
        connect(button, &QRadioButton::toggled, this, [this](bool checked) {
            if (checked) emit clicked();
        });
    }
    placeButtons();
}

int RadioGroup::ItemIndex() const
{
    return buttons_->checkedId();
}

void RadioGroup::setItemIndex(int value)
{
    value = std::clamp(value, -1, count() - 1);
    if (value == ItemIndex()) return;
    if (value >= 0) {
        button(value)->setChecked(true);
        return;
    }
    // An exclusive group refuses to leave every button unchecked.
    buttons_->setExclusive(false);
    buttons_->checkedButton()->setChecked(false);
    buttons_->setExclusive(true);
}

int RadioGroup::count() const
{
    return int(buttons_->buttons().size());
}

QRadioButton* RadioGroup::button(int index) const
{
    return static_cast<QRadioButton*>(buttons_->button(index));
}

void RadioGroup::resizeEvent(QResizeEvent* event)
{
    QGroupBox::resizeEvent(event);
    placeButtons();
}

// The items share the room below the caption in equal rows, as the class
// library's radio group lays them out.
void RadioGroup::placeButtons()
{
    const int n = count();
    if (n == 0) return;
    const int room = std::max(0, height() - kTop - kBottom);
    for (int i = 0; i < n; ++i) {
        const int top = kTop + room * i / n;
        const int rowHeight = room * (i + 1) / n - room * i / n;
        button(i)->setGeometry(kLeft, top, std::max(0, width() - 2 * kLeft), rowHeight);
    }
}

}  // namespace avi2orv
