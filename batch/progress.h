#pragma once

// The progress of a run: on a terminal one line on stderr, rewritten in place
// a few times a second and erased when the run ends; for a machine (--progress
// json) a JSON object a line on stderr, twice a second and once at the end:
//   {"done":120,"total":1000,"kept":0,"rate":240.5,"eta":3.7,"file":"clip.avi"}
// done counts the stills in place (written or kept), rate the files written a
// second, eta the seconds left at that rate (null before the first), file the
// video being written.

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

// "120/1000 frames, 240.5 frames/s, 0:04 left"; the kept stills count as done.
std::string FormatProgress(size_t written, size_t kept, size_t total, double seconds);
// "N files written in S s, F frames/s", or "N of M files written ..." when
// short; with stills kept, "... written and K kept in ...". total counts the
// kept ones.
std::string FormatSummary(size_t written, size_t kept, size_t total, double seconds);
// "3 frames cannot be decoded: 11, 15-16" for track positions in ascending order.
std::string FormatPassedOver(const std::vector<int32_t>& positions);
std::string FormatJsonProgress(size_t written, size_t kept, size_t total, double seconds, const std::string& file);

class ProgressReport {
public:
    enum class Form { Line, Json };
    // written and kept are read on a thread of the report's own.
    ProgressReport(Form form, const std::atomic<size_t>& written, const std::atomic<size_t>& kept, size_t total);
    ~ProgressReport();  // erases the line, or writes the last object
    ProgressReport(const ProgressReport&) = delete;
    ProgressReport& operator=(const ProgressReport&) = delete;

    void setFile(const std::string& file);
    // A message on its own line, the progress line erased first (Say otherwise).
    void say(const std::string& line);

private:
    void run();
    void report();

    const Form form_;
    const std::atomic<size_t>& written_;
    const std::atomic<size_t>& kept_;
    const size_t total_;
    const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::mutex mutex_;
    std::condition_variable wake_;
    std::mutex output_;  // one writer of stderr at a time
    std::string file_;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace batch
