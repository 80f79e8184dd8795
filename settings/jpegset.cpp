#include "settings/jpegset.h"

#include "platform/widgets/window_placement.h"

#include <QShowEvent>

TJPEGSet::TJPEGSet(QWidget* parent) : QDialog(parent)
{
    setObjectName("JPEGSet");
    setWindowTitle("Output Settings");
    setFixedSize(606, 297);
}

// Centred at the first show; later shows keep the place the user left it at.
void TJPEGSet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (placed_) return;
    placed_ = true;
    avi2orv::centreOnScreen(this);
}
