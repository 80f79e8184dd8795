/*
 * Reads from the headers inside the chunks what kind of picture each holds and, where the stream
 * gives one, a value to sort it by for display. makeOrderReader picks a reader by codec; its
 * caller then runs a pass, startPass and one next for each chunk in turn, or asks kindOf about a
 * single rank. A pass carries counts and parser state from chunk to chunk, so their order matters.
 * The methods of a reader defined here share one chunk buffer, so calls on it must not overlap.
 */
#include "platform/decoder/placement/stream_order.h"

#include "platform/decoder/ffmpeg_util.h"
#include "platform/decoder/placement/mpeg4_order.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <algorithm>

namespace decoder {
namespace {

// NAL unit types (H.264 7.4.1, H.265 7.4.2).
constexpr int kH264SliceFirst = 1, kH264Idr = 5;
// CRA pictures, type 21, lie just past the IDR range: they are slices, but do not restart the
// count.
constexpr int kHevcVclLast = 31, kHevcBlaFirst = 16, kHevcIdrLast = 20;
// MPEG-1/2 start codes and picture types (ISO/IEC 13818-2, 6.2).
constexpr uint8_t kMpegPicture = 0x00, kMpegGroup = 0xb8;
// Type 2, a P picture, needs no name, since whatever is not I, D or B counts as Forward.
constexpr int kMpegI = 1, kMpegB = 3, kMpegD = 4;
// The temporal reference has 10 bits, 0 to 1023, so groups multiplied by this cannot overlap:
// group 2, reference 5 gives 2053.
constexpr int64_t kTemporalReferences = 1024;
// Order values are (IDRs so far) * 2^32 + picture order count: no pass has
// nearly this many IDRs, and the values stay far from overflowing.
constexpr int64_t kMostEpochs = int64_t(1) << 28;
constexpr uint8_t kMpeg4Vop = 0xb6;

struct ParserFree {
    void operator()(AVCodecParserContext* p) const { av_parser_close(p); }
};
using ParserPtr = std::unique_ptr<AVCodecParserContext, ParserFree>;

// Reads a chunk with the zero padding that FFmpeg's bitstream readers expect.
void readPadded(const ChunkData& read, int32_t rank, std::vector<uint8_t>& data, size_t& size)
{
    // The size is taken before the padding goes on. Afterwards data.size() is too large, so
    // callers must bound their reads by `size`; an empty read leaves 0 there.
    read(rank, data);
    size = data.size();
    data.resize(size + AV_INPUT_BUFFER_PADDING_SIZE, 0);
}

// One of FFmpeg's parsers, fed whole chunks.
class ChunkParser {
public:
    ChunkParser(AVCodecID id, const std::vector<uint8_t>& extradata) : id_(id)
    {
        context_.reset(avcodec_alloc_context3(nullptr));
        if (!context_ || extradata.empty()) return;
        // The context owns its extradata and releases it with FFmpeg's own functions, so the block
        // has to come from FFmpeg's allocator.
        context_->extradata = static_cast<uint8_t*>(av_mallocz(extradata.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!context_->extradata) return;
        std::copy(extradata.begin(), extradata.end(), context_->extradata);
        context_->extradata_size = int(extradata.size());
    }
    // Drops what the parser learned from earlier chunks; the context stays, and with it the
    // extradata.
    void reset()
    {
        parser_.reset(av_parser_init(id_));
        // Each chunk is a whole picture. Without this flag the parser would hold data back while
        // it looks for the start of the next one, and its fields would lag behind the chunk just
        // given.
        if (parser_) parser_->flags |= PARSER_FLAG_COMPLETE_FRAMES;
    }
    // The parser's state after the chunk, or null when there is no parser.
    const AVCodecParserContext* parse(const std::vector<uint8_t>& data, size_t size)
    {
        // A parser that nobody has reset, such as alone_, is made at its first chunk.
        if (!parser_) reset();
        if (!parser_ || !context_) return nullptr;
        // Cleared so that a chunk whose headers cannot be read does not pass for the kind of the
        // one before; -1 means unknown.
        parser_->pict_type = AV_PICTURE_TYPE_NONE;
        parser_->key_frame = -1;
        uint8_t* out = nullptr;
        int outSize = 0;
        // The output pointer and size go unused: only the fields the parser sets on the way are
        // wanted.
        av_parser_parse2(parser_.get(), context_.get(), &out, &outSize, data.data(), int(size), AV_NOPTS_VALUE,
                         AV_NOPTS_VALUE, 0);
        return parser_.get();
    }

private:
    AVCodecID id_;
    CodecContextPtr context_;
    ParserPtr parser_;
};

// A keyframe (IDR, IRAP, a recovery point) or an I-picture: where the index
// marks one of these a decode may start (capture encoders write I-pictures
// without recovery points as their keyframes).
PictureKind kindOfParsed(const AVCodecParserContext* p)
{
    if (p->key_frame == 1 || p->pict_type == AV_PICTURE_TYPE_I) return PictureKind::Intra;
    // A type the parser left unknown comes out as Forward.
    return p->pict_type == AV_PICTURE_TYPE_B ? PictureKind::Bidirectional : PictureKind::Forward;
}

// H.264 and HEVC: pictures are shown by picture order count, which FFmpeg's
// parser works out; it starts again at an IDR picture.
class PictureOrderCounts : public OrderReader {
public:
    PictureOrderCounts(AVCodecID id, std::vector<uint8_t> extradata, ChunkData read)
        : id_(id), read_(std::move(read)), pass_(id, extradata), alone_(id, extradata), lengthSize_(nalLengthSize(id, extradata))
    {
    }
    DisplayOrder displayOrder() const override { return DisplayOrder::ByOrderValue; }

