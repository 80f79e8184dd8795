/*
 * Keeps pictures in a map by frame number beside a list of those numbers in order of use. Each
 * entry holds its list position, so find() and put() reorder without searching. The map, the list
 * and the byte count must change together.
 */
#include "platform/decoder/picture/picture_cache.h"

#include <algorithm>

namespace decoder {

size_t PictureCache::bytesOf(int32_t width, int32_t height)
{
    // Sides below 1 count as 1, so capacityFor never divides by zero.
    return size_t(std::max(width, 1)) * size_t(std::max(height, 1)) * 3;
}

size_t PictureCache::capacityFor(int32_t width, int32_t height) const
{
    return std::max<size_t>(1, maxBytes_ / bytesOf(width, height));
}

namespace {

size_t sizeOf(const DecodedFrame& picture) { return PictureCache::bytesOf(picture.width(), picture.height()); }

}  // namespace

std::shared_ptr<const DecodedFrame> PictureCache::find(int32_t n)
{
    auto it = entries_.find(n);
    if (it == entries_.end()) return nullptr;
    // Splicing moves the node itself, so the iterator stored in the entry stays valid.
    uses_.splice(uses_.begin(), uses_, it->second.use);
    return it->second.picture;
}

void PictureCache::put(int32_t n, std::shared_ptr<const DecodedFrame> picture)
{
    if (!picture) return;
    auto it = entries_.find(n);
    if (it != entries_.end()) {
        bytes_ -= sizeOf(*it->second.picture);
        uses_.erase(it->second.use);
        entries_.erase(it);
    }
    bytes_ += sizeOf(*picture);
    uses_.push_front(n);
    entries_.emplace(n, Entry{std::move(picture), uses_.begin()});
    // The newest picture stays even when it alone exceeds the budget.
    while (bytes_ > maxBytes_ && entries_.size() > 1) {
        auto oldest = entries_.find(uses_.back());
        bytes_ -= sizeOf(*oldest->second.picture);
        entries_.erase(oldest);
        uses_.pop_back();
    }
}

void PictureCache::clear()
{
    entries_.clear();
    uses_.clear();
    bytes_ = 0;
}

}  // namespace decoder
