#pragma once

namespace decoder {

// The program prints nothing the user did not ask for; FFmpeg's libraries
// would (swscale warns about every full-range MJPEG picture, decoders about
// damaged data). Every face of the decoding core calls this before its first
// use of FFmpeg.
void silenceFfmpegLog();

}  // namespace decoder
