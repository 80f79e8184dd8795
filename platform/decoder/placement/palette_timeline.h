#pragma once

#include "platform/decoder/container/avi_file.h"
#include "platform/decoder/container/file_reader.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace decoder {

// 256 entries 0x00RRGGBB; those a table lacks are black.
using Palette = std::array<uint32_t, 256>;

// The palette in force at each frame of a paletted stream: the stream's own
// colour table with every change that comes before the frame applied in
// order. Frames before which the same number of changes come show the same
// palette, so that number names a frame's palette.
//
// A file may hold millions of changes: only where they are is kept, and they
// are read when a palette is asked for. The palette after every stride-th
// change is kept on the way, a bounded number of them, so that once the
// changes before a frame have been read, its palette costs at most a stride
// of small reads. A change cut short or claiming entries past the 256th
// changes nothing. Not thread-safe.
class PaletteTimeline {
public:
    PaletteTimeline(const FileReader& file, const VideoTrack& track);

    // How many changes come before frame `position`.
    size_t changesBefore(int32_t position) const;
    bool changes() const { return !changes_.empty(); }

    // The palette after the first `changes` changes (all of them, when there
    // are fewer); valid until the next call.
    const Palette& after(size_t changes);

    size_t footprint() const { return checkpoints_.size() * sizeof(Palette); }

    // Bounds the palettes kept on the way to about 256 KiB.
    static constexpr size_t kMostKept = 256;

private:
    void advance();

    const FileReader& file_;
    const std::vector<PaletteChangeRef>& changes_;
    size_t stride_ = 1;
    std::vector<Palette> checkpoints_;  // [k]: the palette after k * stride_ changes
    Palette current_{};
    size_t applied_ = 0;  // the changes current_ holds
};

}  // namespace decoder
