// The window's Convert over a whole clip, beside avi2orv-batch with one thread
// and ffmpeg with one thread writing JPEG files, in the same run: the real main
// window and settings dialog (offscreen unless told otherwise), the clip opened
// from the file list, Convert pressed, the time until the press returns.
//   bench_convert_window CLIP.avi [RUNS]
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
#include <QDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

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

double timed(const std::function<void()>& work)
{
    const auto t0 = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

size_t emptyFolder(const fs::path& dir)
{
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        fs::remove(entry.path());
        ++files;
    }
    return files;
}

void shell(const std::string& command)
{
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s CLIP.avi [RUNS]\n", argv[0]);
        return 2;
    }
    const fs::path clip = fs::absolute(argv[1]);
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const fs::path work = fs::temp_directory_path() / ("bench-convert-window-" + std::to_string(getpid()));
    const fs::path frames = work / "frames";
    fs::create_directories(frames);
    fs::create_directories(work / "config");
    // The window loads and saves its settings file: ours, not the user's.
    setenv("XDG_CONFIG_HOME", (work / "config").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // WorkDir, where the swap bitmaps and swap.jpg go, is the folder we start in.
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
        QApplication::processEvents();
        form.AVIDir->setText(QString::fromStdString(clip.parent_path().string()));
        form.NMBDir->setText(QString::fromStdString(frames.string()) + "/");
        form.AVIFiles->selectEntry(QString::fromStdString(clip.filename().string()));
        form.guarded(form.AVIFiles, [&] { form.AVIFilesClick(form.AVIFiles); });
        if (!form.ConvBtn->isEnabled()) {
            std::fprintf(stderr, "%s did not open\n", clip.c_str());
            result = 1;
        }
        const std::string q = "'" + clip.string() + "' '" + frames.string() + "'";
        const std::string batch = std::string(AVI2ORV_BATCH_PATH) + " --quiet --jobs 1 " + q;
        const std::string ffmpeg = "ffmpeg -v error -y -threads 1 -i '" + clip.string() + "' -threads 1 -q:v 3 '" +
                                   (frames / "out%05d.jpg").string() + "'";

        std::vector<double> window, batched, theirs;
        size_t frameCount = 0;
        for (int r = 0; r < runs && result == 0; ++r) {
            window.push_back(timed([&] { form.ConvBtn->click(); }));
            frameCount = emptyFolder(frames);
            if (dialogs.shown || form.sb->panelText(2) != "OK") result = 1;
            batched.push_back(timed([&] { shell(batch); }));
            if (emptyFolder(frames) != frameCount) result = 1;
            theirs.push_back(timed([&] { shell(ffmpeg); }));
            emptyFolder(frames);
        }
        if (result != 0) {
            std::fprintf(stderr, "no figures: the clip did not open or a run did not write every frame\n");
        } else {
            const double n = double(frameCount);
            const double fpsWindow = n / median(window), fpsBatch = n / median(batched), fpsFfmpeg = n / median(theirs);
            std::printf("%s: %zu frames, median of %d runs\n", clip.filename().c_str(), frameCount, runs);
            std::printf("  window Convert:           %8.1f frames/s  %5.2fx ffmpeg\n", fpsWindow, fpsWindow / fpsFfmpeg);
            std::printf("  avi2orv-batch --jobs 1:   %8.1f frames/s  %5.2fx ffmpeg\n", fpsBatch, fpsBatch / fpsFfmpeg);
            std::printf("  ffmpeg -threads 1 -q:v 3: %8.1f frames/s\n", fpsFfmpeg);
            std::printf("  window / batch:           %8.2f\n", fpsWindow / fpsBatch);
        }
        form.close();
    }
    UnloadAviLibrary();
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(work);
    return result;
}
