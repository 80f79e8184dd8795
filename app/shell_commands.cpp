// The main window's shell commands: show and close, Config and Exit, the menu,
// the help and about boxes, and the application-wide exception report.

#include "browser/main_window.h"

#include "app/about_box.h"
#include "app/paths.h"
#include "app/work_dir.h"
#include "platform/errors/errors.h"
#include "platform/mediaplayer/media_player.h"
#include "platform/widgets/dialogs.h"
#include "settings/jpegset.h"

using avi2orv::MessageKind;

void TForm1::FormShow(QObject*)
{
    // The program's own folder, not the one it was started in: that may be
    // one it cannot write, or one that others can.
    WorkDir = QString::fromStdString(avi2orv::MakeWorkDir());
    WithTrailingBackslash(WorkDir);
    LoadSettings();
}

void TForm1::FormClose(QObject*)
{
    SaveSettings();
}

void TForm1::BitBtn2Click(QObject*)
{
    JPEGSet->show();
    JPEGSet->raise();
    JPEGSet->activateWindow();
}

void TForm1::BitBtn3Click(QObject*)
{
    close();
}

void TForm1::Config1Click(QObject*)
{
    BitBtn2Click(nullptr);
}

void TForm1::Exit1Click(QObject*)
{
    BitBtn3Click(nullptr);
}

void TForm1::MarkIn1Click(QObject*)
{
    BInClick(nullptr);
}

void TForm1::MarkOut1Click(QObject*)
{
    BoutClick(nullptr);
}

// Straight to the player, not through its buttons: no mode text follows.
void TForm1::Play1Click(QObject*)
{
    mp->Play();
}

void TForm1::Stop1Click(QObject*)
{
    mp->Stop();
    followStop();
}

void TForm1::About2Click(QObject*)
{
    AboutBox->exec();
}

void TForm1::Contents1Click(QObject*)
{
    dialogs_.showMessage(MessageKind::Information, "Information",
                         "This section is not implemented yet.\n"
                         "Please read the help.doc for help around this application.");
}

void TForm1::AppEvents1Exception(QObject*, const std::exception& E)
{
    dialogs_.showMessage(MessageKind::Information, "Information",
                         QString("Program has caused a exception\n") + QString::fromUtf8(E.what()));
}
