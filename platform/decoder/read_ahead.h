#pragma once

#include "platform/decoder/video_source.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace decoder {

// A video source that decodes the frame after the one just asked for in the
// background, so that a caller stepping through a file frame by frame finds
// each frame ready while it does its own work with the one before.
class ReadAhead {
public:
    explicit ReadAhead(std::shared_ptr<VideoSource> source);
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    const VideoSource& source() const { return *source_; }

    // As VideoSource::frame; then frame n + 1 is decoded on the side.
    std::shared_ptr<const DibImage> frame(int32_t n);

private:
    void run();

    std::shared_ptr<VideoSource> source_;
    std::mutex mutex_;  // held whenever the source decodes
    std::condition_variable wake_, idle_;
    int32_t next_ = -1;
    bool busy_ = false;
    bool stopping_ = false;
    std::thread worker_;
};

}  // namespace decoder
