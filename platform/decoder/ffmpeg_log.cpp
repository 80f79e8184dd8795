/*
 * Sets libavutil's log level, which is global to the whole process.
 */
#include "platform/decoder/ffmpeg_log.h"

extern "C" {
#include <libavutil/log.h>
}

namespace decoder {

void silenceFfmpegLog() { av_log_set_level(AV_LOG_QUIET); }

}  // namespace decoder