    void startPass(int32_t rank) override
    {
        pass_.reset();
        epoch_ = 0;
        next_ = rank;
        // Slice headers cannot be read without these. A pass from rank 0 meets them in its first
        // next, so only later starts need the extra read, which moves neither next_ nor epoch_.
        if (rank > 0) parseFirstChunk(pass_);  // the parameter sets
    }
    PictureFacts next() override
    {
        readPadded(read_, next_++, data_, size_);
        PictureFacts f;
        Nal nal = firstSlice();
        // A chunk without a slice gives default facts and leaves the parser and the epoch alone,
        // though next_ has moved on.
        if (!nal.found) return f;
        // Counted before the order is worked out, so that the IDR picture itself belongs to the
        // new epoch.
        if (nal.resetsOrder && epoch_ < kMostEpochs) ++epoch_;
        const AVCodecParserContext* p = pass_.parse(data_, size_);
        if (!p) return f;
        f.kind = kindOfParsed(p);
        // The count is a signed 32-bit number, so epochs stay apart even when it is negative: -2
        // in epoch 2 gives 8589934590, above the 6442450943 that epoch 1 can reach at most.
        f.order = (epoch_ << 32) + p->output_picture_number;
        return f;
    }
    PictureKind kindOf(int32_t rank) override
    {
        // Done once, and before the chunk asked for is read, because it overwrites data_ and
        // size_. Using alone_ here keeps a running pass undisturbed.
        if (!alonePrimed_) parseFirstChunk(alone_);
        alonePrimed_ = true;
        readPadded(read_, rank, data_, size_);
        if (!firstSlice().found) return PictureKind::Missing;
        const AVCodecParserContext* p = alone_.parse(data_, size_);
        return p ? kindOfParsed(p) : PictureKind::Missing;
    }

private:
    struct Nal {
        bool found = false;
        bool resetsOrder = false;
    };

    static int nalLengthSize(AVCodecID id, const std::vector<uint8_t>& extra)
    {
        // avcC and hvcC records begin with version 1; Annex B data with a start code.
        if (extra.empty() || extra[0] != 1) return 0;
        // The low two bits hold the length size less one: 0xff gives 3 + 1 = 4 bytes. The size
        // checks ask for the whole fixed part of the record.
        if (id == AV_CODEC_ID_H264 && extra.size() >= 7) return (extra[4] & 3) + 1;
        if (id == AV_CODEC_ID_HEVC && extra.size() >= 23) return (extra[21] & 3) + 1;
        return 0;
    }

