// avi2orv-batch: the window's Convert without the window, for scripts, for
// files too long to watch, and for many files on many machines. See kHelpText
// for the command line.
#include "app/version.h"
#include "batch/list_run.h"
#include "batch/open_video.h"
#include "batch/options.h"
#include "batch/stop_signals.h"
#include "platform/decoder/ffmpeg_log.h"
#include "platform/decoder/video_source.h"

#include <cstdio>
#include <memory>
#include <new>

namespace {

// The code's four characters, lowest byte first: 0x47504A4D gives MJPG. A code with any byte
// outside printable ASCII, such as 0, gives an empty text.
std::string fourccText(uint32_t fourcc)
{
    std::string text;
    for (int i = 0; i < 4; ++i) {
        const char c = char((fourcc >> (8 * i)) & 0xff);
        // Bytes from 0x80 up are turned away whether char is signed (they are negative, below
        // 0x20) or not (they are above 0x7f).
        if (c < 0x20 || c >= 0x7f)
            return "";
        text += c;
    }
    return text;
}

void printInfo(decoder::VideoSource& source)
{
    const decoder::StreamInfo& info = source.info();
    std::printf("frames: %d\n", info.frameCount);
    // What the header claims beside what the file holds.
    if (info.recovered)
        std::printf("note: recovered %d frames from an incomplete file (the header claims %lld)\n", info.frameCount,
                    static_cast<long long>(info.claimedLength));
    std::printf("width: %d\nheight: %d\n", info.width, info.height);
    std::printf("frame rate: %.6g fps (%u/%u)%s\n", info.framesPerSecond(), info.rate, info.scale,
                info.variableRate ? ", on average: the rate varies" : "");
    const std::string fourcc = fourccText(info.fourcc);
    // The caller's parentheses go when the code has no text. The joined string is a temporary that
    // lives until printf has returned, so its c_str() holds that long.
    std::printf("codec: %s%s\n", info.codec.c_str(), fourcc.empty() ? "" : (" (" + fourcc + ")").c_str());
    std::printf("container: %s\n", info.container.c_str());
    if (info.rotation || info.mirrored)
        std::printf("rotation: %d degrees clockwise%s (stills are turned so)\n", info.rotation,
                    info.mirrored ? ", mirrored" : "");
    if (info.aspectNum && info.aspectDen && info.aspectNum != info.aspectDen)
        std::printf("pixel aspect: %u:%u (stills keep the stored pixels)\n", info.aspectNum, info.aspectDen);
    // As the first picture says them; a stream may change them later.
    if (const std::shared_ptr<const decoder::DecodedFrame> first = source.decoded(0))
        std::printf("colours: %s\n", first->colours().c_str());
}

// The launcher blocks the stop signals, and a signal mask outlives execv. A command line that
// cannot be parsed ends the program without a run, so the signals are given back before the
// exception goes on to main.
batch::Options parseOptions(int argc, char** argv)
{
    try {
        return batch::ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
    } catch (...) {
        batch::GiveBackSignals();
        throw;
    }
}

}  // namespace

// Parses the options, settles who handles the stop signals, and then prints what was asked for or
// runs the list. Each way out returns an exit status, with errors turned into a message and a
// status below.
int main(int argc, char** argv)
{
    decoder::silenceFfmpegLog();
    try {
        const batch::Options o = parseOptions(argc, argv);
        // This comes before any work: a run needs its stop requests counted from the start, while
        // the options that just print can be ended by a signal in the usual way.
        if (o.help || o.version || o.info)
            batch::GiveBackSignals();
        else
            batch::TakeStopSignals();
        if (o.help) {
            std::fputs(batch::kHelpText, stdout);
            return 0;
        }
        if (o.version) {
            std::printf("avi2orv-batch %s\n", kProgramVersion);
            return 0;
        }
        if (o.info) {
            // Only the first video is described; the list must hold at least one, as front() on an
            // empty vector is undefined.
            printInfo(*batch::OpenVideo(o.videos.front(), 1));
            return 0;
        }
        return batch::RunList(o, batch::StopRequests());
    } catch (const batch::UsageError& e) {
        // The first handler that matches is taken, so the special cases stand before
        // std::exception, and a usage error keeps an exit status of its own.
        batch::Say(e.what());
        return batch::kExitUsage;
    } catch (const std::bad_alloc&) {
        batch::Say("not enough memory");
        return batch::kExitFailure;
    } catch (const std::exception& e) {
        batch::Say(e.what());
        return batch::kExitFailure;
    }
}
