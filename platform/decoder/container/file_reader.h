#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace decoder {

// What makes a file the same file for the decoder's warm state: a file that was
// rewritten in place is a different file.
struct FileIdentity {
    std::string path;
    uint64_t device = 0, inode = 0, size = 0;
    int64_t mtimeNs = 0;
    bool operator==(const FileIdentity&) const = default;
};

// Reads a file by offset. The file stays open for the reader's lifetime.
class FileReader {
public:
    explicit FileReader(const std::string& path);  // throws OpenError
    ~FileReader();
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    uint64_t size() const { return identity_.size; }
    const FileIdentity& identity() const { return identity_; }

    // Reads up to `count` bytes at `offset`; returns how many were read (fewer at
    // the end of the file or on a read error).
    size_t read(uint64_t offset, void* into, size_t count) const;
    bool readExact(uint64_t offset, void* into, size_t count) const { return read(offset, into, count) == count; }

private:
    int fd_ = -1;
    FileIdentity identity_;
};

// The identity of a path as it is now; false when it cannot be examined or is
// not a regular file.
bool identify(const std::string& path, FileIdentity& out);

}  // namespace decoder
