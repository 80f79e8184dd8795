/*
 * Formats the progress and closing messages of a run and shows progress from a thread of its own.
 * ProgressReport wakes at a fixed interval, reads the two counters that others advance, and prints
 * a line or a JSON object until its destructor stops it. mutex_ guards the file name and the stop
 * flag, output_ guards stderr, and the two are not held together. The counters are held by
 * reference and must outlive the report.
 */
#include "batch/progress.h"

#include "batch/open_video.h"

#include <cstdio>

namespace batch {
namespace {

constexpr auto kLineInterval = std::chrono::milliseconds(250);
constexpr auto kJsonInterval = std::chrono::milliseconds(500);

// Rounds to the nearest second first, so 59.6 becomes 1:00 and not 0:60; 3725 gives 1:02:05.
std::string clock(double seconds)
{
    const long s = long(seconds + 0.5);
    char text[32];
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    return text;
}

// 0 when no time has passed, which the callers take as "no estimate yet".
double rate(size_t done, double seconds) { return seconds > 0 ? double(done) / seconds : 0.0; }

// A JSON string of a file name, whose bytes need not be UTF-8: what is not
// becomes U+FFFD.
std::string jsonString(const std::string& text)
{
    std::string out = "\"";
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // The first byte tells the length of the sequence; 0 marks a byte that cannot begin one.
        size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xe ? 3 : (c >> 3) == 0x1e ? 4 : 0;
        // A sequence cut short or broken sets length to 0, which also ends this loop. Only its
        // first byte is then replaced, so a stray 0xC3 before "A" gives U+FFFD and keeps the A.
        for (size_t k = 1; k < length; ++k)
            if (i + k >= text.size() || (static_cast<unsigned char>(text[i + k]) & 0xc0) != 0x80) length = 0;
        if (length == 0) {
            out += "\\ufffd";
            ++i;
            continue;
        }
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out.append(text, i, length);
        }
        i += length;
    }
    return out + "\"";
}

}  // namespace

std::string FormatProgress(size_t written, size_t kept, size_t total, double seconds)
{
    // The rate leaves out the kept stills, which cost no encoding. With 100 written, 20 kept, 1000
    // in total and 10 seconds gone it is 10.0, and the 880 left take 1:28. total must not be below
    // written + kept, as the subtraction is unsigned.
    const double fps = rate(written, seconds);
    const size_t done = written + kept;
    char text[160];
    std::snprintf(text, sizeof text, "%zu/%zu frames, %.1f frames/s, %s left", done, total, fps,
                  fps > 0 ? clock(double(total - done) / fps).c_str() : "-:--");
    return text;
}

std::string FormatSummary(size_t written, size_t kept, size_t total, double seconds)
{
    char text[200];
    const double fps = rate(written, seconds);
    // Kept stills are not expected to be written: of 10 with 4 kept, 6 written is a full run and 5
    // gives "5 of 6".
    const size_t toWrite = total - kept;
    std::string keptText = kept ? " and " + std::to_string(kept) + " kept" : "";
    if (written == toWrite)
        std::snprintf(text, sizeof text, "%zu files written%s in %.2f s, %.1f frames/s", written, keptText.c_str(),
                      seconds, fps);
    else
        std::snprintf(text, sizeof text, "%zu of %zu files written%s in %.2f s, %.1f frames/s", written, toWrite,
                      keptText.c_str(), seconds, fps);
    return text;
}

std::string FormatPassedOver(const std::vector<int32_t>& positions)
{
    std::string text = std::to_string(positions.size()) + (positions.size() == 1 ? " frame" : " frames") +
                       " cannot be decoded: ";
    for (size_t i = 0; i < positions.size();) {
        // last moves to the end of the run of consecutive positions that begins at i. The
        // comparison is in 64 bits, as adding 1 to the largest int32_t would overflow.
        size_t last = i;
        while (last + 1 < positions.size() && int64_t(positions[last + 1]) == int64_t(positions[last]) + 1) ++last;
        if (i > 0) text += ", ";
        text += std::to_string(positions[i]);
        if (last > i) text.append("-").append(std::to_string(positions[last]));
        i = last + 1;
    }
    return text;
}

std::string FormatJsonProgress(size_t written, size_t kept, size_t total, double seconds, const std::string& file)
{
    const double fps = rate(written, seconds);
    const size_t done = written + kept;
    char eta[32] = "null";
    if (fps > 0) std::snprintf(eta, sizeof eta, "%.1f", double(total - done) / fps);
    char text[200];
    std::snprintf(text, sizeof text, "{\"done\":%zu,\"total\":%zu,\"kept\":%zu,\"rate\":%.1f,\"eta\":%s,\"file\":", done,
                  total, kept, fps, eta);
    // The name is added outside the fixed buffer, so a long path cannot cut the object short.
    return text + jsonString(file) + "}";
}

// The thread starts while the members are being initialised. It uses the mutexes, the flag and the
// start time, so thread_ has to stay the last member declared.
ProgressReport::ProgressReport(Form form, const std::atomic<size_t>& written, const std::atomic<size_t>& kept,
                               size_t total)
    : form_(form), written_(written), kept_(kept), total_(total), thread_([this] { run(); })
{
}

ProgressReport::~ProgressReport()
{
    {
        // Set under the lock, or the thread could test the flag, miss the change and sleep through
        // the wake-up for a whole interval.
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    // Joined before the last output; otherwise the thread could draw the line again after it is
    // erased.
    thread_.join();
    if (form_ == Form::Json)
        report();
    else
        std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
}

void ProgressReport::setFile(const std::string& file)
{
    std::lock_guard lock(mutex_);
    file_ = file;
}

void ProgressReport::say(const std::string& line)
{
    // Keeps a progress report from landing between the erasing and the message.
    std::lock_guard lock(output_);
    if (form_ == Form::Line) std::fputs("\r\033[K", stderr);
    Say(line);
    std::fflush(stderr);
}

void ProgressReport::run()
{
    std::unique_lock lock(mutex_);
    const auto interval = form_ == Form::Json ? kJsonInterval : kLineInterval;
    // wait_for gives false when the interval runs out and true once stop_ is set, so the first
    // report comes one interval after the start.
    while (!wake_.wait_for(lock, interval, [this] { return stop_; })) {
        // report locks mutex_ itself, and locking it twice on one thread would hang.
        lock.unlock();
        report();
        lock.lock();
    }
}

void ProgressReport::report()
{
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    const size_t written = written_.load(), kept = kept_.load();
    std::string file;
    {
        // The name is copied and the lock released before printing, so a slow terminal does not
        // hold up setFile.
        std::lock_guard lock(mutex_);
        file = file_;
    }
    std::lock_guard lock(output_);
    if (form_ == Form::Json)
        std::fprintf(stderr, "%s\n", FormatJsonProgress(written, kept, total_, seconds, file).c_str());
    else
        std::fprintf(stderr, "\r%s\033[K", FormatProgress(written, kept, total_, seconds).c_str());
    std::fflush(stderr);
}

}  // namespace batch
