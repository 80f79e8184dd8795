#pragma once

#include "platform/decoder/container/buffered_reader.h"
#include "platform/decoder/container/chunk_collector.h"
#include "platform/decoder/container/riff.h"

#include <cstdint>

namespace decoder {

// How far past a damaged chunk header the scan looks for the next chunk.
constexpr uint64_t kResyncWindow = 16ull << 20;

// Walks the chunks of movie data from `from` to the end of the file and hands
// each chunk of stream `stream` that `isChunk` tells to `chunks`. The sizes of the lists
// around the chunks are not read at all: a recorder that was cut off never
// wrote them. The walk ends where the recorded data ends: at a stretch of
// zeros (what a recorder that reserves space leaves), at a chunk cut short by
// the end of the file, or at damage after which no chunk header turns up
// within kResyncWindow. Costs a read per stretch of the file that holds chunk
// headers, never one per claimed byte.
void ScanMovieData(BufferedReader& in, uint64_t from, int stream, ChunkCollector& chunks,
                   riff::ChunkTest isChunk = riff::isVideoChunk);

}  // namespace decoder
