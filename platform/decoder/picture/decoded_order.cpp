/*
 * Decodes the whole stream once and notes which packet each picture came from. Each packet's
 * timestamp is replaced by its rank, which the decoder hands back on the picture. Packets coded as
 * I, P, B with ranks 0, 1, 2 and shown as I, B, P give 0, 2, 1.
 */
#include "platform/decoder/picture/decoded_order.h"

#include "platform/cores/usable_cores.h"
#include "platform/decoder/decoder_error.h"
#include "platform/decoder/ffmpeg_util.h"
#include "platform/decoder/video_source.h"

#include <algorithm>

namespace decoder {

std::vector<int32_t> DecodedOrder(const FormatFile& file, size_t packets)
{
    const AVCodec* type = avcodec_find_decoder(file.video().parameters->codec_id);
    CodecContextPtr codec(type ? avcodec_alloc_context3(type) : nullptr);
    if (!codec || avcodec_parameters_to_context(codec.get(), file.video().parameters.get()) < 0)
        throw NoVideoError("cannot open the decoder");
    codec->thread_count = std::clamp(platform::UsableCores(), 1, 8);
    codec->max_pixels = int64_t(kMaxFramePixels);
    if (avcodec_open2(codec.get(), type, nullptr) < 0) throw NoVideoError("cannot open the decoder");

    std::unique_ptr<Demuxer> demuxer = file.openDemuxer(file.video());
    PacketPtr packet(av_packet_alloc());
    FramePtr picture(av_frame_alloc());
    if (!packet || !picture) throw std::bad_alloc();
    std::vector<int32_t> shown;
    auto drain = [&] {
        while (avcodec_receive_frame(codec.get(), picture.get()) == 0) {
            // Pictures without a usable rank are left out, so the result may be shorter than the
            // packet count.
            if (picture->pts >= 0 && size_t(picture->pts) < packets) shown.push_back(int32_t(picture->pts));
            av_frame_unref(picture.get());
        }
    };
    for (size_t rank = 0; rank < packets && demuxer->next(packet.get()); ++rank) {
        // The packet's rank rides through the decoder on its picture.
        packet->pts = int64_t(rank);
        packet->dts = AV_NOPTS_VALUE;
        // The result is not looked at: a packet the decoder refuses adds no picture, and the loop
        // goes on. Draining after each packet keeps room for the next.
        avcodec_send_packet(codec.get(), packet.get());
        drain();
    }
    // The null packet ends the stream and releases the pictures still held for reordering or by
    // decoding threads; without it the last ones would be lost.
    avcodec_send_packet(codec.get(), nullptr);
    drain();
    return shown;
}

}  // namespace decoder
