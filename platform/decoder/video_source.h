#pragma once

#include "platform/decoder/container/avi_file.h"
#include "platform/decoder/media_file.h"
#include "platform/decoder/picture/colour_tags.h"
#include "platform/decoder/picture/dib.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace decoder {

// A frame wider or taller than this, or with more pixels than DCI 8K (the
// largest picture cameras write), is refused as undecodable: hostile headers
// must neither exhaust memory nor keep a decoder busy for seconds a frame.
constexpr int32_t kMaxFrameSide = 16384;
constexpr uint64_t kMaxFramePixels = 8192ull * 4320;
constexpr uint64_t kMaxFrameBytes = kMaxFramePixels * 3;

struct StreamInfo {
    int32_t frameCount = 0;  // an AVI's stream header length; the frames the index counts elsewhere
    int32_t width = 0;       // as stored (before any turn), as the stream format claims; frames carry their own size
    int32_t height = 0;
    uint32_t rate = 0, scale = 1;  // frames per second = rate / scale (the average where the rate varies)
    uint32_t fourcc = 0;     // an AVI's compression code, or the container's codec tag; 0 when none
    std::string codec;       // the decoder's name
    std::string container;   // "AVI", "MP4", "Matroska", "MPEG-TS", ...
    // How a player turns the stored picture (the display matrix), which the
    // pictures handed out already are: clockwise degrees, then a mirror.
    int rotation = 0;        // 0, 90, 180 or 270
    bool mirrored = false;   // left and right swapped after the turn
    uint32_t aspectNum = 0, aspectDen = 0;  // pixel aspect ratio as stored, 0 when unknown
    bool variableRate = false;
    // A recording that was cut off: the frames it holds against its header's claim.
    bool recovered = false;
    int64_t claimedLength = 0;
    double framesPerSecond() const { return scale && rate ? double(rate) / double(scale) : 25.0; }
};

// A decoded picture that is not yet in the bitmap layout, so that the
// conversion can run on another thread than the decoding.
class DecodedFrame {
public:
    struct Data;
    explicit DecodedFrame(std::unique_ptr<Data> data);
    ~DecodedFrame();
    DecodedFrame(const DecodedFrame&) = delete;
    DecodedFrame& operator=(const DecodedFrame&) = delete;

    int32_t width() const;
    int32_t height() const;
    // The picture as 24-bit BGR rows bottom-up, exactly as VideoSource::frame
    // gives it. Safe on any thread; false when it cannot be converted.
    bool toDib(DibImage& out) const;

    // The rows of toDib's picture, top to bottom, a band at a time: `take` gets
    // the band's top row, its number of rows and the distance from one row to
    // the one below, and must be done with them when it returns. Converted band
    // by band, the rows are still in the cache when they are used. False when
    // the picture cannot be converted, before any band in all but a failing
    // scaler's case; what `take` throws passes through.
    using RowBand = std::function<void(const uint8_t* top, int32_t rows, std::ptrdiff_t stride)>;
    bool toRows(const RowBand& take) const;

    // How the picture's colours are read, for people: each value, and whether
    // the picture or its container tagged it or it was guessed.
    std::string colours() const;

private:
    std::unique_ptr<Data> d_;
};

// Frame-exact access to the first video stream of a file. In an AVI, frame n
// is the n-th frame in display order as the AVI's index counts frames: a
// zero-length chunk repeats the picture before it (or, before the first
// picture, shows that one); a chunk that gives no picture leaves its own frame
// null and no other. In the other containers frame n is the n-th picture in
// presentation order that a decode from the start shows, after the edit list.
// A frame's pixels depend on the file and the frame number alone.
// Sequential requests cost one frame's decoding each; a random request costs
// at most a keyframe seek and decoding forward to the frame. Not thread-safe:
// one user at a time.
class VideoSource {
public:
    // Throws NoVideoError when the file has no video stream or no decoder for it.
    // More decoding threads help a caller that goes through a whole file; a
    // caller that jumps around is better served by one.
    explicit VideoSource(std::shared_ptr<const MediaFile> file, int decodingThreads = 1);
    explicit VideoSource(std::shared_ptr<const AviFile> file, int decodingThreads = 1);
    ~VideoSource();
    VideoSource(const VideoSource&) = delete;
    VideoSource& operator=(const VideoSource&) = delete;

    const StreamInfo& info() const;
    const std::shared_ptr<const MediaFile>& file() const;
    // Every frame decodes on its own (intra-only codecs, uncompressed video), so
    // several sources on one file may share out its frames.
    bool framesIndependent() const;
    // The frames the file holds pictures for: positions at or past it have none
    // (a header may claim more).
    int32_t framesHeld() const;
    // A decode may begin at frame n and give it and the frames after it with
    // nothing before it (a random-access point of the stream).
    bool keyframe(int32_t n) const;
    // Those frames, ascending.
    std::vector<int32_t> keyframes() const;
    // Where frame n lies on the presentation time line, in seconds from the
    // first frame's place.
    double presentationSeconds(int32_t n) const;
    // Where frame n lies on the file's own time line, which its sound shares.
    double timelineSeconds(int32_t n) const;

    // Frame n, or null when n lies outside 0..frameCount-1 or the frame cannot be
    // decoded. The picture stays valid for as long as the caller holds it.
    std::shared_ptr<const DibImage> frame(int32_t n);

    // Frame n as decoded, to be converted by the caller (on any thread); null as
    // for frame(). Cheaper than frame() for callers that convert elsewhere.
    std::shared_ptr<const DecodedFrame> decoded(int32_t n);

    // What the container says of the stream's colours, where the picture's
    // own bitstream does not say it. Frames from then on are converted so.
    void setContainerColours(const ColourTags& tags);

    // A rough figure of the memory the source holds, for bounding caches.
    size_t footprint() const;

    // Chunks handed to the decoder so far: what decoding has cost.
    uint64_t chunksDecoded() const;

    class Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace decoder
