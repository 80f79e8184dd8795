#pragma once

// Opening a video for the batch, with the messages a user gets when it
// cannot be, and the messages themselves.

#include "platform/decoder/video_source.h"
#include "platform/errors/errors.h"

#include <memory>
#include <string>

namespace batch {

// A video that cannot be converted; its message names the file.
class Failure : public avi2orv::Error {
public:
    using avi2orv::Error::Error;
};

// Throws Failure: not a regular file, cannot be opened, not a video the
// decoder reads. A codec that decodes on several threads (H.264) gets half of
// the jobs' cores: a run goes front to back, where a deeper pipeline costs
// nothing.
std::unique_ptr<decoder::VideoSource> OpenVideo(const std::string& path, int jobs);

// "avi2orv-batch: <line>" on standard error; a line that cannot be written is
// lost, nothing more.
void Say(const std::string& line);

}  // namespace batch
