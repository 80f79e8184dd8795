#include "platform/mediaplayer/play_worker.h"

#include "platform/decoder/avi_file.h"
#include "platform/mediaplayer/play_schedule.h"

#include <algorithm>

namespace avi2orv::media {

PlayWorker::PlayWorker(const std::string& path, Events events) : events_(std::move(events))
{
    std::promise<void> opened;
    std::future<void> result = opened.get_future();
    thread_ = std::thread([this, path, p = std::move(opened)]() mutable { run(path, std::move(p)); });
    try {
        result.get();
    } catch (...) {
        thread_.join();
        throw;
    }
}

PlayWorker::~PlayWorker()
{
    {
        std::lock_guard lock(mutex_);
        quit_ = stop_ = true;
        next_.reset();
    }
    wake_.notify_all();
    thread_.join();
}

void PlayWorker::run(const std::string& path, std::promise<void> opened)
{
    try {
        // Play goes front to back, where a second decoding thread keeps large
        // H.264 pictures in time on two cores.
        source_ = std::make_unique<decoder::VideoSource>(std::make_shared<decoder::AviFile>(path), 2);
        info_ = source_->info();
    } catch (...) {
        opened.set_exception(std::current_exception());
        return;
    }
    opened.set_value();

    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return quit_ || next_; });
        if (quit_) break;
        const Job job = *next_;
        next_.reset();
        running_ = job.kind;
        lock.unlock();
        if (job.kind == Kind::Play)
            playFrom(job);
        else
            showStill(job);
        lock.lock();
        running_ = Kind::None;
        idle_.notify_all();
    }
    lock.unlock();
    source_.reset();
}

void PlayWorker::seek(int32_t p, uint64_t still)
{
    stop();
    position_ = std::clamp(p, 0, length());
    if (!still) return;
    {
        std::lock_guard lock(mutex_);
        next_ = Job{Kind::Still, still, position_};
    }
    wake_.notify_all();
}

void PlayWorker::play(uint64_t job)
{
    stop();
    {
        std::lock_guard lock(mutex_);
        handedOut_ = 0;
        dropped_ = 0;
        next_ = Job{Kind::Play, job, position_};
        playing_ = true;
    }
    wake_.notify_all();
}

void PlayWorker::stop()
{
    std::unique_lock lock(mutex_);
    if (next_ && next_->kind == Kind::Play) next_.reset();
    if (running_ == Kind::Play) {
        stop_ = true;
        wake_.notify_all();
        idle_.wait(lock, [this] { return running_ != Kind::Play; });
        stop_ = false;
    }
    playing_ = false;
}

bool PlayWorker::stopRequested()
{
    std::lock_guard lock(mutex_);
    return stop_;
}

bool PlayWorker::sleepUntil(std::chrono::steady_clock::time_point t)
{
    std::unique_lock lock(mutex_);
    return !wake_.wait_until(lock, t, [this] { return stop_; });
}

void PlayWorker::playFrom(const Job& job)
{
    const int32_t end = length();
    int32_t n = std::clamp(job.from, 0, end);
    // The first picture is decoded before the clock starts, so that a long way
    // from a keyframe delays the play instead of dropping its beginning.
    std::shared_ptr<const decoder::DibImage> picture = n < end ? source_->frame(n) : nullptr;
    bool decoded = true;
    const PlaySchedule schedule(n, end, info_.framesPerSecond(), Clock::now());
    while (n < end) {
        if (stopRequested()) return;
        if (!decoded) {
            int32_t due = schedule.frameAt(Clock::now());
            if (due > n) {
                dropped_ += due - n;
                n = due;
                if (n >= end) break;
            }
            picture = source_->frame(n);
        }
        decoded = false;
        if (schedule.frameAt(Clock::now()) > n) {
            // Its turn passed while it was being decoded.
            ++dropped_;
            ++n;
            continue;
        }
        if (!sleepUntil(schedule.due(n))) return;
        position_ = n;
        if (picture) {
            events_.frame(job.id, n, std::move(picture));
            ++handedOut_;
        }
        ++n;
    }
    if (!sleepUntil(schedule.due(end))) return;
    position_ = end;
    playing_ = false;
    events_.ended(job.id);
}

void PlayWorker::showStill(const Job& job)
{
    std::shared_ptr<const decoder::DibImage> picture = source_->frame(std::min(job.from, length() - 1));
    if (picture) events_.frame(job.id, job.from, std::move(picture));
}

}  // namespace avi2orv::media
