/*
 * Builds the output settings dialog at fixed pixel positions and routes its control signals to the
 * handler methods. The constructor creates the controls with their starting values first and
 * connects them afterwards. Each signal passes through on(), which runs the handler inside
 * AppEvents with the control as Sender. Handlers reach the served window through host(), which
 * falls back to a built-in stand-alone host, so they need no null check. Each show that is not the
 * window system's own ends in FormShow, which reloads the preview and applies the settings.
 */
#include "settings/jpegset.h"

#include "platform/imageview/image_view.h"
#include "platform/widgets/fonts.h"
#include "platform/widgets/shadow_label.h"
#include "platform/widgets/track_bar.h"
#include "platform/widgets/window_placement.h"
#include "settings/jpegset_host.h"
#include "settings/radio_group.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

using namespace avi2orv;

namespace {

const QColor kLime{0, 255, 0};
const QColor kYellow{255, 255, 0};
const QColor kGrayText{128, 128, 128};

template <typename Widget>
Widget* place(Widget* widget, const char* name, QRect geometry)
{
    widget->setObjectName(name);
    widget->setGeometry(geometry);
    return widget;
}

QLineEdit* limeEdit(QWidget* parent, const char* name, const QString& text, QRect geometry)
{
    auto* edit = place(new QLineEdit(text, parent), name, geometry);
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Base, Qt::black);
    palette.setColor(QPalette::Text, kLime);
    // Must follow the general Text colour, which sets every colour group including Disabled.
    // StretchClick disables the size fields, and the grey then shows it.
    palette.setColor(QPalette::Disabled, QPalette::Text, kGrayText);
    edit->setPalette(palette);
    return edit;
}

}  // namespace

// The host of a dialog that serves no window (yet).
class TJPEGSet::StandAlone : public JPEGSetHost {
public:
    // With false here OKBtnClick skips the sample file, so the empty workDir is not used to build
    // a path.
    bool aviLoaded() const override { return false; }
    uint16_t frameWidth() const override { return 320; }
    uint16_t frameHeight() const override { return 240; }
    QString workDir() const override { return {}; }
    ImageView& preview() override { return preview_; }
    void setDigitCount(uint16_t) override {}

private:
    // A real view, because Apply copies the options into preview() and FormShow reads the picture
    // from it even with no window served.
    ImageView preview_;
};

TJPEGSet::TJPEGSet(QWidget* parent) : QDialog(parent), standAlone_(std::make_unique<StandAlone>())
{
    setObjectName("JPEGSet");
    setWindowTitle("Output Settings");
    setFont(windowsFont("MS Sans Serif", 11));
    setFixedSize(606, 297);
    createControls();
    wireEvents();
}

// Defined here, where StandAlone is a complete type, as the unique_ptr needs that to delete it.
TJPEGSet::~TJPEGSet() = default;

void TJPEGSet::setHost(JPEGSetHost* host)
{
    // Only the pointer changes; the controls and prev keep what they show until a handler or the
    // next show reads the new host.
    host_ = host;
}

void TJPEGSet::setErrorReport(std::function<void(QObject* Sender, const std::exception& E)> report)
{
    AppEvents.OnException = std::move(report);
}

JPEGSetHost& TJPEGSet::host() const
{
    return host_ ? *host_ : *standAlone_;
}

