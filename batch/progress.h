#pragma once

// The progress of a run on a terminal: one line on stderr, rewritten in place a
// few times a second, erased when the display ends.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace batch {

std::string FormatProgress(size_t done, size_t total, double seconds);
// "N files written in S s, F frames/s", or "N of M files written ..." when short.
std::string FormatSummary(size_t done, size_t total, double seconds);
// "3 frames cannot be decoded: 11, 15-16" for track positions in ascending order.
std::string FormatPassedOver(const std::vector<int32_t>& positions);

class ProgressLine {
public:
    ProgressLine(const std::atomic<size_t>& done, size_t total);
    ~ProgressLine();  // erases the line
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

private:
    void run();

    const std::atomic<size_t>& done_;
    const size_t total_;
    const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace batch
