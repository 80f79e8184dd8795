#pragma once

// One play through a worker with a recording port, and what it handed out.

#include "platform/mediaplayer/play_worker.h"
#include "tests/platform/mediaplayer/recording_port.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace mediaplayer_test {

struct Handout {
    int32_t frame;
    int64_t heard;  // frames the port had played by then
    std::shared_ptr<const decoder::DibImage> picture;
};

struct Play {
    std::shared_ptr<Recording> recording = std::make_shared<Recording>();
    std::mutex mutex;
    std::vector<Handout> handouts;
    bool sound = false;

    // `block`: the frames the port takes, and tells it has played, at a time;
    // a hundredth of a second unless given.
    Play(const std::string& path, decoder::PcmFormat format, bool keepPictures, size_t block = 0)
    {
        avi2orv::media::PlayWorker::Events events{
            [this, keepPictures](uint64_t, int32_t frame, std::shared_ptr<const decoder::DibImage> picture) {
                std::lock_guard lock(mutex);
                handouts.push_back({frame, recording->played.load(), keepPictures ? std::move(picture) : nullptr});
            },
            [](uint64_t) {}};
        avi2orv::media::PlayWorker worker(path, std::move(events));
        // A device whose clock runs 0.3 % fast, behind a server that takes a
        // fifth of a second to start: by the steady clock the pictures would
        // be 200 ms early at first and 380 ms after a minute.
        worker.setSoundPort(std::make_unique<RecordingPort>(recording, format, block ? block : size_t(format.sampleRate / 100), 1.003,
                                                            std::chrono::milliseconds(200)));
        sound = worker.hasSound();
        worker.play(1);
        while (worker.playing()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
};

}  // namespace mediaplayer_test
