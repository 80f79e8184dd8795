/*
 * Chooses an implementation by container when a source is built, then passes each call on to it.
 * The source holds nothing but that implementation, so stream details, file and held pictures live
 * and die with it.
 */
#include "platform/decoder/video_source.h"

#include "platform/decoder/avi_video.h"
#include "platform/decoder/decoder_error.h"
#include "platform/decoder/format_video.h"

namespace decoder {

VideoSource::VideoSource(std::shared_ptr<const MediaFile> file, int decodingThreads)
{
    // Checked before the file is used or moved from, so a null pointer ends in the same error as a
    // file without video.
    if (!file || !file->hasVideo()) throw NoVideoError("no video stream");
    impl_ = file->avi() ? MakeAviVideo(std::move(file), decodingThreads) : MakeFormatVideo(std::move(file), decodingThreads);
}

// A null AVI stays null instead of being wrapped, and so meets the check in the constructor above.
VideoSource::VideoSource(std::shared_ptr<const AviFile> file, int decodingThreads)
    : VideoSource(file ? std::make_shared<const MediaFile>(std::move(file)) : nullptr, decodingThreads)
{
}

// Defined here because unique_ptr needs the complete Impl to delete it.
VideoSource::~VideoSource() = default;

const StreamInfo& VideoSource::info() const { return impl_->info; }
const std::shared_ptr<const MediaFile>& VideoSource::file() const { return impl_->file; }
bool VideoSource::framesIndependent() const { return impl_->framesIndependent(); }
int32_t VideoSource::framesHeld() const { return impl_->framesHeld(); }
bool VideoSource::keyframe(int32_t n) const { return impl_->keyframe(n); }
std::vector<int32_t> VideoSource::keyframes() const { return impl_->keyframes(); }
double VideoSource::presentationSeconds(int32_t n) const { return impl_->presentationSeconds(n); }
double VideoSource::timelineSeconds(int32_t n) const { return impl_->timelineSeconds(n); }
std::shared_ptr<const DibImage> VideoSource::frame(int32_t n) { return impl_->frame(n); }
std::shared_ptr<const DecodedFrame> VideoSource::decoded(int32_t n) { return impl_->decoded(n); }
size_t VideoSource::footprint() const { return impl_->footprint(); }
// Pictures held in the earlier colours are dropped; those already handed out keep theirs.
void VideoSource::setContainerColours(const ColourTags& tags) { impl_->setContainerColours(tags); }
uint64_t VideoSource::chunksDecoded() const { return impl_->chunksDecoded(); }

}  // namespace decoder
