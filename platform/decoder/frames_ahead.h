#pragma once

#include "platform/decoder/video_source.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace decoder {

// Decoders of their own that decode the frames after the one asked for, for a
// file whose frames each decode on their own (intra-only codecs, uncompressed
// video): a caller that goes through the file front to back finds the next
// frames ready, decoded on as many threads as there are decoders. After a
// jump only the frame after it is decoded ahead, so a caller moving about the
// file costs no more than with one decoder.
//
// What it holds: at most `depth` decoded frames (those ahead and the ones on
// their way), and no more than a budget of memory of them (one frame at
// least; frames counted at the size the stream format claims until they
// come), and one decoder per thread, each with the last frame it decoded.
//
// Threads: frame() may be called from any thread, one call at a time; the
// pictures it returns are the caller's and nobody writes to them.
class FramesAhead {
public:
    static constexpr size_t kDefaultBytes = size_t(64) << 20;

    // Decoders of the file of `like`, each on a thread of its own.
    FramesAhead(const VideoSource& like, int decoders, size_t maxBytes = kDefaultBytes);
    ~FramesAhead();
    FramesAhead(const FramesAhead&) = delete;
    FramesAhead& operator=(const FramesAhead&) = delete;

    // Frame n as a decoder gives it, waiting when it is on its way; when it was
    // not asked for ahead, `own` decodes it on the calling thread.
    std::shared_ptr<const DibImage> frame(int32_t n, VideoSource& own);

    // How many frames it keeps ahead at most.
    size_t depth() const { return depth_; }
    // The memory the frames it holds take, or will when they come; safe on any thread.
    size_t footprint();

private:
    struct Ahead {
        uint64_t id = 0;
        bool taken = false;  // a decoder is on it
        bool done = false;
        bool decoded = false;  // false when the decoder failed: the caller meets that failure itself
        std::shared_ptr<const DibImage> picture;
        size_t bytes = 0;  // counted in held_: the picture's, or a claimed frame's while on its way
    };
    void run(const std::shared_ptr<const MediaFile>& file);
    void stop();
    bool workWaiting() const;
    void forget(std::map<int32_t, Ahead>::iterator from, std::map<int32_t, Ahead>::iterator to);
    size_t askAfter(int32_t n, size_t count);  // returns how many it asked for

    int32_t frameCount_;
    size_t depth_;
    size_t maxBytes_;
    std::mutex mutex_;
    std::condition_variable work_, done_;
    std::map<int32_t, Ahead> ahead_;  // by frame number
    uint64_t asked_ = 0;              // the last id given
    size_t perFrame_;                 // a frame's bytes as the stream format claims it
    size_t held_ = 0;                 // bytes of the frames in ahead_, decoded or on their way
    int32_t last_ = -2;               // the frame asked for last
    bool stopping_ = false;
    std::vector<std::thread> decoders_;
};

}  // namespace decoder
