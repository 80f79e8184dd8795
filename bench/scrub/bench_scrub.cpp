// Scrubbing as the user does it: the main window with a clip open, the track bar
// focused, and for each move the time from the user's event (the Right key, or a
// mouse click beside the thumb) to the return of the window's handler, by which
// the new frame has been cut out, loaded and painted in the preview.
//   bench_scrub CLIP.avi [STEPS [JUMPS [SEED]]]
#include "app/about_box.h"
#include "avi/video.h"
#include "browser/main_window.h"
#include "platform/imageview/image_view.h"
#include "platform/widgets/dialogs.h"
#include "platform/widgets/file_list_box.h"
#include "platform/widgets/track_bar.h"
#include "settings/jpegset.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

// The settings file stays untouched: the clip is opened by the benchmark.
class BenchForm : public TForm1 {
public:
    using TForm1::TForm1;
    void LoadSettings() override {}
    void SaveSettings() override {}
};

// A message box would mean the measurement went wrong: say so and go on.
class PrintingDialogs : public avi2orv::Dialogs {
public:
    void showMessage(avi2orv::MessageKind, const QString&, const QString& text) override
    {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
        ++count;
    }
    std::optional<QString> chooseFolder(QWidget*, const QString&) override { return std::nullopt; }
    int count = 0;
};

struct Figures {
    double median, p95, max;
};

Figures figures(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    const size_t n = ms.size();
    return {ms[n / 2], ms[size_t(std::ceil(0.95 * double(n))) - 1], ms.back()};
}

void print(const char* what, const std::vector<double>& ms)
{
    const Figures f = figures(ms);
    std::printf("  %-44s n=%4zu  median %7.2f ms  p95 %7.2f ms  max %7.2f ms\n", what, ms.size(), f.median, f.p95,
                f.max);
}

double millisecondsOf(QElapsedTimer& clock)
{
    return double(clock.nsecsElapsed()) / 1e6;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s CLIP.avi [STEPS [JUMPS [SEED]]]\n", argv[0]);
        return 2;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    const QString clip = QFileInfo(argv[1]).absoluteFilePath();
    const int steps = argc > 2 ? std::atoi(argv[2]) : 400;
    const int jumps = argc > 3 ? std::atoi(argv[3]) : 200;
    const unsigned seed = argc > 4 ? unsigned(std::strtoul(argv[4], nullptr, 10)) : 20260115u;
    if (!LoadAviLibrary()) {
        std::fprintf(stderr, "cannot bind %s\n", AviLibraryName.c_str());
        return 1;
    }
    int status = 0;
    {
        QTemporaryDir work;
        QDir::setCurrent(work.path());
        PrintingDialogs dialogs;
        BenchForm form(dialogs);
        TJPEGSet jpegSet;
        TAboutBox aboutBox;
        form.attachWindows(jpegSet, aboutBox);
        form.show();
        if (!QTest::qWaitForWindowExposed(&form)) std::fprintf(stderr, "the window was not exposed\n");

        form.AVIFiles->applyPath(clip);
        QElapsedTimer clock;
        clock.start();
        form.guarded(form.AVIFiles, [&] { form.AVIFilesClick(form.AVIFiles); });
        const double opening = millisecondsOf(clock);
        avi2orv::TrackBar& tb = *form.tb;
        if (!form.AviLoaded || tb.Max() < 3 || dialogs.count) {
            std::fprintf(stderr, "%s did not open\n", qPrintable(clip));
            return 1;
        }
        std::printf("%s: %dx%d, %d frames, opened in %.1f ms; platform %s\n", qPrintable(QFileInfo(clip).fileName()),
                    form.FrameWidth, form.FrameHeight, tb.Max(), opening, qPrintable(QApplication::platformName()));
        tb.setFocus();

        std::vector<double> stepTimes;
        for (int i = 0; i < steps; ++i) {
            if (tb.Position() + tb.LineSize() > tb.Max()) QTest::keyClick(&tb, Qt::Key_Home);
            const int32_t from = tb.Position();
            clock.restart();
            QTest::keyClick(&tb, Qt::Key_Right);
            stepTimes.push_back(millisecondsOf(clock));
            if (tb.Position() != from + tb.LineSize() || !form.Preview->hasPicture()) {
                std::fprintf(stderr, "step %d from %d did not show its frame\n", i, from);
                status = 1;
            }
        }

        std::mt19937 random(seed);
        std::uniform_int_distribution<int32_t> anywhere(tb.Min(), tb.Max());
        const int y = tb.thumbRect().center().y();
        std::vector<double> jumpTimes;
        while (int(jumpTimes.size()) < jumps) {
            const int x = tb.xOfPosition(anywhere(random));
            if (tb.thumbRect().contains(x, y)) continue;  // a press on the thumb grabs it instead
            const int32_t from = tb.Position();
            clock.restart();
            QTest::mouseClick(&tb, Qt::LeftButton, {}, {x, y});
            jumpTimes.push_back(millisecondsOf(clock));
            if (tb.Position() == from || !form.Preview->hasPicture()) {
                std::fprintf(stderr, "the jump to x %d did not show its frame\n", x);
                status = 1;
            }
        }

        // Of each move's time, the painting alone: the preview repainted with its picture unchanged.
        std::vector<double> paintTimes;
        for (int i = 0; i < 100; ++i) {
            clock.restart();
            form.Preview->repaint();
            paintTimes.push_back(millisecondsOf(clock));
        }

        print("single steps forward (Right key, LineSize 2)", stepTimes);
        print(("random jumps (mouse click, seed " + std::to_string(seed) + ")").c_str(), jumpTimes);
        print("of which painting the preview", paintTimes);
        if (dialogs.count) status = 1;
    }
    UnloadAviLibrary();
    return status;
}
