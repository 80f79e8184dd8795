#pragma once

// The faces of the decoding core that the tests read frames through, as
// sources for the checks of frame_check.h.

#include "platform/decoder/video_source.h"
#include "tests/support/frame_check.h"

#include <memory>
#include <string>

namespace testing_support {

// The one place the tests open a file as the core's video source; throws the
// core's errors when it cannot.
std::unique_ptr<decoder::VideoSource> OpenVideoSource(const std::string& path);

// The core's video source of the file, through OpenVideoSource.
std::unique_ptr<FrameSource> CoreFrames(const std::string& path);

// The file through the C entry points of the AVI library, initialised for
// this source alone: AVIFileOpenA, the first video stream, AVIStreamInfo's
// length, AVIStreamGetFrame. Throws, with the library's result, when the file
// does not open.
std::unique_ptr<FrameSource> LibraryFrames(const std::string& path);

inline SourceOpener CoreOpener(const std::string& path) { return [path] { return CoreFrames(path); }; }
inline SourceOpener LibraryOpener(const std::string& path) { return [path] { return LibraryFrames(path); }; }

}  // namespace testing_support
