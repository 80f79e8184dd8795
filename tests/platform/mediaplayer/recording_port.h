#pragma once

// An audio port of the tests' own, in place of a device: a thread that takes
// sound from the player one block at a time, at the pace a device would take
// it (or `speed` times as fast), and keeps every sample it was given. Like a
// sound server, it may take a while (`delay`) before the first sound is heard.

#include "platform/mediaplayer/audio_port.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace mediaplayer_test {

// What the ports of one player took, over all its plays.
struct Recording {
    mutable std::mutex mutex;
    std::vector<uint8_t> pcm;        // every frame taken, one play after the other
    std::vector<size_t> playStarts;  // the frame of pcm at which each play began
    std::atomic<int64_t> played{0};  // frames taken in the current play
    std::atomic<int> starts{0};
    size_t frameBytes = 0;

    size_t frames() const
    {
        std::lock_guard lock(mutex);
        return frameBytes ? pcm.size() / frameBytes : 0;
    }
    // The samples of play i.
    std::vector<uint8_t> play(size_t i) const
    {
        std::lock_guard lock(mutex);
        const size_t from = playStarts.at(i) * frameBytes;
        const size_t to = i + 1 < playStarts.size() ? playStarts[i + 1] * frameBytes : pcm.size();
        return std::vector<uint8_t>(pcm.begin() + long(from), pcm.begin() + long(to));
    }
};

class RecordingPort : public avi2orv::media::AudioPort {
public:
    RecordingPort(std::shared_ptr<Recording> recording, decoder::PcmFormat format, size_t block, double speed,
                  std::chrono::milliseconds delay = {})
        : recording_(std::move(recording)), format_(format), block_(block), speed_(speed), delay_(delay)
    {
        recording_->frameBytes = format.bytesPerFrame();
    }
    ~RecordingPort() override { stop(); }

    decoder::PcmFormat format() const override { return format_; }

    bool start(Pull pull) override
    {
        stop();
        {
            std::lock_guard lock(recording_->mutex);
            recording_->playStarts.push_back(recording_->pcm.size() / format_.bytesPerFrame());
        }
        ++recording_->starts;
        recording_->played = 0;
        running_ = true;
        thread_ = std::thread([this, pull = std::move(pull)] { run(pull); });
        return true;
    }

    void stop() override
    {
        running_ = false;
        if (thread_.joinable()) thread_.join();
    }

    std::optional<int64_t> framesPlayed() const override { return recording_->played.load(); }

private:
    void run(const Pull& pull)
    {
        const auto start = std::chrono::steady_clock::now() + delay_;
        while (running_ && std::chrono::steady_clock::now() < start) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::vector<uint8_t> block(block_ * format_.bytesPerFrame());
        int64_t taken = 0;
        while (running_) {
            const size_t got = pull(block.data(), block_);
            {
                std::lock_guard lock(recording_->mutex);
                recording_->pcm.insert(recording_->pcm.end(), block.begin(), block.begin() + long(got * format_.bytesPerFrame()));
            }
            // The block is heard while it lasts, and counts once it is over.
            taken += int64_t(block_);
            std::this_thread::sleep_until(start + std::chrono::duration<double>(double(taken) / format_.sampleRate / speed_));
            recording_->played = taken;
        }
    }

    std::shared_ptr<Recording> recording_;
    decoder::PcmFormat format_;
    size_t block_;
    double speed_;
    std::chrono::milliseconds delay_;
    std::atomic<bool> running_{false};
    std::thread thread_;
};

inline avi2orv::media::AudioPortMaker recordingPorts(std::shared_ptr<Recording> recording, decoder::PcmFormat format,
                                                      size_t block, double speed = 1)
{
    return [=](int) { return std::make_unique<RecordingPort>(recording, format, block, speed); };
}

}  // namespace mediaplayer_test
