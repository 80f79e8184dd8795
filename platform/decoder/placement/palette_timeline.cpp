/*
 * Rebuilds a palette by replaying changes read from the file over the stream's colour table.
 * changesBefore turns a frame position into a number of changes; after takes that number and
 * advances from the current palette or a checkpoint, leaving new checkpoints as it goes.
 */
#include "platform/decoder/placement/palette_timeline.h"

#include <algorithm>

namespace decoder {
namespace {

// AVIPALCHANGE: bFirstEntry, bNumEntries (0 means 256), wFlags, then
// bNumEntries PALETTEENTRY of red, green, blue and flags.
constexpr size_t kChangeHeader = 4;
constexpr size_t kLargestChange = kChangeHeader + 4 * 256;
constexpr size_t kLeastStride = 16;

void apply(const FileReader& file, const PaletteChangeRef& change, Palette& palette)
{
    uint8_t data[kLargestChange];
    const size_t held = std::min<size_t>(change.size, sizeof data);
    if (held < kChangeHeader || !file.readExact(change.offset, data, held)) return;
    const size_t first = data[0], count = data[1] ? data[1] : 256;
    // Checked before anything is written, so a change applies whole or not at all: first 250 with
    // count 10 makes 260 and is dropped.
    if (first + count > palette.size() || kChangeHeader + 4 * count > held) return;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* e = data + kChangeHeader + 4 * i;
        palette[first + i] = uint32_t(e[0]) << 16 | uint32_t(e[1]) << 8 | e[2];
    }
}

}  // namespace

PaletteTimeline::PaletteTimeline(const FileReader& file, const VideoTrack& track)
    : file_(file), changes_(track.paletteChanges)
{
    // Rounded up to bound the checkpoints: 10000 changes give 10000 / 256 + 1 = 40, so 250 besides
    // the initial one.
    stride_ = std::max(kLeastStride, changes_.size() / kMostKept + 1);
    const std::vector<uint32_t> table = track.colourTable();
    std::copy_n(table.begin(), std::min(table.size(), current_.size()), current_.begin());
    checkpoints_.push_back(current_);
}

size_t PaletteTimeline::changesBefore(int32_t position) const
{
    if (position < 0) return 0;
    // Needs changes sorted by position; one at the frame's own position counts as before it.
    auto after = std::upper_bound(changes_.begin(), changes_.end(), uint32_t(position),
                                  [](uint32_t p, const PaletteChangeRef& c) { return p < c.position; });
    return size_t(after - changes_.begin());
}

const Palette& PaletteTimeline::after(size_t changes)
{
    changes = std::min(changes, changes_.size());
    const size_t kept = std::min(changes / stride_, checkpoints_.size() - 1);
    // Restarts from a checkpoint only to go back or to skip ahead; otherwise current_ is nearer.
    if (changes < applied_ || kept * stride_ > applied_) {
        current_ = checkpoints_[kept];
        applied_ = kept * stride_;
    }
    while (applied_ < changes) advance();
    return current_;
}

void PaletteTimeline::advance()
{
    apply(file_, changes_[applied_++], current_);
    // Replayed changes reach multiples of the stride again; the second test keeps them from adding
    // a checkpoint twice.
    if (applied_ % stride_ == 0 && applied_ / stride_ == checkpoints_.size()) checkpoints_.push_back(current_);
}

}  // namespace decoder
