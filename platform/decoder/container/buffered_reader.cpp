/*
 * Serves small reads from one 64 KiB window of the file, refilled from the requested offset
 * whenever a request is not wholly inside it.
 */
#include "platform/decoder/container/buffered_reader.h"

#include <algorithm>

namespace decoder {

size_t BufferedReader::available(uint64_t offset) const
{
    return offset >= size() ? 0 : size_t(std::min<uint64_t>(size() - offset, kStretch));
}

const uint8_t* BufferedReader::at(uint64_t offset, size_t count)
{
    // Subtracting after the offset check keeps a huge offset from wrapping around.
    if (count > kStretch || offset > size() || size() - offset < count) return nullptr;
    if (offset < start_ || offset + count > start_ + filled_) {
        start_ = offset;
        filled_ = file_.read(offset, buffer_.data(), available(offset));
        if (filled_ < count) return nullptr;  // a read error
    }
    return buffer_.data() + (offset - start_);
}

}  // namespace decoder
