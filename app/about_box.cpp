/*
 * Builds a fixed-size dialog in code, with its widgets at set pixel positions and no layout
 * manager. The constructor paints the picture once, makes the four shadowed captions through one
 * helper and connects the button to accept(). The widgets belong to their Qt parents, so the raw
 * pointers kept in the class need no delete. Centring waits for the first show.
 */
#include "app/about_box.h"

#include "app/version.h"

#include "platform/widgets/fonts.h"
#include "platform/widgets/shadow_label.h"
#include "platform/widgets/window_placement.h"

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>

using avi2orv::ShadowLabel;

namespace {

// The geometry is relative to parent, and the shadow colour is taken from the parent's palette at
// the time of this call.
ShadowLabel* label(QWidget* parent, const char* name, const QString& text, QRect geometry, QFont font,
                   ShadowLabel::Shadow direction)
{
    auto* l = new ShadowLabel(text, parent);
    l->setObjectName(name);
    l->setGeometry(geometry);
    l->setFont(font);
    l->setAlignment(Qt::AlignCenter);
    l->setShadowDirection(direction);
    l->setShadowColor(parent->palette().color(QPalette::Highlight));
    return l;
}

}  // namespace

QString authorshipLine()
{
    return QString("Version %1, avi2orv developers").arg(kProgramVersion);
}

// A film strip whose frames turn into a stack of stills.
QPixmap aboutPicture()
{
    QPixmap picture(200, 100);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 100);
    sky.setColorAt(0, QColor(10, 30, 70));
    sky.setColorAt(1, QColor(0, 110, 130));
    // A new QPixmap has undefined content, so this fill has to cover the whole picture before
    // anything else is drawn.
    p.fillRect(picture.rect(), sky);

    p.fillRect(10, 30, 100, 40, QColor(25, 25, 25));
    p.setBrush(QColor(220, 220, 220));
    p.setPen(Qt::NoPen);
    // x runs 14, 24, ... 104, which gives ten pairs of holes; the last covers columns 104 to 108,
    // inside the strip that ends at column 109.
    for (int x = 14; x < 108; x += 10) {
        p.drawRect(x, 33, 5, 4);
        p.drawRect(x, 63, 5, 4);
    }
    // The frames start at 14, 46 and 78, each 28 wide with a gap of 4.
    for (int i = 0; i < 3; ++i) p.fillRect(14 + i * 32, 40, 28, 20, QColor(80 + i * 50, 160, 220 - i * 40));

    p.setBrush(QColor(0, 230, 0));
    p.drawPolygon(QPolygon({{116, 42}, {134, 50}, {116, 58}}));

    // Drawn from back to front: i = 2 at (156, 36) comes first and i = 0 at (144, 24) last, so the
    // upper left still overlaps the others.
    for (int i = 2; i >= 0; --i) {
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(QColor(250, 250, 240));
        p.drawRect(144 + i * 6, 24 + i * 6, 40, 32);
        p.fillRect(148 + i * 6, 28 + i * 6, 32, 24, QColor(200 - i * 50, 160, 80 + i * 50));
    }
    return picture;
}

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent)
{
    setObjectName("AboutBox");
    setWindowTitle("About");
    setFixedSize(367, 281);
    const QFont font = avi2orv::windowsFont("MS Sans Serif", 11);
    setFont(font);

    Panel1 = new QFrame(this);
    Panel1->setObjectName("Panel1");
    Panel1->setGeometry(4, 10, 360, 223);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setLineWidth(2);

    Image1 = new QLabel(Panel1);
    Image1->setObjectName("Image1");
    Image1->setGeometry(75, 10, 200, 100);
    Image1->setPixmap(aboutPicture());
    Bevel1 = new QFrame(Panel1);
    Bevel1->setObjectName("Bevel1");
    Bevel1->setGeometry(71, 6, 209, 125);
    Bevel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    // Siblings stack in creation order, so without this the frame would lie over the picture it
    // surrounds.
    Bevel1->lower();

    using Shadow = ShadowLabel::Shadow;
    RxLabel3 = label(Panel1, "RxLabel3", authorshipLine(), {77, 113, 198, 17}, font, Shadow::BelowRight);
    AppName = label(Panel1, "AppName", "AVI Interface for NEMBRA", {29, 132, 289, 20}, avi2orv::windowsFont("Arial", 16, true), Shadow::BelowLeft);
    RxLabel1 = label(Panel1, "RxLabel1", authorshipLine(), {29, 149, 289, 20}, avi2orv::windowsFont("Arial", 13, true), Shadow::BelowLeft);
    // One arg() call with three values fills the markers in a single pass, so a "%1" inside a
    // notice line would stay as text.
    const QString notice = QString("%1\n%2\n%3").arg(kNoticeLines[0], kNoticeLines[1], kNoticeLines[2]);
    RxLabel2 = label(Panel1, "RxLabel2", notice, {6, 169, 350, 51}, avi2orv::windowsFont("Arial", 13), Shadow::BelowLeft);

    OKButton = new QPushButton("OK", this);
    OKButton->setObjectName("OKButton");
    OKButton->setGeometry(144, 243, 80, 27);
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
}

void TAboutBox::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A show event comes at every opening; the flag keeps later ones from moving the window again.
    if (placed_) return;
    placed_ = true;
    avi2orv::centreOnScreen(this);
}
