#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace decoder {

// Converted sound waiting to be read, each piece placed at its own sample
// position. What lies between pieces reads as silence; where a piece overlaps
// what was placed before it, or lies before the read position, the overlap is
// dropped and what came first stays. Positions count sample frames.
class PcmQueue {
public:
    PcmQueue(size_t bytesPerFrame, uint8_t silence);

    // Drops everything; the next read starts at `position`.
    void clear(int64_t position);
    void place(int64_t at, const uint8_t* frames, size_t count);

    int64_t readPosition() const { return readPos_; }
    // The position after the last piece, or the read position when nothing waits.
    int64_t end() const { return end_; }

    // Fills `count` frames at `into` from the read position, with silence beyond
    // end(), and moves the read position on by `count`.
    void read(uint8_t* into, size_t count);

private:
    struct Piece {
        int64_t at;
        std::vector<uint8_t> bytes;
    };

    size_t frameBytes_;
    uint8_t silence_;
    int64_t readPos_ = 0;
    int64_t end_ = 0;
    size_t frontOffset_ = 0;  // bytes of the first piece already read
    std::deque<Piece> pieces_;
};

}  // namespace decoder
