/*
 * Checks how RandomAccessReader judges, from a packet's own bytes, whether decoding can start
 * there, and whether length-prefixed units stay inside their packet. Small hand-made NAL units are
 * joined by annexB or lengthPrefixed, and the reader learns which framing to expect from the codec
 * and extradata given to its constructor. The table of cases pairs each packet with the
 * container's keyframe flag, often set against the expected answer, so that merely repeating the
 * flag fails.
 */
#include "platform/decoder/placement/random_access.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace decoder {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes annexB(const std::vector<Bytes>& nals)
{
    Bytes out;
    for (const Bytes& nal : nals) {
        out.insert(out.end(), {0, 0, 0, 1});
        out.insert(out.end(), nal.begin(), nal.end());
    }
    return out;
}

// The framing that kAvcC announces: each unit follows its size as four big-endian bytes, so the
// five bytes of kSps come after 00 00 00 05.
Bytes lengthPrefixed(const std::vector<Bytes>& nals)
{
    Bytes out;
    for (const Bytes& nal : nals) {
        const uint32_t n = uint32_t(nal.size());
        out.insert(out.end(), {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
        out.insert(out.end(), nal.begin(), nal.end());
    }
    return out;
}

// H.264 NAL units: parameter sets, slices (first_mb 0, then the slice type as
// Exp-Golomb: 7 is I, 5 is P), and SEI with a recovery point of 0 or 2 frames.
const Bytes kSps{0x67, 0x64, 0x00, 0x1f, 0xac};
const Bytes kPps{0x68, 0xee, 0x3c, 0x80};
// The low five bits of the first byte are the unit type: 0x65 gives 5, an IDR slice, while 0x41
// below gives 1, a non-IDR one. In 0x88 the leading 1 bit is first_mb 0 and 0001000 is slice type
// 7.
const Bytes kIdrSlice{0x65, 0x88, 0x84, 0x00};
const Bytes kISlice{0x41, 0x88, 0x84, 0x00};
const Bytes kPSlice{0x41, 0x98, 0x84, 0x00};
const Bytes kRecoveryNow{0x06, 0x06, 0x01, 0xc0, 0x80};
// Payload type 6, one byte long. 0x68 starts with the bits 011, Exp-Golomb for 2 frames, where the
// 0xc0 of kRecoveryNow starts with 1, which is 0.
const Bytes kRecoveryLater{0x06, 0x06, 0x01, 0x68, 0x80};
// An SEI whose first payload (user data, type 5) must be stepped over.
const Bytes kUserDataThenRecovery{0x06, 0x05, 0x02, 0xaa, 0xbb, 0x06, 0x01, 0xc0, 0x80};
// avcC: version 1, profile, compatibility, level, four-byte lengths.
const Bytes kAvcC{0x01, 0x64, 0x00, 0x1f, 0xff, 0xe1, 0x00};

struct Case {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    std::string name;
    AVCodecID codec;
    // Empty for packets with start codes; kAvcC for those with lengths.
    Bytes extradata;
    Bytes packet;
    bool containerKey;
    bool randomAccess;
};

class RandomAccessCases : public ::testing::TestWithParam<Case> {};

TEST(RandomAccessReader, UnitsThatClaimMoreThanThePacketHoldsDoNotFit)
{
    const RandomAccessReader lengths(AV_CODEC_ID_H264, kAvcC);
    const Bytes whole = lengthPrefixed({kSps, kIdrSlice});
    EXPECT_TRUE(lengths.unitsFit(whole.data(), whole.size()));
    // The 17 bytes are 4 + 5 and 4 + 4; with 16, the slice still claims four bytes but only three
    // are left.
    EXPECT_FALSE(lengths.unitsFit(whole.data(), whole.size() - 1));                   // the last unit cut short
    EXPECT_FALSE(lengths.unitsFit(whole.data(), 2));                                   // a length cut short
    // The first four bytes claim 0xa3470081, over 2.7 billion, with two bytes following. The value
    // is above the signed 32-bit range, so a signed reading would turn negative and could pass for
    // fitting.
    const Bytes lying{0xa3, 0x47, 0x00, 0x81, 0x65, 0x88};
    EXPECT_FALSE(lengths.unitsFit(lying.data(), lying.size()));
    // Start codes say nothing of lengths: such a packet is left to the decoder.
    const RandomAccessReader startCodes(AV_CODEC_ID_H264, {});
    EXPECT_TRUE(startCodes.unitsFit(lying.data(), lying.size()));
}

TEST_P(RandomAccessCases, TheBitstreamDecides)
{
    const Case& c = GetParam();
    const RandomAccessReader reader(c.codec, c.extradata);
    EXPECT_EQ(reader.randomAccess(c.packet.data(), c.packet.size(), c.containerKey), c.randomAccess);
}

// The other codecs turn on a few header bits. HEVC's unit type is the first byte shifted right by
// one and masked to six bits: 0x2a gives 21 (CRA), 0x26 gives 19 (IDR), 0x02 gives 1 (trailing).
// MPEG-4 has its picture type in the top two bits after 0xb6: 0x10 is intra, 0x50 predicted. VP8's
// lowest bit is 0 for a key frame. In VP9, 0x82 and 0x86 differ in the frame type bit, and 0x88
// sets the bit that shows an existing frame. AV1 stands for codecs where the container's flag is
// taken.
INSTANTIATE_TEST_SUITE_P(
    Packets, RandomAccessCases,
    ::testing::Values(
        Case{"H264Idr", AV_CODEC_ID_H264, {}, annexB({kSps, kPps, kIdrSlice}), true, true},
        Case{"H264IdrTheContainerMissed", AV_CODEC_ID_H264, {}, annexB({kIdrSlice}), false, true},
        Case{"H264IntraWithRecoveryPoint", AV_CODEC_ID_H264, {}, annexB({kRecoveryNow, kISlice}), true, true},
        Case{"H264IntraAfterUserData", AV_CODEC_ID_H264, {}, annexB({kUserDataThenRecovery, kISlice}), true, true},
        // The container calls it a keyframe; nothing in it says later pictures
        // do not refer to earlier ones.
        Case{"H264IntraWithoutRecoveryPoint", AV_CODEC_ID_H264, {}, annexB({kISlice}), true, false},
        Case{"H264GradualRecovery", AV_CODEC_ID_H264, {}, annexB({kRecoveryLater, kISlice}), true, false},
        Case{"H264PredictedWithRecoveryPoint", AV_CODEC_ID_H264, {}, annexB({kRecoveryNow, kPSlice}), true, false},
        Case{"H264LengthPrefixed", AV_CODEC_ID_H264, kAvcC, lengthPrefixed({kSps, kPps, kIdrSlice}), true, true},
        Case{"H264LengthPrefixedIntra", AV_CODEC_ID_H264, kAvcC, lengthPrefixed({kISlice}), true, false},
        Case{"H264Truncated", AV_CODEC_ID_H264, kAvcC, Bytes{0x00, 0x00, 0x10, 0x00, 0x65}, true, true},
        Case{"H264Garbage", AV_CODEC_ID_H264, {}, Bytes{0xff, 0xff, 0xff}, true, false},
        Case{"HevcCra", AV_CODEC_ID_HEVC, {}, annexB({{0x40, 0x01, 0x0c}, {0x2a, 0x01, 0xaf}}), true, true},
        Case{"HevcIdr", AV_CODEC_ID_HEVC, {}, annexB({{0x26, 0x01, 0xaf}}), false, true},
        Case{"HevcTrailing", AV_CODEC_ID_HEVC, {}, annexB({{0x02, 0x01, 0xd0}}), true, false},
        Case{"Mpeg2Intra", AV_CODEC_ID_MPEG2VIDEO, {}, Bytes{0, 0, 1, 0xb3, 1, 2, 0, 0, 1, 0x00, 0x00, 0x08, 0xff, 0xf8}, false, true},
        Case{"Mpeg2Predicted", AV_CODEC_ID_MPEG2VIDEO, {}, Bytes{0, 0, 1, 0x00, 0x00, 0x10, 0xff, 0xf8}, true, false},
        Case{"Mpeg4Intra", AV_CODEC_ID_MPEG4, {}, Bytes{0, 0, 1, 0xb6, 0x10, 0x20, 0x30}, false, true},
        Case{"Mpeg4Predicted", AV_CODEC_ID_MPEG4, {}, Bytes{0, 0, 1, 0xb6, 0x50, 0x20, 0x30}, true, false},
        Case{"Vp8Key", AV_CODEC_ID_VP8, {}, Bytes{0x10, 0x02, 0x00, 0x9d}, false, true},
        Case{"Vp8Inter", AV_CODEC_ID_VP8, {}, Bytes{0x11, 0x02, 0x00}, true, false},
        Case{"Vp9Key", AV_CODEC_ID_VP9, {}, Bytes{0x82, 0x49, 0x83}, false, true},
        Case{"Vp9Inter", AV_CODEC_ID_VP9, {}, Bytes{0x86, 0x00}, true, false},
        Case{"Vp9ShownAgain", AV_CODEC_ID_VP9, {}, Bytes{0x88, 0x00}, true, false},
        Case{"IntraOnlyCodec", AV_CODEC_ID_MJPEG, {}, Bytes{0xff, 0xd8}, false, true},
        Case{"OtherCodecsByTheContainer", AV_CODEC_ID_AV1, {}, Bytes{0x12, 0x00}, true, true}),
    [](const auto& c) { return c.param.name; });

}  // namespace
}  // namespace decoder