    void parseFirstChunk(ChunkParser& parser)
    {
        readPadded(read_, 0, data_, size_);
        parser.parse(data_, size_);
    }

    // Takes the first byte of a NAL unit. In H.264, 0x65 & 0x1f is 5, an IDR slice; in HEVC, 0x26
    // >> 1 is 19, an IDR picture too. Any codec but H.264 is read as HEVC, and makeOrderReader
    // builds this class for those two alone.
    Nal classify(uint8_t header) const
    {
        Nal n;
        if (id_ == AV_CODEC_ID_H264) {
            int type = header & 0x1f;
            n.found = type >= kH264SliceFirst && type <= kH264Idr;
            n.resetsOrder = type == kH264Idr;
        } else {
            int type = (header >> 1) & 0x3f;
            n.found = type <= kHevcVclLast;
            n.resetsOrder = type >= kHevcBlaFirst && type <= kHevcIdrLast;
        }
        return n;
    }

    // The first slice of the chunk: whether there is one, and whether it
    // starts the counting afresh.
    Nal firstSlice() const
    {
        const uint8_t* d = data_.data();
        if (lengthSize_ > 0) {
            // Bounded by size_, not by the padded buffer, and strict, so that at least one byte
            // follows the prefix for classify to read.
            for (size_t i = 0; i + size_t(lengthSize_) < size_;) {
                size_t length = 0;
                // The prefix is big-endian: 00 00 01 2c gives 300.
                for (int k = 0; k < lengthSize_; ++k) length = length << 8 | d[i + size_t(k)];
                i += size_t(lengthSize_);
                if (length == 0 || i >= size_) break;
                if (Nal n = classify(d[i]); n.found) return n;
                // A length that reaches past the chunk ends the loop through its condition.
                i += length;
            }
            return {};
        }
        // NAL units escape any 00 00 01 in their payload, so a match is a real start code; the
        // byte after it must exist to be classified.
        for (size_t i = findStartCode(d, size_, 0); i != kNoStartCode && i + 3 < size_; i = findStartCode(d, size_, i + 3))
            if (Nal n = classify(d[i + 3]); n.found) return n;
        return {};
    }

    AVCodecID id_;
    ChunkData read_;
    // pass_ follows the chunks of a pass in order; alone_ answers kindOf for ranks in any order.
    ChunkParser pass_, alone_;
    bool alonePrimed_ = false;
    // 1 to 4, or 0 when the units are set apart by start codes.
    int lengthSize_;
    int64_t epoch_ = 0;
    int32_t next_ = 0;
    std::vector<uint8_t> data_;
    // The bytes of data_ that belong to the chunk, without the padding.
    size_t size_ = 0;
};

// MPEG-1 and MPEG-2: picture types from the picture header, and its temporal
// reference, counted within a group of pictures, to place damaged chunks.
class MpegVideoOrder : public OrderReader {
public:
    explicit MpegVideoOrder(ChunkData read) : read_(std::move(read)) {}
    DisplayOrder displayOrder() const override { return DisplayOrder::ByAnchors; }
    void startPass(int32_t rank) override
    {
        next_ = rank;
        groups_ = 0;
    }
    PictureFacts next() override { return facts(next_++, &groups_); }
    // With no group counter the pass's count stays as it is, and no order value is made.
    PictureKind kindOf(int32_t rank) override { return facts(rank, nullptr).kind; }

private:
    PictureFacts facts(int32_t rank, int64_t* groups)
    {
        read_(rank, data_);
        const uint8_t* d = data_.data();
        const size_t n = data_.size();
        PictureFacts f;
        // Two bytes after the start code are read below, hence i + 5.
        for (size_t i = findStartCode(d, n, 0); i != kNoStartCode && i + 5 < n; i = findStartCode(d, n, i + 3)) {
            // A group header comes before the group's first picture, so that picture is already
            // numbered in the new group.
            if (d[i + 3] == kMpegGroup && groups) ++*groups;
            if (d[i + 3] != kMpegPicture) continue;
            int temporalReference = d[i + 4] << 2 | d[i + 5] >> 6;
            int type = (d[i + 5] >> 3) & 7;
            f.kind = type == kMpegI || type == kMpegD ? PictureKind::Intra
                     : type == kMpegB                 ? PictureKind::Bidirectional
                                                      : PictureKind::Forward;
            if (groups) f.order = *groups * kTemporalReferences + temporalReference;
            // The first picture header decides; a second field in the same chunk is not looked at.
            break;
        }
        return f;
    }

