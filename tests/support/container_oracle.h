#pragma once

// What a reader must show of a container fixture, frame by frame: FFmpeg's
// decode of the file. Of a file cut off inside a packet, that decode shows the
// pictures of the whole packets and, where the demuxer hands out what is left
// of the cut one and the decoder takes it, a damaged picture of it. A reader
// keeps that picture's place, without a picture, so that the whole frames
// after it keep their numbers; one shown after every whole frame is no frame.

#include "tests/support/fixtures/containers.h"
#include "tests/support/oracle_frames.h"

namespace testing_support {

const OracleFrames& FixtureOracle(const fixtures::ContainerSpec& spec);

}  // namespace testing_support
