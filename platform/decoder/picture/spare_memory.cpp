/*
 * Keeps returned blocks in a list under one mutex and hands them out again by exact size, falling
 * back to av_malloc. The count of open decoders decides whether blocks are kept, and the last
 * close empties the list. Blocks are freed after the mutex is released.
 */
#include "platform/decoder/picture/spare_memory.h"

extern "C" {
#include <libavutil/mem.h>
}

#include <new>

namespace decoder {
namespace {

constexpr size_t kMostBytes = size_t(256) << 20;
constexpr size_t kMostBlocks = 96;

void freeAll(const std::vector<uint8_t*>& blocks)
{
    for (uint8_t* b : blocks) av_free(b);
}

}  // namespace

SpareMemory& SpareMemory::instance()
{
    alignas(SpareMemory) static unsigned char place[sizeof(SpareMemory)];
    static SpareMemory* spare = new (place) SpareMemory;
    return *spare;
}

void SpareMemory::opened()
{
    std::lock_guard lock(mutex_);
    ++decoders_;
}

void SpareMemory::closed()
{
    std::vector<Block> dropped;
    {
        std::lock_guard lock(mutex_);
        if (--decoders_ > 0) return;
        dropped.swap(blocks_);
        bytes_ = 0;
    }
    for (const Block& b : dropped) av_free(b.data);
}

uint8_t* SpareMemory::take(size_t size)
{
    {
        std::lock_guard lock(mutex_);
        for (auto it = blocks_.rbegin(); it != blocks_.rend(); ++it) {
            if (it->size != size) continue;
            uint8_t* data = it->data;
            bytes_ -= size;
            // base() points one element past the reverse iterator's own, so stepping on once first
            // erases this very block.
            blocks_.erase(std::next(it).base());
            return data;
        }
    }
    return static_cast<uint8_t*>(av_malloc(size));
}

void SpareMemory::give(uint8_t* data, size_t size)
{
    std::vector<uint8_t*> dropped{data};
    {
        std::lock_guard lock(mutex_);
        if (decoders_ > 0) {
            dropped.clear();
            blocks_.push_back({data, size});
            bytes_ += size;
            size_t oldest = 0;
            // bytes_ is the sum of the listed sizes, so this stops at the latest when the list
            // runs out: a lone 300 MiB block is over the limit and is dropped itself.
            while (bytes_ > kMostBytes || blocks_.size() - oldest > kMostBlocks) {
                dropped.push_back(blocks_[oldest].data);
                bytes_ -= blocks_[oldest++].size;
            }
            blocks_.erase(blocks_.begin(), blocks_.begin() + long(oldest));
        }
    }
    freeAll(dropped);
}

}  // namespace decoder
