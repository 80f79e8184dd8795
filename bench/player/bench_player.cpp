// Real-time play: plays a clip to its end through the media player, as the
// window's Play button does, and counts the frames that reached the device's
// window against the frames that were due; a clip with sound plays it to the
// default audio output and runs by it. A 20 ms timer on the GUI thread,
// like the window's own, measures how late the GUI thread answers meanwhile.
//   bench_player CLIP.avi [SECONDS]
#include "platform/mediaplayer/media_player.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

using namespace avi2orv;

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s CLIP.avi [SECONDS]\n", argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    const double seconds = argc > 2 ? std::atof(argv[2]) : 0;

    MediaPlayer player;
    player.setFileName(argv[1]);
    try {
        player.Open();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    player.setTimeFormat(MediaTimeFormat::Frames);

    QElapsedTimer sinceTick;
    qint64 worstLateness = 0;
    QTimer tick;
    tick.setInterval(20);
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        worstLateness = std::max(worstLateness, sinceTick.elapsed() - 20);
        sinceTick.restart();
        player.Position();
        player.Mode();
    });

    QElapsedTimer clock;
    clock.start();
    sinceTick.start();
    tick.start();
    player.Play();
    QTimer limit;
    if (seconds > 0) {
        limit.setSingleShot(true);
        limit.setTimerType(Qt::PreciseTimer);
        QObject::connect(&limit, &QTimer::timeout, [&] { player.Stop(); });
        limit.start(int(seconds * 1000));
    }
    while (player.Mode() == MediaMode::Playing) app.processEvents(QEventLoop::WaitForMoreEvents);
    const double elapsed = double(clock.elapsed()) / 1000;
    app.processEvents();

    // The play started at 0: the position counts the frames that were due, up
    // to the one on show when the play stopped or ended.
    const int32_t due = player.Position();
    const PlayStats stats = player.device().stats();
    const QWidget* window = player.device().videoWindow();
    std::printf("%s (%dx%d, %s): %d of %d frames due in %.2f s (%.2f frames/s)\n",
                QFileInfo(argv[1]).fileName().toUtf8().constData(), window->width(), window->height(),
                player.device().hasSound() ? "timed by its sound" : "no sound", due, player.Length(), elapsed,
                due / elapsed);
    std::printf("  handed to the window %d, reached the window %d, dropped %d (%.1f%%)\n", stats.handedOut,
                stats.painted, due - stats.painted, 100.0 * (due - stats.painted) / std::max(1, due));
    std::printf("  passed over by the decoder %d; GUI thread at worst %lld ms late on a 20 ms tick\n", stats.dropped,
                static_cast<long long>(worstLateness));
    return 0;
}
