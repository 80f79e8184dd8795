/*
 * Tracks each decoder's first undecoded frame under one mutex; the smallest of them bounds the
 * frames decoded without a gap, which callers test or wait for.
 */
#include "batch/decode_order.h"

#include <algorithm>

namespace batch {
namespace {

// An interrupt is a flag set from a signal handler, which cannot notify.
constexpr auto kRecheck = std::chrono::milliseconds(20);

}  // namespace

DecodeOrder::DecodeOrder(size_t decoders) : next_(decoders)
{
    // With 3 decoders next_ starts as 0, 1, 2, so at first only index 0 is ready.
    for (size_t d = 0; d < decoders; ++d) next_[d] = d;
}

void DecodeOrder::decodedBefore(size_t decoder, size_t next)
{
    {
        std::lock_guard lock(mutex_);
        next_[decoder] = next;
    }
    changed_.notify_all();
}

void DecodeOrder::stopped() { changed_.notify_all(); }

size_t DecodeOrder::decodedUpTo() const { return *std::min_element(next_.begin(), next_.end()); }

bool DecodeOrder::ready(size_t index)
{
    std::lock_guard lock(mutex_);
    return decodedUpTo() >= index;
}

bool DecodeOrder::waitForFramesBefore(size_t index, const std::function<bool()>& giveUp)
{
    std::unique_lock lock(mutex_);
    while (decodedUpTo() < index) {
        // Runs with mutex_ held, so giveUp must not call back into this object.
        if (giveUp()) return false;
        changed_.wait_for(lock, kRecheck);
    }
    return true;
}

}  // namespace batch
