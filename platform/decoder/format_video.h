#pragma once

// Frames of a file in a container other than AVI, by the frame index, each
// one checked before it is handed out. Internal to the decoding core.
//
// A decode begins at a random-access point and every packet sent to the
// decoder carries its own rank as its timestamp, so each picture that comes
// out says which packet it is: a seek cannot land on the wrong picture
// unnoticed. What comes out is also checked against the index: the frames
// from the first one the decode gives right must come out one after the
// other, and a frame whose picture a decode from the start has given before
// must hash the same. A frame whose check fails is decoded again from an
// earlier random-access point, and in the end from the start of the stream,
// which is the reference: slow, never wrong.

#include "platform/decoder/video_source_impl.h"

#include <memory>

namespace decoder {

std::unique_ptr<VideoSource::Impl> MakeFormatVideo(std::shared_ptr<const MediaFile> file, int decodingThreads);

}  // namespace decoder
