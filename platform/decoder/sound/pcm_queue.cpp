/*
 * Keeps decoded pieces in time order and reads them back as one unbroken run, with silence in the
 * gaps. place() appends at or after end_ and read() consumes from the front, so pieces never
 * overlap and end_ never falls behind the read position.
 */
#include "platform/decoder/sound/pcm_queue.h"

#include <algorithm>
#include <cstring>

namespace decoder {

PcmQueue::PcmQueue(size_t bytesPerFrame, uint8_t silence) : frameBytes_(bytesPerFrame), silence_(silence) {}

void PcmQueue::clear(int64_t position)
{
    pieces_.clear();
    frontOffset_ = 0;
    readPos_ = end_ = position;
}

void PcmQueue::place(int64_t at, const uint8_t* frames, size_t count)
{
    // What is already covered wins: with end_ at 100, 30 frames placed at 90 lose their first 10,
    // and end_ becomes 120.
    const int64_t from = std::max(at, end_);
    if (from - at >= int64_t(count)) return;
    const size_t skip = size_t(from - at);
    pieces_.push_back({from, std::vector<uint8_t>(frames + skip * frameBytes_, frames + count * frameBytes_)});
    end_ = from + int64_t(count - skip);
}

void PcmQueue::read(uint8_t* into, size_t count)
{
    while (count > 0) {
        if (pieces_.empty()) {
            std::memset(into, silence_, count * frameBytes_);
            readPos_ += int64_t(count);
            // Silence handed out counts as covered, so sound placed later for that stretch is cut
            // off.
            end_ = std::max(end_, readPos_);
            return;
        }
        Piece& front = pieces_.front();
        const int64_t frontAt = front.at + int64_t(frontOffset_ / frameBytes_);
        size_t n;
        // Silence stops where the piece begins, and the next pass copies from it.
        if (frontAt > readPos_) {
            n = size_t(std::min<int64_t>(frontAt - readPos_, int64_t(count)));
            std::memset(into, silence_, n * frameBytes_);
        } else {
            n = std::min(count, (front.bytes.size() - frontOffset_) / frameBytes_);
            std::memcpy(into, front.bytes.data() + frontOffset_, n * frameBytes_);
            frontOffset_ += n * frameBytes_;
            if (frontOffset_ == front.bytes.size()) {
                pieces_.pop_front();
                frontOffset_ = 0;
            }
        }
        into += n * frameBytes_;
        count -= n;
        readPos_ += int64_t(n);
    }
}

}  // namespace decoder
