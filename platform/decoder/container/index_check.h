#pragma once

// An index entry is a claim about the chunk at its offset. An entry whose
// chunk is the stream's picture chunk of the same size is the stream's frame,
// whatever the entry's id or flags say; one that leads elsewhere (into another
// chunk, past the end, to zeros) or disagrees on the size is damaged, and the
// movie data between its sound neighbours is walked for the chunk it lost.
// Only what is found there makes a damaged entry a picture again: its frame
// keeps its place in any case.
//
// Reading every entry's chunk header would cost a read per frame when a file
// opens. The index vouches for most of them itself: entries in file order
// tile the movie data, each chunk's header where the one before it ends, and
// damage to an entry's offset or size breaks that chain at the entry. So a
// header is read only where the chain breaks, where an entry's id or flags
// look wrong, and after an entry that could not be vouched for; and every
// header where the frames found disagree in number with the stream's header
// (an entry under another stream's id).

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
    bool list = false;      // a list whose chunks are listed after it
    bool doubtful = false;  // its id or flags contradict each other or the stream
};

// What the check of one stream's index goes by.
struct StreamIndex {
    int stream = 0;               // the NN of its chunk ids
    uint64_t moviBegin = 0;       // where the first movie list's chunks begin
    uint32_t claimedFrames = 0;   // the stream header's length; 0 where it says none
};

// Hands the stream's chunks to `chunks` in the order of `entries` (the index's
// entries of every stream, in file order), each checked against the chunk it
// points at as said above. A damaged entry becomes the chunk of the stream
// that the movie data holds where it should be (the one at its own offset, or
// the one left unlisted between its neighbours), else a lost frame; a damaged
// entry of size 0 stays what it says, a dropped frame. False when `chunks`
// took no more. The movie data is walked only around damaged entries, never
// more than twice over.
bool AddCheckedEntries(const FileReader& file, const std::vector<IndexEntry>& entries, const StreamIndex& index,
                       ChunkCollector& chunks);

}  // namespace decoder