    ChunkData read_;
    int32_t next_ = 0;
    int64_t groups_ = 0;
    std::vector<uint8_t> data_;
};

// Any other reordering codec with a parser in FFmpeg: picture types only.
class ParsedTypes : public OrderReader {
public:
    ParsedTypes(AVCodecID id, std::vector<uint8_t> extradata, ChunkData read)
        : read_(std::move(read)), parser_(id, extradata)
    {
    }
    DisplayOrder displayOrder() const override { return DisplayOrder::ByAnchors; }
    // Only the position moves; the parser keeps what it has read so far.
    void startPass(int32_t rank) override { next_ = rank; }
    PictureFacts next() override { return {kindOf(next_++), std::nullopt}; }
    PictureKind kindOf(int32_t rank) override
    {
        readPadded(read_, rank, data_, size_);
        if (size_ == 0) return PictureKind::Missing;
        const AVCodecParserContext* p = parser_.parse(data_, size_);
        // Without a parser's answer a chunk that has data still counts as a picture, unlike an
        // empty one.
        return p ? kindOfParsed(p) : PictureKind::Forward;
    }

private:
    ChunkData read_;
    ChunkParser parser_;
    int32_t next_ = 0;
    std::vector<uint8_t> data_;
    size_t size_ = 0;
};

}  // namespace

// Gives the offset of the first picture's start code: headers filling bytes 0 to 39 give 40. With
// a four-byte start code the leading zero counts as header. The result is also 0 when the chunk
// holds no picture or begins with one.
size_t streamHeaderBytes(AVCodecID codec, const std::vector<uint8_t>& chunk)
{
    const uint8_t* d = chunk.data();
    const size_t n = chunk.size();
    for (size_t i = findStartCode(d, n, 0); i != kNoStartCode && i + 3 < n; i = findStartCode(d, n, i + 3)) {
        uint8_t code = d[i + 3];
        bool picture = false;
        switch (codec) {
        case AV_CODEC_ID_MPEG4: picture = code == kMpeg4Vop; break;
        case AV_CODEC_ID_MPEG1VIDEO:
        case AV_CODEC_ID_MPEG2VIDEO: picture = code == kMpegPicture; break;
        case AV_CODEC_ID_H264: picture = (code & 0x1f) >= kH264SliceFirst && (code & 0x1f) <= kH264Idr; break;
        case AV_CODEC_ID_HEVC: picture = ((code >> 1) & 0x3f) <= kHevcVclLast; break;
        default: return 0;
        }
        if (picture) return i;
    }
    return 0;
}

std::unique_ptr<OrderReader> makeOrderReader(AVCodecID codec, std::vector<uint8_t> extradata, ChunkData read)
{
    const AVCodecDescriptor* desc = avcodec_descriptor_get(codec);
    // Codecs that FFmpeg does not list as reordering get no reader.
    if (!desc || !(desc->props & AV_CODEC_PROP_REORDER)) return nullptr;
    switch (codec) {
    case AV_CODEC_ID_MPEG4: return std::make_unique<Mpeg4Order>(std::move(extradata), std::move(read));
    case AV_CODEC_ID_H264:
    case AV_CODEC_ID_HEVC: return std::make_unique<PictureOrderCounts>(codec, std::move(extradata), std::move(read));
    case AV_CODEC_ID_MPEG1VIDEO:
    case AV_CODEC_ID_MPEG2VIDEO: return std::make_unique<MpegVideoOrder>(std::move(read));
    default: break;
    }
    // Made only to learn whether FFmpeg has a parser for the codec, and closed on return. Without
    // one, ParsedTypes would call every chunk with data Forward.
    ParserPtr probe(av_parser_init(codec));
    if (!probe) return nullptr;
    return std::make_unique<ParsedTypes>(codec, std::move(extradata), std::move(read));
}

}  // namespace decoder
