// avi2orv-batch: the window's Convert without the window, for scripts and for
// files too long to watch. See kHelpText for the command line.
#include "app/version.h"
#include "batch/conversion.h"
#include "batch/options.h"
#include "batch/progress.h"
#include "convert/naming.h"
#include "platform/decoder/decoder_error.h"
#include "platform/cores/usable_cores.h"
#include "platform/decoder/ffmpeg_log.h"
#include "platform/decoder/video_source.h"
#include "platform/errors/errors.h"

#include <atomic>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::atomic<bool> interrupted{false};
std::atomic<int> interruptedBy{0};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

extern "C" void onInterrupt(int number)
{
    interruptedBy.store(number);
    interrupted.store(true);
}

const int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Ctrl-C, a kill and a closed terminal each stop the run cleanly; a second one
// of the same kind ends the program at once. System calls the first one lands in
// carry on, so it never turns into a file error.
void catchInterrupt()
{
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int number : kStopSignals) sigaction(number, &action, nullptr);
}

std::string signalName(int number)
{
    return number == SIGTERM ? "SIGTERM" : number == SIGHUP ? "SIGHUP" : "SIGINT";
}

void say(const std::string& line) { std::fprintf(stderr, "avi2orv-batch: %s\n", line.c_str()); }

std::string fileNamePart(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

class Failure : public avi2orv::Error {
public:
    using avi2orv::Error::Error;
};

int jobsFor(const batch::Options& o)
{
    return o.jobs ? o.jobs : platform::UsableCores();
}

// A codec that decodes on several threads (H.264) gets some of the jobs' cores:
// the run goes front to back, where a deeper pipeline costs nothing.
std::unique_ptr<decoder::VideoSource> openVideo(const std::string& path, int jobs)
{
    // The decoder does not say why a file cannot be opened. A named pipe or a
    // device is refused before it is opened, since opening one can wait for ever
    // (or do something to the device); the open itself does not wait either, in
    // case the name is swapped for one in between.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
        throw Failure(path + ": not a regular file");
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw Failure("cannot open " + path + ": " + std::strerror(errno));
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    if (!regular)
        throw Failure(path + ": not a regular file");
    try {
        return std::make_unique<decoder::VideoSource>(decoder::MediaFile::open(path), std::clamp(jobs / 2, 1, 8));
    } catch (const decoder::DecoderError& e) {
        throw Failure(path + ": " + e.what());
    } catch (const std::bad_alloc&) {
        throw Failure(path + ": not enough memory to open it");
    }
}

std::string fourccText(uint32_t fourcc)
{
    std::string text;
    for (int i = 0; i < 4; ++i) {
        const char c = char((fourcc >> (8 * i)) & 0xff);
        if (c < 0x20 || c >= 0x7f)
            return "";
        text += c;
    }
    return text;
}

void printInfo(const decoder::VideoSource& source)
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
    std::printf("codec: %s%s\n", info.codec.c_str(), fourcc.empty() ? "" : (" (" + fourcc + ")").c_str());
    std::printf("container: %s\n", info.container.c_str());
    if (info.rotation || info.mirrored)
        std::printf("rotation: %d degrees clockwise%s (stills are turned so)\n", info.rotation,
                    info.mirrored ? ", mirrored" : "");
    if (info.aspectNum && info.aspectDen && info.aspectNum != info.aspectDen)
        std::printf("pixel aspect: %u:%u (stills keep the stored pixels)\n", info.aspectNum, info.aspectDen);
}

avi2orv::TrackMarks marksFor(const batch::Options& o, int32_t frameCount)
{
    avi2orv::TrackMarks marks{1, frameCount, o.in.value_or(1), o.out.value_or(frameCount)};
    const std::string range = "1.." + std::to_string(frameCount);
    auto check = [&](const char* option, const std::optional<int32_t>& position) {
        if (position && (*position < 1 || *position > frameCount))
            throw batch::UsageError(std::string(option) + " " + std::to_string(*position) + " lies outside " + range);
    };
    check("--in", o.in);
    check("--out", o.out);
    if ((o.in || o.out) && marks.selStart > marks.selEnd)
        throw batch::UsageError("--in " + std::to_string(marks.selStart) + " comes after --out " +
                                std::to_string(marks.selEnd));
    return marks;
}

std::string framesFolder(const std::string& dir)
{
    if (!std::filesystem::is_directory(dir))
        throw Failure("Output Directory does not exist! (" + dir + ")");
    return dir.ends_with('/') ? dir : dir + "/";
}

int convert(const batch::Options& o, decoder::VideoSource& source)
{
    if (source.info().frameCount < 1)
        throw Failure(std::string(avi2orv::NoFramesError().what()) + " (" + o.video + ")");
    const avi2orv::TrackMarks marks = marksFor(o, source.info().frameCount);
    batch::ConversionSettings settings;
    settings.folder = framesFolder(o.framesDir);
    settings.stem = fileNamePart(o.video);
    avi2orv::MakeBaseName(settings.stem);
    settings.digits = o.digits;
    settings.quality = o.quality;
    settings.jobs = jobsFor(o);
    settings.keepGoing = o.keepGoing;
    const avi2orv::RunPlan plan(marks, o.inverse, o.zeroNumbering);

    std::atomic<size_t> written{0};
    const auto start = std::chrono::steady_clock::now();
    batch::ConversionOutcome outcome;
    {
        std::unique_ptr<batch::ProgressLine> progress;
        if (!o.quiet && ::isatty(STDERR_FILENO))
            progress = std::make_unique<batch::ProgressLine>(written, plan.size());
        outcome = batch::RunConversion(source, plan, settings, interrupted, written);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    if (!outcome.error.empty())
        say(outcome.error);
    else if (outcome.interrupted)
        say("interrupted by " + signalName(interruptedBy.load()) + " after " + std::to_string(written.load()) + " of " +
            std::to_string(plan.size()) + " files");
    if (!outcome.undecodable.empty())
        say(batch::FormatPassedOver(outcome.undecodable));
    if (!o.quiet)
        say(batch::FormatSummary(written.load(), plan.size(), seconds));
    if (outcome.interrupted)
        return batch::kExitSignalBase + interruptedBy.load();
    // Whatever the reason, a frame asked for and not written is a failure.
    return outcome.error.empty() && written.load() == plan.size() ? 0 : batch::kExitFailure;
}

}  // namespace

int main(int argc, char** argv)
{
    decoder::silenceFfmpegLog();
    try {
        const batch::Options o = batch::ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
        if (o.help) {
            std::fputs(batch::kHelpText, stdout);
            return 0;
        }
        if (o.version) {
            std::printf("avi2orv-batch %s\n", kProgramVersion);
            return 0;
        }
        // From here on a signal stops the run cleanly, even one that comes
        // while the video is being opened.
        if (!o.info)
            catchInterrupt();
        std::unique_ptr<decoder::VideoSource> source = openVideo(o.video, jobsFor(o));
        if (o.info) {
            printInfo(*source);
            return 0;
        }
        return convert(o, *source);
    } catch (const batch::UsageError& e) {
        say(e.what());
        return batch::kExitUsage;
    } catch (const std::bad_alloc&) {
        say("not enough memory");
        return batch::kExitFailure;
    } catch (const std::exception& e) {
        say(e.what());
        return batch::kExitFailure;
    }
}
