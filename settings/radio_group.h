#pragma once

// A group box of radio buttons with one selected item (or none, -1). clicked()
// is raised whenever an item becomes selected, by the user or from code;
// selecting the item already selected, or unselecting to -1, raises nothing.

#include <QGroupBox>
#include <QStringList>

class QButtonGroup;
class QRadioButton;

namespace avi2orv {

class RadioGroup : public QGroupBox {
    Q_OBJECT

public:
    RadioGroup(const QString& caption, const QStringList& items, QWidget* parent = nullptr);

    int ItemIndex() const;
    // Held within -1..the last item.
    void setItemIndex(int value);
    int count() const;
    QRadioButton* button(int index) const;

signals:
    void clicked();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeButtons();

    QButtonGroup* buttons_;
};

}  // namespace avi2orv
