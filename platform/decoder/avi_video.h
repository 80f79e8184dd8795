#pragma once

// Frames of an AVI file: the index's chunks placed in display order, decoded
// with FFmpeg or read as uncompressed bitmaps, in the palette in force at each
// frame. Internal to the decoding core.

#include "platform/decoder/video_source_impl.h"

#include <memory>

namespace decoder {

class AviFile;

std::unique_ptr<VideoSource::Impl> MakeAviVideo(std::shared_ptr<const MediaFile> file, int decodingThreads);

}  // namespace decoder
