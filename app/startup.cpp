#include "app/startup.h"

#include "app/about_box.h"
#include "app/shutdown_signals.h"
#include "app/work_dir.h"
#include "avi/video.h"
#include "browser/main_window.h"
#include "platform/files/crash_cleanup.h"
#include "platform/widgets/dialogs.h"
#include "settings/jpegset.h"

#include <QApplication>

#include <malloc.h>

namespace {

int RunWindows(int& argc, char** argv)
{
    QApplication application(argc, argv);
    // The desktop finds the program's entry and icon by this name (avi2orv.desktop).
    QGuiApplication::setDesktopFileName("avi2orv");
    // Only the main window's close ends the program, whatever else is open.
    QApplication::setQuitOnLastWindowClosed(false);
    avi2orv::QtDialogs dialogs;
    // Every frame shown passes through the working folder: without one the
    // program cannot work, and says why before any window appears.
    try {
        avi2orv::MakeWorkDir();
    } catch (const std::exception& e) {
        dialogs.showMessage(avi2orv::MessageKind::Error, "Error", QString::fromUtf8(e.what()));
        return 1;
    }

    TForm1 Form1(dialogs);
    TJPEGSet JPEGSet;
    TAboutBox AboutBox;
    Form1.attachWindows(JPEGSet, AboutBox);
    QObject::connect(&Form1, &TForm1::closed, &application, [] { QCoreApplication::exit(0); });

    // Asked to end by a signal, the program ends as Exit ends it (the settings
    // saved), except that a conversion going on stops at its next frame instead
    // of running to its end. The exit code then says which signal it was.
    avi2orv::ShutdownSignals shutdown;
    int endedBy = 0;
    QObject::connect(&shutdown, &avi2orv::ShutdownSignals::received, &Form1, [&](int number) {
        if (endedBy != 0) return;
        endedBy = number;
        Form1.CancelRequested = true;
        Form1.close();
    });

    Form1.show();
    const int result = application.exec();
    return endedBy != 0 ? 128 + endedBy : result;
}

}  // namespace

void KeepFrameBuffersOnTheHeap()
{
    // Every frame passes through buffers of a megabyte or more; from the heap
    // they are reused, where mapped anew each time they cost page faults.
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
}

int RunProgram(int& argc, char** argv)
{
    KeepFrameBuffersOnTheHeap();
    // A crash leaves neither a swap bitmap nor the working folder behind.
    avi2orv::files::RemoveScratchFilesOnCrash(avi2orv::RemoveWorkDir);
    LoadAviLibrary();
    const int result = RunWindows(argc, argv);
    avi2orv::RemoveWorkDir();
    UnloadAviLibrary();
    return result;
}
