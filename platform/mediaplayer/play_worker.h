#pragma once

// The media device's decoding thread. It owns the video source of the open file
// from the open to the close, so the source is only ever used from this one
// thread. A play runs by its clock: the sound that has been heard when the file
// has sound and the machine a way to play it, else the steady clock. Each frame
// is handed out when its time comes, and a frame whose turn passed before it
// was decoded is dropped, so the play keeps time instead of drifting and the
// sound is never stretched. The GUI thread only sends requests and reads the
// position and the running state, which are atomics.
//
// Positions count the frames up to the one on show: at position p frame p - 1
// is shown (frame 0 at 0 as at 1), a play from p begins with that frame, and a
// play that ends leaves the position at the length, its last frame on show.

#include "platform/decoder/picture/dib.h"
#include "platform/decoder/video_source.h"
#include "platform/mediaplayer/audio_port.h"
#include "platform/mediaplayer/play_clock.h"
#include "platform/mediaplayer/play_schedule.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace avi2orv::media {

class SoundOutput;

class PlayWorker {
public:
    // Both run on the worker thread; `job` is the id the request was given.
    struct Events {
        std::function<void(uint64_t job, int32_t frame, std::shared_ptr<const decoder::DibImage> picture)> frame;
        std::function<void(uint64_t job)> ended;  // the play reached the end
    };

    // Opens the file on the worker thread and throws what that threw
    // (decoder::OpenError, decoder::NoVideoError).
    PlayWorker(const std::string& path, Events events);
    ~PlayWorker();  // stops whatever runs and joins the thread
    PlayWorker(const PlayWorker&) = delete;
    PlayWorker& operator=(const PlayWorker&) = delete;

    const decoder::StreamInfo& info() const { return info_; }
    // The file's structure, fixed once the constructor returns.
    const std::shared_ptr<const decoder::MediaFile>& file() const { return file_; }
    // Gives the plays the file's sound through `port`; without it, or when the
    // file has no sound that can be decoded, plays run by the steady clock.
    // Called before the first play.
    void setSoundPort(std::unique_ptr<AudioPort> port);
    bool hasSound() const;
    int32_t length() const { return info_.frameCount; }
    int32_t position() const { return position_; }
    bool playing() const { return playing_; }
    int32_t framesHandedOut() const { return handedOut_; }
    int32_t framesDropped() const { return dropped_; }

    // Moves to p (0..length) without playing, after stopping a play. A non-zero
    // `still` asks for the frame on show at p to be handed out under that id;
    // it is decoded in the background.
    void seek(int32_t p, uint64_t still);
    // Plays from the current position and returns at once.
    void play(uint64_t job);
    // Returns once the play hands out nothing more. A still being decoded goes on.
    void stop();

private:
    enum class Kind { None, Play, Still };
    struct Job {
        Kind kind;
        uint64_t id;
        int32_t from;
    };

    void run(const std::string& path, std::promise<void> opened);
    void playFrom(const Job& job);
    void showStill(const Job& job);
    std::unique_ptr<PlayClock> startClock(int32_t frame);
    PlaySchedule scheduleFrom(int32_t first, int32_t end) const;
    bool stopRequested();
    bool sleepUntil(std::chrono::steady_clock::time_point t);  // false when told to stop
    bool waitFor(PlayClock& clock, Clock::time_point t);       // likewise

    Events events_;
    std::unique_ptr<decoder::VideoSource> source_;  // the worker thread's alone
    decoder::StreamInfo info_;                      // fixed once the constructor returns
    std::shared_ptr<const decoder::MediaFile> file_;  // likewise
    std::unique_ptr<SoundOutput> sound_;            // set before the first play, then the worker thread's

    mutable std::mutex mutex_;
    std::condition_variable wake_, idle_;
    std::optional<Job> next_;
    Kind running_ = Kind::None;
    bool stop_ = false, quit_ = false;

    std::atomic<int32_t> position_{0};
    std::atomic<bool> playing_{false};
    std::atomic<int32_t> handedOut_{0}, dropped_{0};

    std::thread thread_;
};

}  // namespace avi2orv::media
