/*
 * Builds the main window and routes its events to the handlers of TForm1. The constructor creates
 * the controls, then the menu, and only then connects both, because the later steps dereference
 * pointers that the earlier ones set. Nearly all events reach their handler through guarded(), so
 * an exception thrown in a handler goes to the report in AppEvents1. The control positions are
 * fixed numbers relative to the central widget or a box inside it; after construction, resizeEvent
 * moves the status bar alone. attachWindows supplies the two secondary windows, whose pointers are
 * null until then.
 */
#include "browser/main_window.h"

#include "browser/video_files.h"

#include "platform/imageview/image_view.h"
#include "platform/mediaplayer/media_player.h"
#include "platform/widgets/directory_edit.h"
#include "platform/widgets/file_list_box.h"
#include "platform/widgets/fonts.h"
#include "platform/widgets/mnemonics.h"
#include "platform/widgets/picture_button.h"
#include "platform/widgets/shadow_label.h"
#include "platform/widgets/status_bar.h"
#include "platform/widgets/track_bar.h"
#include "platform/widgets/window_placement.h"

#include "settings/jpegset.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QMenuBar>
#include <QShowEvent>
#include <QTimer>

using namespace avi2orv;

namespace {

// The size of the central widget alone: the constructor adds the menu bar's height on top of it.
constexpr QSize kClientSize{602, 402};
constexpr int kStatusBarHeight = 19;
const QColor kLime{0, 255, 0};
const QColor kDarkShadow{0, 64, 64};

QFont windowFont(bool bold = false)
{
    return windowsFont("MS Sans Serif", 11, bold);
}

QFont arial11()
{
    return windowsFont("Arial", 11);
}

// Returns the widget under its own type, so creating, naming, placing and storing a control fit in
// one expression. The geometry is relative to the widget's parent.
template <typename Widget>
Widget* place(Widget* widget, const char* name, QRect geometry)
{
    widget->setObjectName(name);
    widget->setGeometry(geometry);
    return widget;
}

ShadowLabel* label(QWidget* parent, const char* name, const QString& text, QRect geometry, QColor shadow)
{
    auto* l = place(new ShadowLabel(text, parent), name, geometry);
    l->setShadowColor(shadow);
    return l;
}

// A caption of the layout's font can be wider than the layout's box for it:
// the label grows to the right and downwards, so that the whole of it shows.
void showWhole(ShadowLabel* l)
{
    // expandedTo takes the larger value of each dimension, so the label never shrinks: a 61x14 box
    // with a hint of 70x13 becomes 70x14. The hint depends on the font, so the font has to be set
    // before this call.
    l->resize(l->size().expandedTo(l->sizeHint()));
}

// The counters above and below the preview: bold lime on black.
void counterLook(ShadowLabel* l, Qt::Alignment alignment)
{
    l->setFont(windowFont(true));
    QPalette palette = l->palette();
    palette.setColor(QPalette::WindowText, kLime);
    palette.setColor(QPalette::Window, Qt::black);
    l->setPalette(palette);
    // Qt paints a child widget's Window colour only with this set; the black set above relies on
    // it.
    l->setAutoFillBackground(true);
    l->setAlignment(alignment | Qt::AlignVCenter);
}

}  // namespace

TForm1::TForm1(Dialogs& dialogs, QWidget* parent) : QMainWindow(parent), dialogs_(dialogs)
{
    setObjectName("Form1");
    setWindowTitle("NEMBRA AVI Interface V1.01 [for Orvanta]");
    setWindowIcon(QIcon(glyphPixmap(Glyph::Convert)));
    setFont(windowFont());
    // Set before any event is wired, so the report is in place for the first handler that runs.
    AppEvents1.OnException = [this](QObject* sender, const std::exception& e) { AppEvents1Exception(sender, e); };

    auto* client = new QWidget(this);
    setCentralWidget(client);
    createControls(client);
    createMenu();
    wireEvents();
    setTabOrder();
    // Needs both the buttons and the menu to exist. The captions of BIn, Bout, BitBtn2 and BitBtn3
    // claim Alt+I, Alt+O, Alt+C and Alt+X, which are also shortcuts of menu actions, and Qt treats
    // a key claimed twice as ambiguous.
    yieldMnemonicsToActions(this);
    AVIFiles->setFocus();

    // With a menu bar 22 pixels high the window is 402 + 22 = 424 high, which leaves the layout
    // its full height. Centring comes after this because it depends on the final size.
    resize(kClientSize.width(), kClientSize.height() + MainMenu1->sizeHint().height());
    centreOnScreen(this);
}

