/*
 * Sorts a file by its first twelve bytes: a RIFF file of form AVI goes to the core's own reader,
 * everything else to the libavformat one. Each constructor fills one of the two pointers, and the
 * queries branch on avi_, so no separate kind field is needed. Stream facts come out in one shape
 * whichever reader gave them.
 */
#include "platform/decoder/media_file.h"

#include "platform/decoder/container/avi_file.h"
#include "platform/decoder/container/format_file.h"
#include "platform/decoder/decoder_error.h"
#include "platform/decoder/picture/decoded_order.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace decoder {
namespace {

bool looksLikeAvi(const FileReader& reader)
{
    // Bytes 4 to 7 hold the RIFF size, which differs from file to file and is not compared. When
    // twelve bytes cannot be read, the file counts as no AVI.
    char head[12] = {};
    return reader.readExact(0, head, sizeof head) && std::memcmp(head, "RIFF", 4) == 0 &&
           std::memcmp(head + 8, "AVI ", 4) == 0;
}

}  // namespace

std::shared_ptr<const MediaFile> MediaFile::open(const std::string& path)
{
    auto reader = std::make_shared<const FileReader>(path);
    if (looksLikeAvi(*reader)) return std::make_shared<const MediaFile>(std::make_shared<const AviFile>(path));
    return std::make_shared<const MediaFile>(std::make_shared<const FormatFile>(std::move(reader), DecodedOrder));
}

MediaFile::MediaFile(std::shared_ptr<const AviFile> avi) : avi_(std::move(avi)) {}
MediaFile::MediaFile(std::shared_ptr<const FormatFile> format) : format_(std::move(format)) {}

const FileIdentity& MediaFile::identity() const
{
    return avi_ ? avi_->reader().identity() : format_->reader()->identity();
}

VideoHeader MediaFile::videoHeader() const
{
    VideoHeader h;
    if (avi_) {
        const VideoTrack& v = *avi_->video();
        h.handler = v.handler;
        h.scale = v.scale;
        h.rate = v.rate;
        h.length = v.length;
        h.width = v.width();
        // An AVI height may be negative, for top-down rows. It is widened before abs because
        // INT32_MIN has no positive counterpart in 32 bits; that one ends as INT32_MAX.
        h.height = int32_t(std::min<int64_t>(std::abs(int64_t(v.height())), INT32_MAX));
        return h;
    }
    const FormatStream& v = format_->video();
    AVRational rate = v.averageRate;
    // A rate that is not positive becomes 25/1. Reduced, 50000/2000 also gives rate 25 and scale
    // 1.
    if (rate.num <= 0 || rate.den <= 0) rate = AVRational{25, 1};
    av_reduce(&rate.num, &rate.den, rate.num, rate.den, INT32_MAX);
    h.handler = v.parameters->codec_tag;
    h.scale = uint32_t(rate.den);
    h.rate = uint32_t(rate.num);
    h.length = uint32_t(format_->index().frameCount());
    // A transposed picture swaps its sides: a stored 1920x1080 is told as 1080x1920.
    const bool turned = format_->orientation().transpose;
    h.width = turned ? v.parameters->height : v.parameters->width;
    h.height = turned ? v.parameters->width : v.parameters->height;
    return h;
}

int MediaFile::audioSampleRate() const
{
    if (avi_) return avi_->audio() ? int(avi_->audio()->samplesPerSec()) : 0;
    return format_->audio() ? format_->audio()->parameters->sample_rate : 0;
}

bool MediaFile::hasVideo() const { return avi_ ? avi_->video().has_value() : true; }
bool MediaFile::hasAudio() const { return avi_ ? avi_->audio().has_value() : format_->audio().has_value(); }

}  // namespace decoder
