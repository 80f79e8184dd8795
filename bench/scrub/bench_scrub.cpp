// Scrubbing as the user does it: the main window with a clip open, the track bar
// focused, and for each move the time from the user's event (the Right key, or a
// mouse click beside the thumb) to the return of the window's handler, by which
// the new frame has been cut out, loaded and painted in the preview. Then the
// Left key held: 50 presses 20 ms apart that queue up while the window is busy,
// as a key's repeats do, and the time from the last of them until the preview
// has shown the frame the track bar stops at.
//   bench_scrub CLIP.avi [STEPS [JUMPS [SEED [HELD_FROM]]]]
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
#include <QKeyEvent>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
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
    if (ms.empty()) return;  // a figure not asked for
    const Figures f = figures(ms);
    std::printf("  %-44s n=%4zu  median %7.2f ms  p95 %7.2f ms  max %7.2f ms\n", what, ms.size(), f.median, f.p95,
                f.max);
}

double millisecondsOf(QElapsedTimer& clock)
{
    return double(clock.nsecsElapsed()) / 1e6;
}

// The preview's last paint and the key presses the track bar has had, seen
// from outside.
class Watch : public QObject {
public:
    Watch(QWidget* view, QWidget* bar)
    {
        view->installEventFilter(this);
        bar->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) lastPaint.restart();
        if (event->type() == QEvent::KeyPress) ++presses;
        return false;
    }
    QElapsedTimer lastPaint;
    int presses = 0;
};

// Presses Left `presses` times, `gapMs` apart, from another thread, so that they
// queue up while the window works on the ones before, as a held key's repeats
// do; then releases it. Returns the milliseconds from the release until the
// window had nothing left to do and the preview last painted.
double heldLeft(avi2orv::TrackBar& tb, QWidget& preview, int presses, int gapMs)
{
    Watch watch(&preview, &tb);
    watch.lastPaint.start();
    QElapsedTimer clock;
    std::atomic<bool> released{false};
    std::atomic<qint64> releasedAt{0};
    clock.start();
    std::thread keys([&] {
        for (int i = 0; i < presses; ++i) {
            QCoreApplication::postEvent(&tb, new QKeyEvent(QEvent::KeyPress, Qt::Key_Left, {}, QString(), i > 0));
            std::this_thread::sleep_for(std::chrono::milliseconds(gapMs));
        }
        QCoreApplication::postEvent(&tb, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Left, {}));
        releasedAt = clock.nsecsElapsed();
        released = true;
    });
    // Work until every press has been handled and the preview has not been
    // painted for a while.
    while (!released || watch.presses < presses || watch.lastPaint.elapsed() < 300) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    keys.join();
    const double paintedAt = double(clock.nsecsElapsed() - watch.lastPaint.nsecsElapsed());
    return std::max(0.0, paintedAt - double(releasedAt.load())) / 1e6;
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
    const int heldFrom = argc > 5 ? std::atoi(argv[5]) : 0;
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

        // The Left key held from a position late in a GOP: the frame it stops at
        // must be the one the preview shows.
        std::vector<double> heldTimes;
        for (int i = 0; i < 5 && heldFrom > 0; ++i) {
            tb.setPosition(heldFrom);
            form.guarded(&tb, [&] { form.tbChange(&tb); });
            heldTimes.push_back(heldLeft(tb, *form.Preview, 50, 20));
            const QImage shown = form.Preview->picture();
            form.ShowFrame(tb.Position() - 1);
            if (tb.Position() != heldFrom - 50 * tb.LineSize() || shown != form.Preview->picture()) {
                std::fprintf(stderr, "the held key stopped at %d without showing its frame\n", tb.Position());
                status = 1;
            }
        }

        print("single steps forward (Right key, LineSize 2)", stepTimes);
        print(("random jumps (mouse click, seed " + std::to_string(seed) + ")").c_str(), jumpTimes);
        print("of which painting the preview", paintTimes);
        if (!heldTimes.empty())
            print(("Left held from " + std::to_string(heldFrom) + ", 50 x 20 ms: settled after release").c_str(),
                  heldTimes);
        if (dialogs.count) status = 1;
    }
    UnloadAviLibrary();
    return status;
}