TForm1::~TForm1() = default;

// Keeps only the addresses, so both windows must outlive their use here. The dialog gets this
// window as its host, and its errors take the same report as the window's own.
void TForm1::attachWindows(TJPEGSet& jpegSet, TAboutBox& aboutBox)
{
    JPEGSet = &jpegSet;
    AboutBox = &aboutBox;
    JPEGSet->setHost(this);
    JPEGSet->setErrorReport([this](QObject* sender, const std::exception& e) { AppEvents1Exception(sender, e); });
}

void TForm1::createControls(QWidget* client)
{
    const QColor highlight = palette().color(QPalette::Highlight);

    lIn = label(client, "lIn", "0", {8, 7, 57, 17}, kDarkShadow);
    counterLook(lIn, Qt::AlignHCenter);
    finfo = label(client, "finfo", "AVI File Info", {69, 7, 261, 17}, highlight);
    finfo->setFont(arial11());
    finfo->setAlignment(Qt::AlignCenter);
    LOut = label(client, "LOut", "0", {333, 7, 57, 17}, kDarkShadow);
    counterLook(LOut, Qt::AlignHCenter);

    panel = place(new QFrame(client), "panel", {8, 26, 384, 288});
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // The selector names this one frame: a plain QFrame rule would also match child widgets of
    // classes derived from QFrame.
    panel->setStyleSheet("QFrame#panel { background: black; }");
    // Inset by one pixel on each side, so the panel's frame stays visible: 384 - 2 = 382 and 288 -
    // 2 = 286.
    Preview = place(new ImageView(panel), "Preview", {1, 1, 382, 286});

    tb = place(new TrackBar(client), "tb", {-2, 315, 400, 38});
    // Until a file is opened the range and the marks are the single value 1; AVIFilesClick then
    // sets the real length.
    tb->setMin(1);
    tb->setMax(1);
    tb->setPosition(1);
    tb->setSelStart(1);
    tb->setSelEnd(1);
    tb->setLineSize(2);
    tb->setPageSize(3);
    tb->setFrequency(1);

    mp = place(new MediaPlayer(client), "mp", kMediaPlayerPlace);
    BIn = place(new PictureButton(Glyph::MarkIn, "Mark &In", client), "BIn", {102, 355, 75, 25});
    // BIn, Bout and ConvBtn start disabled and are enabled by AVIFilesClick once a file with at
    // least one frame is open.
    BIn->setEnabled(false);
    position = label(client, "position", "0/0", {182, 359, 113, 17}, kDarkShadow);
    counterLook(position, Qt::AlignRight);
    Bout = place(new PictureButton(Glyph::MarkOut, "Mark &Out", client), "Bout", {303, 355, 84, 25});
    Bout->setEnabled(false);

    RxLabel2 = label(client, "RxLabel2", "AVI Files Dir", {396, 3, 61, 14}, highlight);
    RxLabel2->setFont(arial11());
    showWhole(RxLabel2);
    AVIDir = folderField(client, "AVIDir", {397, 19, 199, 19}, 16, "/resource/TALVIRA");
    GroupBox1 = place(new QGroupBox(" AVI Files", client), "GroupBox1", {399, 40, 197, 167});
    AVIFiles = place(new FileListBox(GroupBox1), "AVIFiles", {6, 17, 183, 141});
    AVIFiles->setMask(kVideoFilesMask);

    RxLabel1 = label(client, "RxLabel1", "Frame(s) Dir", {400, 207, 62, 14}, highlight);
    RxLabel1->setFont(arial11());
    showWhole(RxLabel1);
    NMBDir = folderField(client, "NMBDir", {400, 220, 198, 19}, 21, "~/Orvanta-Link/frames/");

    GroupBox2 = place(new QGroupBox(" Numbering ", client), "GroupBox2", {400, 248, 185, 89});
    ZeroNum = place(new QCheckBox("Zero Numbering", GroupBox2), "ZeroNum", {14, 19, 97, 14});
    ZeroNum->setFont(arial11());
    ZeroNum->setChecked(true);
    InverseSel = place(new QCheckBox("Inverse Selection", GroupBox2), "InverseSel", {15, 36, 116, 14});
    InverseSel->setFont(arial11());
    // Qt's default gap beside the box is wider than the caption's room allows.
    GroupBox2->setStyleSheet("QCheckBox { spacing: 3px; }");

    ConvBtn = place(new PictureButton(Glyph::Convert, "Convert", client), "ConvBtn", {401, 355, 64, 25});
    ConvBtn->setFont(arial11());
    ConvBtn->setEnabled(false);
    BitBtn2 = place(new PictureButton(Glyph::Config, "&Config", client), "BitBtn2", {471, 355, 59, 25});
    BitBtn2->setFont(arial11());
    BitBtn3 = place(new PictureButton(Glyph::Exit, "E&xit", client), "BitBtn3", {537, 355, 59, 25});
    BitBtn3->setFont(arial11());

    // The top edge starts at 402 - 19 = 383; resizeEvent recomputes it from the client's actual
    // height.
    sb = place(new StatusBar({{100, Qt::AlignHCenter}, {400}, {50}}, client), "sb",
               {0, kClientSize.height() - kStatusBarHeight, kClientSize.width(), kStatusBarHeight});
}

