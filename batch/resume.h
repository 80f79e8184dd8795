#pragma once

// What a run that resumes finds in place: a still that is whole is kept, one
// cut short by a killed writer (or by anyone else) is written again.

#include <cstdint>
#include <optional>
#include <string>

namespace batch {

struct FileFacts {
    uint64_t size = 0;
    int64_t mtime = 0;  // nanoseconds since 1970
};

// The size and time of the regular file at path (a link is not followed);
// nullopt when there is none.
std::optional<FileFacts> FactsOf(const std::string& path);

// The same for a whole still: a regular file that begins with a JPEG's start
// of image and ends with its end of image marker.
std::optional<FileFacts> WholeStill(const std::string& path);

}  // namespace batch
