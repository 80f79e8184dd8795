#pragma once

// The record of a run's stills: a CSV file with a header line and a row for
// each still, in the run's order. Written whole or not at all (a temporary
// file renamed over it), so the shards' manifests can be joined, and read back
// by a run that resumes.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace batch {

struct ManifestRow {
    std::string still;   // the file's name in the frames folder
    std::string source;  // the video, as the command line gave it
    int32_t frame = 0;   // the track position
    double seconds = 0;  // where the frame lies on the time line
    bool keyframe = false;
    std::string pixels;  // see batch/pixel_hash.h
    uint64_t size = 0;   // of the file
    int64_t mtime = 0;   // the file's time of change, in nanoseconds since 1970
    bool operator==(const ManifestRow&) const = default;
};

extern const char* const kManifestHeader;

std::string ManifestLine(const ManifestRow& row);  // with its line break
// A line as ManifestLine writes it, without its break; nullopt for any other.
std::optional<ManifestRow> ParseManifestLine(const std::string& line);

// Throws avi2orv::OsError ("Cannot write the manifest <path> (<reason>)").
void WriteManifest(const std::string& path, const std::vector<ManifestRow>& rows);

// The rows of the manifest at path, in its order; nullopt when there is no
// file there. Lines that are not rows are passed over.
std::optional<std::vector<ManifestRow>> ReadManifest(const std::string& path);

}  // namespace batch
