#pragma once

// What the fuzz targets share: the AVI library's face, driven the way the
// program drives it, on arbitrary bytes.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fuzz {

// Unless told otherwise, the library plans its threads for one core: every
// decoder then decodes on one thread, whatever machine runs the fuzzer, and an
// input costs the same everywhere. Decoders still go ahead of the caller where
// frames decode on their own, as they do on any machine. Before any input.
void PlanForOneCore();

// Opens the bytes as a file, finds the video stream, opens a frame decoder,
// asks for frames at the ends, in the middle and around, and releases
// everything. Nothing may crash, hang or run away with memory.
void DriveLibrary(const uint8_t* data, size_t size);

// The positions DriveLibrary asks for, in its order, of a stream that claims
// `length` frames: the ends, the middle and around them, outside it too.
std::vector<int32_t> Probes(int64_t length);

}  // namespace fuzz
