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

// The entries of stream `stream`'s chunks, those that `isChunk` tells. Offsets
// count from the "movi" fourcc of the first movie list (`moviFourcc`) in most
// files and from the start of the file in some; the first entry of the stream
// tells which.
IndexRead ReadIdx1(BufferedReader& in, const Idx1Table& table, uint64_t moviFourcc, int stream,
                   ChunkCollector& chunks, riff::ChunkTest isChunk = riff::isVideoChunk);

// `superIndex`: the contents of the stream's indx chunk.
IndexRead ReadOpenDmlIndex(BufferedReader& in, const std::vector<uint8_t>& superIndex, ChunkCollector& chunks);

}  // namespace decoder
