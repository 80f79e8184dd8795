#pragma once

// The two kinds of AVI index: idx1 at the end of the first RIFF, and the
// OpenDML super index in the stream header with its ix## tables in the movie
// data. Both are read through a buffer, entry by entry, and end early where
// the file does: an index never costs more than the file holds.

#include "platform/decoder/container/buffered_reader.h"
#include "platform/decoder/container/chunk_collector.h"
#include "platform/decoder/container/riff.h"

#include <cstdint>
#include <vector>

namespace decoder {

enum class IndexRead {
    None,   // no entry for the stream
    Whole,  // every entry, to the index's end
    Cut,    // ended early: cut off with the file, zeros where entries should be, or
            // more entries than the file could hold chunks
};

struct Idx1Table {
    uint64_t begin = 0, end = 0;  // the entries, as far as the file holds them
    bool cut = false;             // the chunk claims more than that
};

// How far an index is believed.
enum class Entries {
    Checked,  // each against the chunk header at its offset (see index_check.h): the pictures
    Taken,    // as the index has them: the sound
};

// The entries of stream `stream`'s chunks, those that `isChunk` tells (when
// checked, those whose chunks are the stream's pictures, whatever their ids
// and flags say). Offsets count from the "movi" fourcc of the first movie list
// (`moviFourcc`) in most files and from the start of the file in some; the
// first entry of the stream tells which.
IndexRead ReadIdx1(BufferedReader& in, const Idx1Table& table, uint64_t moviFourcc, int stream,
                   ChunkCollector& chunks, riff::ChunkTest isChunk = riff::isVideoChunk,
                   Entries entries = Entries::Checked);

// `superIndex`: the contents of the stream's indx chunk. `moviBegin`: where
// the first movie list's chunks begin.
IndexRead ReadOpenDmlIndex(BufferedReader& in, const std::vector<uint8_t>& superIndex, int stream,
                           uint64_t moviBegin, ChunkCollector& chunks, Entries entries = Entries::Checked);

}  // namespace decoder