// The text is set before wireEvents connects the field, so the starting folder does not run
// AVIDirChange. The field holds a pointer to the dialogs object, which must outlive it.
DirectoryEdit* TForm1::folderField(QWidget* client, const char* name, QRect geometry, int buttonWidth, const QString& text)
{
    auto* field = place(new DirectoryEdit(client), name, geometry);
    field->setFont(arial11());
    field->setButtonWidth(buttonWidth);
    field->setDialogs(&dialogs_);
    field->setText(text);
    return field;
}

void TForm1::createMenu()
{
    MainMenu1 = menuBar();
    MainMenu1->setObjectName("MainMenu1");
    const auto item = [this](QMenu* menu, const char* name, const QString& caption, QKeySequence shortcut) {
        QAction* action = menu->addAction(caption);
        action->setObjectName(name);
        action->setShortcut(shortcut);
        // The window holds the action as well as the menu, so its shortcut does not depend on the
        // menu bar being shown.
        addAction(action);
        return action;
    };
    Files1 = MainMenu1->addMenu("&Files");
    Files1->setObjectName("Files1");
    Config1 = item(Files1, "Config1", "&Config", Qt::ALT | Qt::Key_C);
    Exit1 = item(Files1, "Exit1", "&Exit", Qt::ALT | Qt::Key_X);
    Edit1 = MainMenu1->addMenu("&Edit");
    Edit1->setObjectName("Edit1");
    MarkIn1 = item(Edit1, "MarkIn1", "Mark &In", Qt::ALT | Qt::Key_I);
    MarkOut1 = item(Edit1, "MarkOut1", "Mark &Out", Qt::ALT | Qt::Key_O);
    Play1 = item(Edit1, "Play1", "&Play", Qt::ALT | Qt::Key_P);
    Stop1 = item(Edit1, "Stop1", "&Stop", Qt::ALT | Qt::Key_S);
    Help1 = MainMenu1->addMenu("&Help");
    Help1->setObjectName("Help1");
    Contents1 = item(Help1, "Contents1", "&Contents", Qt::Key_F1);
    About2 = item(Help1, "About2", "&About", Qt::ALT | Qt::Key_A);
}

// Turns a signal into a guarded call that passes the source as Sender. The lambda takes no
// parameters, so Qt drops the signal's arguments, such as the bool of clicked. Naming this window
// as context ends the connection when the window is destroyed.
template <typename Source, typename Signal>
void TForm1::on(Source* source, Signal signal, void (TForm1::*handler)(QObject*))
{
    connect(source, signal, this, [this, source, handler] { guarded(source, [&] { (this->*handler)(source); }); });
}

