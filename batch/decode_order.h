#pragma once

// Several decoders share out a run's frames, decoder d taking frames d, d + n,
// d + 2n and so on. A frame goes on to be written only once every frame before
// it has been decoded, so that a frame that cannot be decoded stops the run
// before any frame after it is written: the files stay those of the window's
// run, the frames before the damaged one.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

namespace batch {

class DecodeOrder {
public:
    explicit DecodeOrder(size_t decoders);

    // Decoder `decoder` has decoded every one of its frames before `next`.
    void decodedBefore(size_t decoder, size_t next);
    // The decoder stops; frames it has not decoded are not waited for by a
    // caller whose giveUp says so.
    void stopped();

    // Every frame before `index` has been decoded.
    bool ready(size_t index);
    // Waits until every frame before `index` has been decoded; false when
    // giveUp() turned true first (it is asked again every few milliseconds).
    bool waitForFramesBefore(size_t index, const std::function<bool()>& giveUp);

private:
    size_t decodedUpTo() const;  // with mutex_ held

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<size_t> next_;  // per decoder, its first frame not decoded yet
};

}  // namespace batch
