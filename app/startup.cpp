#include "app/startup.h"

#include "app/about_box.h"
#include "avi/video.h"
#include "browser/main_window.h"
#include "platform/widgets/dialogs.h"
#include "settings/jpegset.h"

#include <QApplication>

namespace {

int RunWindows(int& argc, char** argv)
{
    QApplication application(argc, argv);
    // Only the main window's close ends the program, whatever else is open.
    QApplication::setQuitOnLastWindowClosed(false);
    avi2orv::QtDialogs dialogs;

    TForm1 Form1(dialogs);
    TJPEGSet JPEGSet;
    TAboutBox AboutBox;
    Form1.attachWindows(JPEGSet, AboutBox);
    QObject::connect(&Form1, &TForm1::closed, &application, [] { QCoreApplication::exit(0); });

    Form1.show();
    return application.exec();
}

}  // namespace

int RunProgram(int& argc, char** argv)
{
    LoadAviLibrary();
    const int result = RunWindows(argc, argv);
    UnloadAviLibrary();
    return result;
}