void TForm1::wireEvents()
{
    on(BitBtn2, &QPushButton::clicked, &TForm1::BitBtn2Click);
    on(BitBtn3, &QPushButton::clicked, &TForm1::BitBtn3Click);
    on(BIn, &QPushButton::clicked, &TForm1::BInClick);
    on(ConvBtn, &QPushButton::clicked, &TForm1::ConvBtnClick);
    on(AVIFiles, &FileListBox::entryClicked, &TForm1::AVIFilesClick);
    on(tb, &TrackBar::changed, &TForm1::tbChange);
    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    // In milliseconds, so at most about 50 ticks a second; the handler has to stay short. Ticks
    // arrive only while an event loop runs.
    Timer1->setInterval(20);
    on(Timer1, &QTimer::timeout, &TForm1::Timer1Timer);
    Timer1->start();
    // The player reports through callback members instead of signals, so on() does not fit and
    // guarded() is called directly.
    mp->OnPostClick = [this](QObject* sender, PlayerButton button) {
        guarded(sender, [&] { mpPostClick(sender, button); });
    };
    mp->OnNotify = [this](QObject* sender, NotifyValue value) { guarded(sender, [&] { mpNotify(sender, value); }); };
    // The exception arrives here already caught, so it goes straight to the report without
    // guarded().
    mp->OnError = [this](QObject* sender, const std::exception& e) { AppEvents1Exception(sender, e); };
    on(Bout, &QPushButton::clicked, &TForm1::BoutClick);
    on(AVIDir, &DirectoryEdit::changed, &TForm1::AVIDirChange);
    on(AVIDir, &DirectoryEdit::committed, &TForm1::AVIDirCommit);
    // on() would drop the arguments. Both are references, so the folder the handler writes into
    // name gets back to the field that raised the signal.
    connect(AVIDir, &DirectoryEdit::beforeDialog, this, [this](QString& name, bool& action) {
        guarded(AVIDir, [&] { AVIDirBeforeDialog(AVIDir, name, action); });
    });
    connect(NMBDir, &DirectoryEdit::beforeDialog, this, [this](QString& name, bool& action) {
        guarded(NMBDir, [&] { NMBDirBeforeDialog(NMBDir, name, action); });
    });

    on(Config1, &QAction::triggered, &TForm1::Config1Click);
    on(Exit1, &QAction::triggered, &TForm1::Exit1Click);
    on(MarkIn1, &QAction::triggered, &TForm1::MarkIn1Click);
    on(MarkOut1, &QAction::triggered, &TForm1::MarkOut1Click);
    on(Play1, &QAction::triggered, &TForm1::Play1Click);
    on(Stop1, &QAction::triggered, &TForm1::Stop1Click);
    on(Contents1, &QAction::triggered, &TForm1::Contents1Click);
    on(About2, &QAction::triggered, &TForm1::About2Click);
}

void TForm1::setTabOrder()
{
    // Each control is chained to the one before it, hence the start at 1: 12 entries give 11
    // links. The call is qualified because this method hides the QWidget function of the same
    // name.
    QWidget* const order[] = {tb, NMBDir, AVIDir, AVIFiles, mp, BIn, Bout, ConvBtn, BitBtn2, BitBtn3, ZeroNum, InverseSel};
    for (std::size_t i = 1; i < std::size(order); ++i) QWidget::setTabOrder(order[i - 1], order[i]);
}

void TForm1::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // A spontaneous show comes from the window system, for instance when a minimised window is
    // restored. Leaving those out keeps FormShow from running again on each restore.
    if (!event->spontaneous()) guarded(this, [this] { FormShow(this); });
}

void TForm1::closeEvent(QCloseEvent* event)
{
    guarded(this, [this] { FormClose(this); });
    // The window stays on screen until the message loop has ended: a conversion
    // that is pumping messages runs to its end first.
    event->ignore();
    // Comes after FormClose, so the closing work has run before the loop is told to end.
    emit closed();
}

void TForm1::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    const QWidget* client = centralWidget();
    // Placed by hand because the central widget has no layout: a client 500 high puts the bar at
    // 481. Qt holds back resize events until a window is first shown, so sb exists by the time
    // this runs.
    sb->setGeometry(0, client->height() - kStatusBarHeight, client->width(), kStatusBarHeight);
}
