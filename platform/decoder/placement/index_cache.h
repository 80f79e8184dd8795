#pragma once

// Frame indexes kept on disk, so that a file opens at once the second time:
// under $XDG_CACHE_HOME/avi2orv/ (~/.cache/avi2orv/), one file an index, keyed
// by the video file's identity (device, inode, size, modification time, path).
// What is read back is data from outside: an entry whose version, identity,
// size or checksum disagrees, or whose packets do not make an index, is
// ignored and made anew, never trusted. Internal to the decoding core.

#include "platform/decoder/container/file_reader.h"
#include "platform/decoder/placement/frame_index.h"

#include <optional>
#include <string>

namespace decoder {

// The folder the indexes go to; empty when there is no home to put it in.
std::string IndexCacheFolder();

std::optional<FrameIndex> LoadIndex(const FileIdentity& file);
// Best effort: an index that cannot be kept is made again next time.
void SaveIndex(const FileIdentity& file, const FrameIndex& index);

}  // namespace decoder
