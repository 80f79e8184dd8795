#pragma once

// An index entry is a claim about the chunk at its offset, checked against
// that chunk's own header: an entry whose chunk is the stream's picture chunk
// of the same size is the stream's frame, whatever the entry's id or flags
// say; one that leads elsewhere (into another chunk, past the end, to zeros)
// or disagrees on the size is damaged, and the movie data between its checked
// neighbours is walked for the chunk it lost. Only what is found there makes
// a damaged entry a picture again: its frame keeps its place in any case.

#include "platform/decoder/container/chunk_collector.h"
#include "platform/decoder/container/file_reader.h"

#include <cstdint>
#include <vector>

namespace decoder {

// What an entry's id and flags say its chunk is.
enum class Claim : uint8_t {
    Picture,        // a picture of the stream
    PaletteChange,  // a change of the stream's palette, taken as the index has it
    Other,          // another stream's chunk, or a list
};

// One entry of an index, as the index has it.
struct IndexEntry {
    uint64_t offset = 0;  // of the chunk's data, past its 8-byte header
    uint32_t size = 0;
    bool keyframe = false;
    Claim claim = Claim::Other;
};

// Hands the stream's chunks to `chunks` in the order of `entries`, each entry
// checked against the chunk it points at. A damaged entry becomes the chunk of
// the stream that the movie data holds where it should be (the one at its own
// offset, or the one left unlisted between its neighbours), else a lost frame;
// a damaged entry of size 0 stays what it says, a dropped frame. `moviBegin`:
// where the first movie list's chunks begin. False when `chunks` took no more.
// Costs one read per stretch of the file that holds the entries' headers, and
// walks the movie data only around damaged entries, never twice over.
bool AddCheckedEntries(const FileReader& file, const std::vector<IndexEntry>& entries, uint64_t moviBegin,
                       int stream, ChunkCollector& chunks);

}  // namespace decoder
