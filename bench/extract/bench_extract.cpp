// Frame extraction as the window does it: one ExtractFrames call per frame,
// each writing a swap bitmap that is then deleted, beside ffmpeg writing the
// same frames as BMP files single-threaded, in the same run.
//   bench_extract CLIP.avi [RUNS]
#include "avi/avicap.h"
#include "avi/video.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <unistd.h>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// Takes a copy, so the caller's order is kept. For an even count it returns the upper of the two
// middle values: 3 for 1, 2, 3, 4.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Counts the packets of the first video stream without decoding them. The output format leaves a
// bare number for fscanf; if none can be read the result is 0.
int frameCount(const std::string& clip)
{
    std::string cmd = "ffprobe -v error -count_packets -select_streams v:0 -show_entries stream=nb_read_packets -of csv=p=0 '" + clip + "'";
    FILE* p = popen(cmd.c_str(), "r");
    int n = 0;
    if (p && std::fscanf(p, "%d", &n) != 1) n = 0;
    if (p) pclose(p);
    return n;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s CLIP.avi [RUNS]\n", argv[0]);
        return 2;
    }
    std::string clip = fs::absolute(argv[1]).string();
    int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    if (!LoadAviLibrary()) {
        std::fprintf(stderr, "libavifil32.so not found\n");
        return 1;
    }
    int frames = frameCount(clip);
    // The process id in the name keeps two benchmarks running at once out of each other's files.
    fs::path work = fs::temp_directory_path() / ("bench-extract-" + std::to_string(getpid()));
    fs::create_directories(work);

    std::vector<double> ours, theirs;
    for (int r = 0; r < runs; ++r) {
        // A new object for each run, so that no run profits from what the one before left in it.
        TAVIcap cap;
        cap.FileName = clip;
        cap.BitmapName = (work / "swap").string();
        auto t0 = Clock::now();
        for (int n = 0; n < frames; ++n) {
            // Equal start and end ask for a single frame, counted from 0. Its bitmap is deleted
            // inside the timed span, so that cost is part of our figure and at most one bitmap is
            // on disk at a time.
            cap.StartFr = cap.EndFr = n;
            cap.ExtractFrames();
            fs::remove(work / ("swap_" + std::to_string(n) + ".bmp"));
        }
        ours.push_back(seconds(t0, Clock::now()));

        // The first -threads applies to decoding the input, the second to encoding the output. The
        // time measured includes starting the shell and the ffmpeg process.
        std::string cmd = "ffmpeg -v error -y -threads 1 -i '" + clip + "' -threads 1 -f image2 '" + (work / "out%05d.bmp").string() + "'";
        t0 = Clock::now();
        if (std::system(cmd.c_str()) != 0) return 1;
        theirs.push_back(seconds(t0, Clock::now()));
        // Clears the bitmaps after the clock has stopped, and keeps the folder for the next run.
        for (const auto& e : fs::directory_iterator(work)) fs::remove(e.path());
    }
    // 300 frames with a median of 1.5 s give 200 frames/s. A ratio above 1 means ExtractFrames was
    // the faster.
    double fpsOurs = frames / median(ours), fpsTheirs = frames / median(theirs);
    std::printf("%s: %d frames, median of %d runs\n", fs::path(clip).filename().c_str(), frames, runs);
    std::printf("  ExtractFrames per frame: %8.1f frames/s\n", fpsOurs);
    std::printf("  ffmpeg -threads 1 BMP:   %8.1f frames/s\n", fpsTheirs);
    std::printf("  ratio:                   %8.2f\n", fpsOurs / fpsTheirs);

    // Random single-frame requests, as a user jumping around would make them.
    unsigned seed = 1222;
    // The standard fixes the numbers mt19937 yields for a seed, so the same clip gets the same
    // requests everywhere. A distribution object would not promise that.
    std::mt19937 rng(seed);
    std::vector<double> times;
    // One object serves all 50 requests, so whatever it keeps between calls counts towards these
    // times.
    TAVIcap cap;
    cap.FileName = clip;
    cap.BitmapName = (work / "swap").string();
    for (int i = 0; i < 50; ++i) {
        int n = int(rng() % unsigned(frames));
        auto t0 = Clock::now();
        cap.StartFr = cap.EndFr = n;
        cap.ExtractFrames();
        // Stored in milliseconds, and before the bitmap is removed: unlike the sequential loop,
        // these times leave the deletion out.
        times.push_back(seconds(t0, Clock::now()) * 1000);
        fs::remove(work / ("swap_" + std::to_string(n) + ".bmp"));
    }
    std::printf("  50 random requests (seed %u): median %.1f ms, worst %.1f ms\n", seed, median(times),
                *std::max_element(times.begin(), times.end()));
    fs::remove_all(work);
    UnloadAviLibrary();
    return 0;
}
