/*
 * Builds the progress, summary and undecodable-frame texts, and keeps a live line on stderr from a
 * thread of its own. The thread wakes at a fixed interval, reads the caller's atomic counter and
 * redraws. The counter is held by reference and must outlive the ProgressLine, whose destructor
 * stops the thread before erasing the line.
 */
#include "batch/progress.h"

#include <cstdio>

namespace batch {
namespace {

constexpr auto kInterval = std::chrono::milliseconds(250);

std::string clock(double seconds)
{
    // Rounds to the nearest second before choosing the form, so 3599.6 shows as 1:00:00 and not
    // 60:00.
    const long s = long(seconds + 0.5);
    char text[32];
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    return text;
}

double rate(size_t done, double seconds) { return seconds > 0 ? double(done) / seconds : 0.0; }

}  // namespace

std::string FormatProgress(size_t done, size_t total, double seconds)
{
    const double fps = rate(done, seconds);
    char text[160];
    // Assumes the remaining frames go at the average rate so far: 50 of 200 in 10 s is 5.0
    // frames/s, and 150 / 5 leaves 0:30. With nothing done there is no rate to divide by, hence
    // the dashes.
    std::snprintf(text, sizeof text, "%zu/%zu frames, %.1f frames/s, %s left", done, total, fps,
                  fps > 0 ? clock(double(total - done) / fps).c_str() : "-:--");
    return text;
}

std::string FormatSummary(size_t done, size_t total, double seconds)
{
    char text[160];
    if (done == total)
        std::snprintf(text, sizeof text, "%zu files written in %.2f s, %.1f frames/s", done, seconds,
                      rate(done, seconds));
    else
        std::snprintf(text, sizeof text, "%zu of %zu files written in %.2f s, %.1f frames/s", done, total, seconds,
                      rate(done, seconds));
    return text;
}

std::string FormatPassedOver(const std::vector<int32_t>& positions)
{
    std::string text = std::to_string(positions.size()) + (positions.size() == 1 ? " frame" : " frames") +
                       " cannot be decoded: ";
    for (size_t i = 0; i < positions.size();) {
        // Stretches last over a run of consecutive positions: for 11, 15, 16 the second pass
        // starts at 15 and ends at 16. The sum is done in 64 bits so that the largest int32_t
        // can't overflow.
        size_t last = i;
        while (last + 1 < positions.size() && int64_t(positions[last + 1]) == int64_t(positions[last]) + 1) ++last;
        if (i > 0) text += ", ";
        text += std::to_string(positions[i]);
        if (last > i) text.append("-").append(std::to_string(positions[last]));
        i = last + 1;
    }
    return text;
}

// The thread starts here and uses the mutex, the condition and the stop flag at once, so thread_
// must stay the last member declared.
ProgressLine::ProgressLine(const std::atomic<size_t>& done, size_t total)
    : done_(done), total_(total), thread_([this] { run(); })
{
}

ProgressLine::~ProgressLine()
{
    {
        // Setting the flag under the mutex keeps the wake-up from being missed. The lock has to be
        // released before the join, as the thread needs it to leave its wait.
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
}

void ProgressLine::run()
{
    std::unique_lock lock(mutex_);
    // A timeout returns false and draws; a set flag returns true and ends the loop. The first line
    // appears after one interval, so a shorter run draws nothing.
    while (!wake_.wait_for(lock, kInterval, [this] { return stop_; })) {
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        std::fprintf(stderr, "\r%s\033[K", FormatProgress(done_.load(), total_, seconds).c_str());
        std::fflush(stderr);
    }
}

}  // namespace batch
