#include "platform/decoder/placement/random_access.h"

#include "platform/decoder/placement/start_codes.h"

extern "C" {
#include <libavcodec/codec_desc.h>
}

#include <algorithm>

namespace decoder {
namespace {

// H.264 NAL unit types and the SEI payload that marks a recovery point.
constexpr int kH264Slice = 1, kH264Idr = 5, kH264Sei = 6;
constexpr int kRecoveryPoint = 6;
// HEVC's intra random access point pictures: BLA, IDR, CRA and the reserved IRAP types.
constexpr int kHevcFirstIrap = 16, kHevcLastIrap = 23;
// Slices of a picture come after these NAL units; none of them past this many bytes.
constexpr size_t kNalSearchBytes = 1 << 16;

// Exp-Golomb codes of a NAL unit's payload, the emulation prevention bytes
// (00 00 03) taken out as it goes.
class BitReader {
public:
    BitReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool bit()
    {
        if (bytePos_ >= size_) {
            ok_ = false;
            return false;
        }
        const bool b = (data_[bytePos_] >> (7 - bitPos_)) & 1;
        if (++bitPos_ == 8) advance();
        return b;
    }
    uint32_t ue()
    {
        int zeros = 0;
        while (ok_ && !bit()) {
            if (++zeros > 31) {
                ok_ = false;
                return 0;
            }
        }
        uint32_t value = 0;
        for (int i = 0; i < zeros; ++i) value = (value << 1) | uint32_t(bit());
        return (1u << zeros) - 1 + value;
    }
    uint32_t byte()
    {
        uint32_t v = 0;
        for (int i = 0; i < 8; ++i) v = (v << 1) | uint32_t(bit());
        return v;
    }
    bool ok() const { return ok_; }

private:
    void advance()
    {
        bitPos_ = 0;
        zeros_ = data_[bytePos_] == 0 ? zeros_ + 1 : 0;
        ++bytePos_;
        if (zeros_ >= 2 && bytePos_ < size_ && data_[bytePos_] == 3) {
            ++bytePos_;
            zeros_ = 0;
        }
    }
    const uint8_t* data_;
    size_t size_;
    size_t bytePos_ = 0;
    int bitPos_ = 0;
    int zeros_ = 0;
    bool ok_ = true;
};

// Whether an SEI NAL unit (past its header byte) holds a recovery point at
// which pictures are right at once.
bool exactRecoveryPoint(const uint8_t* data, size_t size)
{
    size_t i = 0;
    while (i < size && data[i] != 0x80) {  // the trailing bits end the SEI
        uint32_t type = 0, length = 0;
        while (i < size && data[i] == 0xff) type += data[i++];
        if (i >= size) return false;
        type += data[i++];
        while (i < size && data[i] == 0xff) length += data[i++];
        if (i >= size) return false;
        length += data[i++];
        if (type == kRecoveryPoint) {
            BitReader bits(data + i, std::min<size_t>(length, size - i));
            const uint32_t recoveryFrames = bits.ue();
            return bits.ok() && recoveryFrames == 0;
        }
        i += length;
    }
    return false;
}

bool intraSlice(const uint8_t* data, size_t size)
{
    BitReader bits(data, size);
    bits.ue();  // first_mb_in_slice
    const uint32_t type = bits.ue() % 5;
    return bits.ok() && (type == 2 || type == 4);  // I or SI
}

// An MPEG-1/2 picture or an MPEG-4 Visual VOP whose coding type is intra:
// everything after it in decoding order and shown after it refers to it or
// to what follows, never to what came before.
constexpr uint8_t kMpegPicture = 0x00, kMpeg4Vop = 0xb6;

bool mpegIntra(const uint8_t* data, size_t size, uint8_t startCode)
{
    size = std::min(size, kNalSearchBytes);
    for (size_t at = findStartCode(data, size, 0); at != kNoStartCode; at = findStartCode(data, size, at + 3)) {
        if (at + 5 >= size || data[at + 3] != startCode) continue;
        if (startCode == kMpeg4Vop) return (data[at + 4] >> 6) == 0;  // vop_coding_type I
        return ((data[at + 5] >> 3) & 7) == 1;  // after the 10-bit temporal reference: picture_coding_type I
    }
    return false;
}

// The first frame header of a VP9 packet (or superframe): a key frame that is
// not a repeat of one shown before.
bool vp9Key(const uint8_t* data, size_t size)
{
    if (size < 1 || (data[0] >> 6) != 2) return false;  // frame_marker
    BitReader bits(data, size);
    bits.bit();
    bits.bit();
    const bool low = bits.bit();
    const bool high = bits.bit();
    if (low && high) bits.bit();  // profile 3 has a reserved bit
    if (bits.bit()) return false;  // show_existing_frame
    return bits.ok() && !bits.bit();  // frame_type 0: a key frame
}

}  // namespace

RandomAccessReader::RandomAccessReader(AVCodecID codec, const std::vector<uint8_t>& extradata) : codec_(codec)
{
    const AVCodecDescriptor* desc = avcodec_descriptor_get(codec);
    intraOnly_ = desc && (desc->props & AV_CODEC_PROP_INTRA_ONLY);
    if (codec == AV_CODEC_ID_H264 && extradata.size() >= 7 && extradata[0] == 1)
        lengthSize_ = (extradata[4] & 3) + 1;
    if (codec == AV_CODEC_ID_HEVC && extradata.size() >= 23 && extradata[0] == 1)
        lengthSize_ = (extradata[21] & 3) + 1;
}

bool RandomAccessReader::randomAccess(const uint8_t* data, size_t size, bool containerKey) const
{
    if (intraOnly_) return true;
    switch (codec_) {
    case AV_CODEC_ID_H264: return h264(data, size);
    case AV_CODEC_ID_HEVC: return hevc(data, size);
    case AV_CODEC_ID_MPEG1VIDEO:
    case AV_CODEC_ID_MPEG2VIDEO: return mpegIntra(data, size, kMpegPicture);
    case AV_CODEC_ID_MPEG4: return mpegIntra(data, size, kMpeg4Vop);
    case AV_CODEC_ID_VP8: return size >= 3 && (data[0] & 1) == 0;
    case AV_CODEC_ID_VP9: return vp9Key(data, size);
    default: return containerKey;
    }
}

bool RandomAccessReader::unitsFit(const uint8_t* data, size_t size) const
{
    if (lengthSize_ == 0) return true;
    for (size_t i = 0; i < size;) {
        if (size - i < size_t(lengthSize_)) return false;
        size_t length = 0;
        for (int b = 0; b < lengthSize_; ++b) length = (length << 8) | data[i + size_t(b)];
        i += size_t(lengthSize_);
        if (length > size - i) return false;
        i += length;
    }
    return true;
}

// Calls visit(nal, size) for each NAL unit among the packet's first bytes
// until it returns true.
template <typename Visit>
void RandomAccessReader::eachNal(const uint8_t* data, size_t size, Visit&& visit) const
{
    size = std::min(size, kNalSearchBytes);
    if (lengthSize_ > 0) {
        for (size_t i = 0; i + size_t(lengthSize_) <= size;) {
            size_t length = 0;
            for (int b = 0; b < lengthSize_; ++b) length = (length << 8) | data[i + size_t(b)];
            i += size_t(lengthSize_);
            const size_t have = std::min(length, size - i);
            if (have > 0 && visit(data + i, have)) return;
            if (length > size - i) return;
            i += length;
        }
        return;
    }
    for (size_t at = findStartCode(data, size, 0); at != kNoStartCode;) {
        const size_t begin = at + 3;
        const size_t end = findStartCode(data, size, begin);
        size_t last = end == kNoStartCode ? size : end;
        while (last > begin && data[last - 1] == 0) --last;  // a four-byte start code's first zero
        if (last > begin && visit(data + begin, last - begin)) return;
        at = end;
    }
}

bool RandomAccessReader::h264(const uint8_t* data, size_t size) const
{
    bool idr = false, recovery = false, intra = false, sliceSeen = false;
    eachNal(data, size, [&](const uint8_t* nal, size_t length) {
        const int type = nal[0] & 0x1f;
        if (type == kH264Idr) idr = true;
        if (type == kH264Sei && exactRecoveryPoint(nal + 1, length - 1)) recovery = true;
        if (type == kH264Slice || type == kH264Idr) {
            intra = type == kH264Idr || intraSlice(nal + 1, length - 1);
            sliceSeen = true;
        }
        return sliceSeen;
    });
    return idr || (recovery && intra);
}

bool RandomAccessReader::hevc(const uint8_t* data, size_t size) const
{
    bool irap = false;
    eachNal(data, size, [&](const uint8_t* nal, size_t length) {
        if (length < 2) return false;
        const int type = (nal[0] >> 1) & 0x3f;
        if (type >= kHevcFirstIrap && type <= kHevcLastIrap) irap = true;
        return type < 32;  // the first picture NAL unit tells
    });
    return irap;
}

}  // namespace decoder
