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

// How an index is read: each entry checked against its chunk (the pictures',
// see index_check.h), or as the index has it (the sound's).
struct IndexReading {
    bool checked = false;
    uint32_t claimedFrames = 0;  // checked: the stream header's length, 0 where it says none
    // Checked: the OpenDML super index of the stream whose chunks lie between
    // this one's (the sound), so that the two together tile the movie data.
    const std::vector<uint8_t>* between = nullptr;
};

// The entries of stream `stream`'s chunks, those that `isChunk` tells (when
// checked, those whose chunks are the stream's pictures, whatever their ids
// and flags say). Offsets count from the "movi" fourcc of the first movie list
// (`moviFourcc`) in most files and from the start of the file in some; the
// first entry of the stream tells which.
IndexRead ReadIdx1(BufferedReader& in, const Idx1Table& table, uint64_t moviFourcc, int stream,
                   ChunkCollector& chunks, riff::ChunkTest isChunk, const IndexReading& reading);

// `superIndex`: the contents of the stream's indx chunk. `moviBegin`: where
// the first movie list's chunks begin.
IndexRead ReadOpenDmlIndex(BufferedReader& in, const std::vector<uint8_t>& superIndex, int stream,
                           uint64_t moviBegin, ChunkCollector& chunks, const IndexReading& reading);

}  // namespace decoder
