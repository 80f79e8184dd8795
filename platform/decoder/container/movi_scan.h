#pragma once

#include "platform/decoder/container/buffered_reader.h"
#include "platform/decoder/container/chunk_collector.h"
#include "platform/decoder/container/riff.h"

#include <cstdint>
#include <vector>

namespace decoder {

// How far past a damaged chunk header the scan looks for the next chunk.
constexpr uint64_t kResyncWindow = 16ull << 20;

// Walks the chunks of movie data from `from` to the end of the file and hands
// each chunk of stream `stream` that `isChunk` tells to `chunks`. The sizes of the lists
// around the chunks are not read at all: a recorder that was cut off never
// wrote them. A chunk whose size leads to no chunk header, where one is found
// further on, has a damaged size: it keeps its place as a frame that cannot be
// decoded, and the walk goes on from the header found. The walk ends where the
// recorded data ends: at a stretch of zeros (what a recorder that reserves
// space leaves), at a chunk cut short by the end of the file, or at damage
// after which no chunk header turns up within kResyncWindow. Costs a read per
// stretch of the file that holds chunk headers, never one per claimed byte.
void ScanMovieData(BufferedReader& in, uint64_t from, int stream, ChunkCollector& chunks,
                   riff::ChunkTest isChunk = riff::isVideoChunk);

// A chunk of the stream that FindChunks met.
struct FoundChunk {
    uint64_t offset = 0;       // of its data, past its header
    uint32_t size = 0;         // as its header has it
    bool sizeDamaged = false;  // that size leads to no chunk header
    uint64_t end = 0;          // where the next chunk header was found
};

// The chunks of stream `stream` whose headers lie between `from` (a chunk
// header) and `to`, in file order. Zeros and garbage between them are damage
// that the walk passes over to the next chunk header it can find.
std::vector<FoundChunk> FindChunks(BufferedReader& in, uint64_t from, uint64_t to, int stream,
                                   riff::ChunkTest isChunk = riff::isVideoChunk);

}  // namespace decoder