void TJPEGSet::createControls()
{
    // The parent widgets own the controls, so the member pointers are never deleted by hand.
    // Positions are relative to the parent, here the dialog, and for resX the group box.
    GroupBox2 = place(new QGroupBox(" Output Image Size ", this), "GroupBox2", {8, 4, 258, 70});
    Label1 = place(new QLabel("Width", GroupBox2), "Label1", {10, 22, 32, 16});
    resX = limeEdit(GroupBox2, "resX", "384", {44, 19, 56, 21});
    Label2 = place(new QLabel("Height", GroupBox2), "Label2", {114, 22, 36, 16});
    resY = limeEdit(GroupBox2, "resY", "288", {152, 19, 56, 21});
    Stretch = place(new QCheckBox("Stretch", GroupBox2), "Stretch", {10, 46, 70, 17});
    currentres = place(new QLabel("320x240", GroupBox2), "currentres", {84, 46, 164, 17});
    currentres->setFont(windowsFont("MS Sans Serif", 11, true));
    currentres->setAlignment(Qt::AlignCenter);

    Label3 = place(new QLabel("Digits", this), "Label3", {16, 83, 34, 16});
    Edit1 = limeEdit(this, "Edit1", "5", {52, 80, 20, 21});

    RxLabel1 = place(new ShadowLabel("Compression", this), "RxLabel1", {8, 106, 258, 16});
    RxLabel1->setAlignment(Qt::AlignCenter);
    RxLabel1->setShadowColor(palette().color(QPalette::Highlight));
    tbar = place(new TrackBar(this), "tbar", {8, 122, 258, 38});
    // The range has to be set before the position: with the default maximum of 10, setPosition(70)
    // would be held at 10. setMin(1) passes because it is checked against that 10.
    tbar->setMin(1);
    tbar->setMax(100);
    tbar->setPosition(70);
    tbar->setFrequency(1);
    tbar->setLineSize(1);
    tbar->setPageSize(2);

    RadioGroup1 = place(new RadioGroup(" Pixel Format ", {"24 Bit", "  8 Bit"}, this), "RadioGroup1", {8, 162, 125, 58});
    RadioGroup1->setItemIndex(0);
    RadioGroup2 = place(new RadioGroup(" Performance ", {"Best Qlty.", "Best Speed"}, this), "RadioGroup2",
                        {141, 162, 125, 58});
    RadioGroup2->setItemIndex(1);
    CheckBox1 = place(new QCheckBox("GrayScale", this), "CheckBox1", {16, 228, 100, 17});
    CheckBox2 = place(new QCheckBox("Smothing", this), "CheckBox2", {149, 228, 100, 17});
    CheckBox2->setChecked(true);

    OKBtn = place(new QPushButton("Apply", this), "OKBtn", {52, 262, 75, 25});
    OKBtn->setDefault(true);
    // Nothing is waiting to be applied yet. The handlers of the options enable the button, and
    // OKBtnClick disables it again.
    OKBtn->setEnabled(false);
    CancelBtn = place(new QPushButton("Close", this), "CancelBtn", {146, 262, 75, 25});

    GroupBox1 = place(new QGroupBox(" Preview ", this), "GroupBox1", {274, 4, 326, 289});
    QPalette palette = GroupBox1->palette();
    palette.setColor(QPalette::Window, Qt::black);
    palette.setColor(QPalette::WindowText, kYellow);
    GroupBox1->setPalette(palette);
    // Without this the group box would not paint the black Window colour behind the preview.
    GroupBox1->setAutoFillBackground(true);
    prev = new ImageView(GroupBox1);
    prev->setObjectName("prev");
    auto* fill = new QVBoxLayout(GroupBox1);
    fill->setContentsMargins(2, 0, 2, 2);
    fill->addWidget(prev);
}

// The lambda takes no arguments, so signals with different parameters, such as toggled(bool) and
// textChanged(QString), fit the same handler form. Having this as context drops the connection
// when the dialog is destroyed.
template <typename Source, typename Signal>
void TJPEGSet::on(Source* source, Signal signal, void (TJPEGSet::*handler)(QObject*))
{
    connect(source, signal, this, [this, source, handler] { AppEvents.run(source, [&] { (this->*handler)(source); }); });
}

// Connected only after createControls, so that the initial states run no
// handler: "Best Speed" is shown while prev still decodes at best quality, and
// "Smothing" is ticked while prev's smoothing is off.
void TJPEGSet::wireEvents()
{
    on(RadioGroup1, &RadioGroup::clicked, &TJPEGSet::RadioGroup1Click);
    on(RadioGroup2, &RadioGroup::clicked, &TJPEGSet::RadioGroup2Click);
    // toggled rather than clicked, since clicked is not emitted when code calls setChecked.
    on(CheckBox1, &QCheckBox::toggled, &TJPEGSet::CheckBox1Click);
    on(CheckBox2, &QCheckBox::toggled, &TJPEGSet::CheckBox2Click);
    on(tbar, &TrackBar::changed, &TJPEGSet::tbarChange);
    on(Stretch, &QCheckBox::toggled, &TJPEGSet::StretchClick);
    on(resX, &QLineEdit::textChanged, &TJPEGSet::resXChange);
    on(resY, &QLineEdit::textChanged, &TJPEGSet::resYChange);
    on(Edit1, &QLineEdit::textChanged, &TJPEGSet::Edit1Change);
    on(OKBtn, &QPushButton::clicked, &TJPEGSet::OKBtnClick);
    on(CancelBtn, &QPushButton::clicked, &TJPEGSet::CancelBtnClick);
}

// Centred at the first show; later shows keep the place the user left it at.
// A window system's own show (a restore) is not a show of the hidden dialog.
void TJPEGSet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (event->spontaneous()) return;
    if (!placed_) {
        placed_ = true;
        centreOnScreen(this);
    }
    // Runs at every show that gets this far, not just the first, so prev takes up the host's
    // current frame each time.
    AppEvents.run(this, [this] { FormShow(this); });
}

// Does not call QDialog::reject, so rejected() and finished() are not emitted; the dialog is
// hidden by CancelBtnClick. The click has an effect only while the button is enabled.
void TJPEGSet::reject()
{
    CancelBtn->click();
}
