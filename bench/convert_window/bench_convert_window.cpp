// The window's Convert over a whole clip: the real main window and settings
// dialog, the clip opened from the file list, Convert pressed, the time until
// the run has ended with "OK" in the status bar. Offscreen the press is a
// click() and the time that of its return; with --click the window is on a
// real X server and the press is a mouse click that xdotool sends, timed from
// the button's press to the moment the status bar reads "OK".
// Every run's files are compared with those of REFERENCE_DIR (a single-threaded
// avi2orv-batch run): names and bytes must be the same.
//   bench_convert_window CLIP.avi RUNS REFERENCE_DIR [--click]
// Prints "seconds MEDIAN" on stdout; what went wrong on stderr.
#include "app/about_box.h"
#include "avi/video.h"
#include "app/startup.h"
#include "browser/main_window.h"
#include "platform/widgets/dialogs.h"
#include "platform/widgets/directory_edit.h"
#include "platform/widgets/file_list_box.h"
#include "platform/widgets/picture_button.h"
#include "platform/widgets/status_bar.h"
#include "settings/jpegset.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Message boxes go to stderr: a benchmark must never wait for a click.
class PrintedDialogs : public avi2orv::Dialogs {
public:
    void showMessage(avi2orv::MessageKind, const QString& title, const QString& text) override
    {
        std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(text));
        ++shown;
    }
    std::optional<QString> chooseFolder(QWidget*, const QString&) override { return std::nullopt; }
    int shown = 0;
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

std::map<std::string, std::string> filesOf(const fs::path& dir)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(dir)) {
        std::ifstream in(entry.path(), std::ios::binary);
        files[entry.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return files;
}

// True when the folder holds exactly the reference's files; empties it.
bool sameAsReference(const fs::path& dir, const std::map<std::string, std::string>& reference)
{
    const bool same = filesOf(dir) == reference;
    for (const auto& entry : fs::directory_iterator(dir)) fs::remove(entry.path());
    return same;
}

// One run started by a real mouse click; seconds from the press to "OK".
double clickedRun(TForm1& form)
{
    QElapsedTimer clock;
    bool pressed = false;
    auto connection = QObject::connect(form.ConvBtn, &QPushButton::pressed, [&] {
        pressed = true;
        clock.start();
    });
    QEventLoop loop;
    QTimer poll;
    double seconds = -1;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (pressed && form.sb->panelText(2) == "OK" && form.ConvBtn->text() == "Convert") {
            seconds = double(clock.nsecsElapsed()) / 1e9;
            loop.quit();
        }
    });
    poll.start(1);
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    const QPoint at = form.ConvBtn->mapToGlobal(form.ConvBtn->rect().center());
    QProcess::startDetached("xdotool", {"mousemove", "--sync", QString::number(at.x()), QString::number(at.y()),
                                        "click", "1"});
    loop.exec();
    QObject::disconnect(connection);
    return seconds;
}

double clickedInCode(TForm1& form)
{
    QElapsedTimer clock;
    clock.start();
    form.ConvBtn->click();
    return form.sb->panelText(2) == "OK" ? double(clock.nsecsElapsed()) / 1e9 : -1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s CLIP.avi RUNS REFERENCE_DIR [--click]\n", argv[0]);
        return 2;
    }
    const fs::path clip = fs::absolute(argv[1]);
    const int runs = std::max(1, std::atoi(argv[2]));
    const auto reference = filesOf(argv[3]);
    const bool click = argc > 4 && std::string(argv[4]) == "--click";
    const fs::path work = fs::temp_directory_path() / ("bench-convert-window-" + std::to_string(getpid()));
    const fs::path frames = work / "frames";
    fs::create_directories(frames);
    fs::create_directories(work / "config");
    // The window loads and saves its settings file: ours, not the user's.
    setenv("XDG_CONFIG_HOME", (work / "config").c_str(), 1);
    // Its working folder goes where a desktop session has it, on a tmpfs.
    const fs::path runtime = fs::path("/dev/shm") / ("bench-convert-window-" + std::to_string(getpid()));
    if (!getenv("XDG_RUNTIME_DIR") && fs::is_directory("/dev/shm")) {
        fs::create_directory(runtime);
        fs::permissions(runtime, fs::perms::owner_all);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    }
    setenv("QT_QPA_PLATFORM", click ? "xcb" : "offscreen", 1);
    fs::current_path(work);

    KeepFrameBuffersOnTheHeap();  // as the program starts
    if (!LoadAviLibrary()) {
        std::fprintf(stderr, "libavifil32.so not found\n");
        return 1;
    }
    int result = 0;
    {
        QApplication application(argc, argv);
        PrintedDialogs dialogs;
        TForm1 form(dialogs);
        TJPEGSet jpegSet;
        TAboutBox aboutBox;
        form.attachWindows(jpegSet, aboutBox);
        form.show();
        if (!QTest::qWaitForWindowExposed(&form)) std::fprintf(stderr, "the window was not exposed\n");
        form.AVIDir->setText(QString::fromStdString(clip.parent_path().string()));
        form.NMBDir->setText(QString::fromStdString(frames.string()) + "/");
        form.AVIFiles->selectEntry(QString::fromStdString(clip.filename().string()));
        form.guarded(form.AVIFiles, [&] { form.AVIFilesClick(form.AVIFiles); });
        if (!form.ConvBtn->isEnabled()) {
            std::fprintf(stderr, "%s did not open\n", clip.c_str());
            result = 1;
        }
        std::vector<double> times;
        for (int r = 0; r < runs && result == 0; ++r) {
            form.sb->setPanelText(2, "");
            const double seconds = click ? clickedRun(form) : clickedInCode(form);
            if (seconds < 0 || dialogs.shown) {
                std::fprintf(stderr, "run %d did not end with OK\n", r + 1);
                result = 1;
            } else if (!sameAsReference(frames, reference)) {
                std::fprintf(stderr, "run %d: the files differ from those of the single-threaded run\n", r + 1);
                result = 1;
            }
            times.push_back(seconds);
        }
        if (result == 0) std::printf("seconds %.6f\n", median(times));
        form.close();
    }
    UnloadAviLibrary();
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(work);
    fs::remove_all(runtime);
    return result;
}
