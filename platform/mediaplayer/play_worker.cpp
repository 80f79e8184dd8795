/*
 * Runs plays and stills one at a time on a single thread that opens, uses and releases the video
 * source. Requests pass through next_, a one-place slot under mutex_, which run() empties before
 * it works without the lock. A play paces its frames by comparing its clock with a schedule;
 * stop() ends it through stop_ and waits on idle_. Handlers run on the worker thread while
 * running_ is still set, so one that calls stop() during a play would wait for itself.
 */
#include "platform/mediaplayer/play_worker.h"

#include "platform/decoder/container/avi_file.h"
#include "platform/decoder/decoder_error.h"
#include "platform/mediaplayer/play_schedule.h"
#include "platform/mediaplayer/sound_output.h"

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
        // run() returns after a failed open, but a std::thread that is still joinable when
        // destroyed terminates the program.
        thread_.join();
        throw;
    }
}

PlayWorker::~PlayWorker()
{
    {
        std::lock_guard lock(mutex_);
        // quit_ ends the loop in run(), stop_ a play that is sleeping or between frames; a still
        // checks neither, so the join waits until it is done.
        quit_ = stop_ = true;
        next_.reset();
    }
    wake_.notify_all();
    thread_.join();
}

void PlayWorker::setSoundPort(std::unique_ptr<AudioPort> port)
{
    if (!port || !file_->hasAudio()) return;
    std::unique_ptr<SoundOutput> sound;
    try {
        sound = std::make_unique<SoundOutput>(file_, std::move(port));
    } catch (const decoder::NoAudioError&) {
        return;  // the pictures play on by themselves
    }
    std::lock_guard lock(mutex_);
    sound_ = std::move(sound);
}

bool PlayWorker::hasSound() const
{
    std::lock_guard lock(mutex_);
    return sound_ != nullptr;
}

void PlayWorker::run(const std::string& path, std::promise<void> opened)
{
    try {
        // Play goes front to back, where a second decoding thread keeps large
        // H.264 pictures in time on two cores.
        source_ = std::make_unique<decoder::VideoSource>(decoder::MediaFile::open(path), 2);
        info_ = source_->info();
        file_ = source_->file();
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
        // Emptying next_ and setting running_ under one lock lets stop() find a play either
        // pending or running, never in between.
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

std::unique_ptr<PlayClock> PlayWorker::startClock(int32_t frame)
{
    SoundOutput* sound;
    {
        std::lock_guard lock(mutex_);
        sound = sound_.get();
    }
    if (!sound) return std::make_unique<WallClock>();
    return sound->start(source_->timelineSeconds(frame));
}

PlaySchedule PlayWorker::scheduleFrom(int32_t first, int32_t end) const
{
    // Due times count from the zero time_point, on the play clock's own scale, so they compare
    // with its now() and not with Clock::now().
    if (!info_.variableRate) return PlaySchedule(first, end, info_.framesPerSecond(), Clock::time_point{});
    // Each picture shows for as long as the file's stamps say, which the sound follows.
    return PlaySchedule(first, end, info_.framesPerSecond(), Clock::time_point{},
                        [this](int32_t n) { return source_->timelineSeconds(n); });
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
        // Cleared only once the play has ended, or the next play would return at its first check.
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
    // wait_until returns the predicate's value, so a timeout gives true here, and a wake-up for
    // another reason goes back to sleep until t.
    return !wake_.wait_until(lock, t, [this] { return stop_; });
}

bool PlayWorker::waitFor(PlayClock& clock, Clock::time_point t)
{
    // A clock that runs by the sound may run a little slower or faster than
    // expected, or stand still while the sound starts: ask it again on waking.
    constexpr auto kLeast = std::chrono::milliseconds(1);
    // Each sleep aims at least 1 ms ahead, so an expected time that has already passed cannot turn
    // this into a busy loop.
    while (clock.now() < t)
        if (!sleepUntil(std::max(clock.expected(t), Clock::now() + kLeast))) return false;
    return true;
}

void PlayWorker::playFrom(const Job& job)
{
    const int32_t end = length();
    if (job.from >= end) {
        position_ = end;
        playing_ = false;
        events_.ended(job.id);
        return;
    }
    int32_t n = std::max(job.from - 1, 0);
    // The first picture is decoded before the clock starts, so that a long way
    // from a keyframe delays the play instead of dropping its beginning.
    std::shared_ptr<const decoder::DibImage> picture = source_->frame(n);
    bool decoded = true;
    const std::unique_ptr<PlayClock> clock = startClock(n);
    const PlaySchedule schedule = scheduleFrom(n, end);
    while (n < end) {
        if (stopRequested()) return;
        if (!decoded) {
            int32_t due = schedule.frameAt(clock->now());
            if (due > n) {
                // With n at 5 and frame 8 due, frames 5, 6 and 7 count as dropped without being
                // decoded, and 8 comes next.
                dropped_ += due - n;
                n = due;
                if (n >= end) break;
            }
            picture = source_->frame(n);
        }
        decoded = false;
        if (schedule.frameAt(clock->now()) > n) {
            // Its turn passed while it was being decoded.
            ++dropped_;
            ++n;
            continue;
        }
        // A stopped play returns without raising ended; stop() itself clears playing_.
        if (!waitFor(*clock, schedule.due(n))) return;
        position_ = n + 1;
        if (picture) {
            events_.frame(job.id, n, std::move(picture));
            ++handedOut_;
        }
        ++n;
    }
    if (!waitFor(*clock, schedule.due(end))) return;
    position_ = end;
    playing_ = false;
    events_.ended(job.id);
}

void PlayWorker::showStill(const Job& job)
{
    // At length 10, position 10 shows frame 9. The inner max keeps the upper bound at 0 when the
    // length is 0, since std::clamp needs its bounds in order.
    const int32_t frame = std::clamp(job.from - 1, 0, std::max(length() - 1, 0));
    std::shared_ptr<const decoder::DibImage> picture = source_->frame(frame);
    if (picture) events_.frame(job.id, frame, std::move(picture));
}

}  // namespace avi2orv::media
