#pragma once

#include "platform/decoder/container/file_reader.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace decoder {

// Reads a file through one buffer, for walks over many small pieces (chunk
// headers, index entries): one read of the file serves all the pieces that lie
// in the same stretch, and a jump costs one read of a stretch. Not thread-safe.
class BufferedReader {
public:
    static constexpr size_t kStretch = 64 * 1024;

    explicit BufferedReader(const FileReader& file) : file_(file), buffer_(kStretch) {}

    uint64_t size() const { return file_.size(); }
    const FileReader& file() const { return file_; }

    // The `count` bytes at `offset` (at most kStretch), valid until the next
    // call; null when the file does not hold them all.
    const uint8_t* at(uint64_t offset, size_t count);

    // How many bytes from `offset` on can be had in one piece, up to kStretch.
    size_t available(uint64_t offset) const;

private:
    const FileReader& file_;
    std::vector<uint8_t> buffer_;
    uint64_t start_ = 0;
    size_t filled_ = 0;
};

}  // namespace decoder
