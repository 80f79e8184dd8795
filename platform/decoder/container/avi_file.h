#pragma once

#include "platform/decoder/container/file_reader.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace decoder {

// One chunk of the video stream as the index lists it. Position n of the stream
// is entry n; a zero-length entry is a dropped frame.
struct ChunkRef {
    uint64_t offset = 0;  // of the chunk's data, past its 8-byte header
    uint32_t size = 0;    // clipped to what the file holds
    bool keyframe = false;
    // Its data cannot be had: the chunk runs past the end of the file, its
    // index entry leads to no chunk of the stream, or its size is damaged.
    bool lost = false;
};

// A change of the video stream's palette (a "NNpc" chunk). It holds from
// frame `position` on: the frames whose chunks come after it in the index,
// or in the file when the stream has no index. Only where it is is kept; its
// entries are read when a frame needs them.
struct PaletteChangeRef {
    uint32_t position = 0;  // the frames of the stream before it
    uint32_t size = 0;      // of its data, which the file holds whole
    uint64_t offset = 0;    // of its data, past its 8-byte header
};

struct VideoTrack {
    int streamNumber = 0;         // the NN of the stream's "NNdc" chunks
    uint32_t handler = 0;         // strh fccHandler
    uint32_t scale = 1, rate = 0; // frame rate = rate / scale
    uint32_t start = 0;           // strh dwStart: frames of the file's time line before the first
    uint32_t length = 0;          // the stream's length in frames: strh dwLength, or the chunks found when recovered
    uint32_t claimedLength = 0;   // strh dwLength as the header has it
    // The index was missing or ended early, or the header's length was 0: the
    // recording was cut off, and its frames are the chunks found in the file.
    bool recovered = false;
    std::vector<uint8_t> format;  // strf: BITMAPINFOHEADER and whatever follows it
    std::vector<ChunkRef> chunks;
    bool keyframesKnown = false;  // false when the chunks came from a scan, not an index
    std::vector<PaletteChangeRef> paletteChanges;  // in the order they take effect

    // Fields of the format's BITMAPINFOHEADER (0 where the format is too short).
    int32_t width() const;
    int32_t height() const;       // negative: rows stored top-down
    uint16_t bitCount() const;
    uint32_t compression() const;
    uint32_t colorsUsed() const;
    uint32_t headerSize() const;
    // Where the colour table begins: biSize bytes in, as BITMAPV4HEADER and V5
    // and some capture tools make the header longer than 40 bytes. Where
    // nothing follows biSize the writer counted the table into it, as FFmpeg's
    // AVI writer counts everything after the 40 bytes; that, or a biSize below
    // 40, puts the table after the 40 bytes of a BITMAPINFOHEADER.
    size_t headerEnd() const;
    // The colour table of 8 bits or fewer per pixel, entries 0x00RRGGBB:
    // biClrUsed of them (2^biBitCount when 0, at most 256) from headerEnd(),
    // as many as the strf holds; empty for deeper pictures.
    std::vector<uint32_t> colourTable() const;
};

// The stream's time line counts blocks of scale / rate seconds each. A chunk of
// a stream with a sample size holds size / sampleSize blocks (PCM: one block per
// sample frame); with sample size 0 every chunk is one block (VBR MP3: one or
// more frames per chunk, scale = the samples they hold).
struct AudioTrack {
    int streamNumber = 0;          // the NN of the stream's "NNwb" chunks
    uint32_t scale = 1, rate = 0;
    uint32_t start = 0;            // strh dwStart: blocks of the file's time line before the first
    uint32_t length = 0;           // strh dwLength, in blocks
    uint32_t sampleSize = 0;       // strh dwSampleSize
    std::vector<uint8_t> format;   // strf: WAVEFORMATEX and whatever follows it
    std::vector<ChunkRef> chunks;  // in stream order

    // Fields of the format's WAVEFORMATEX (0 where the format is too short).
    uint16_t formatTag() const;
    uint16_t channels() const;
    uint32_t samplesPerSec() const;
    uint32_t avgBytesPerSec() const;
    uint16_t blockAlign() const;
    uint16_t bitsPerSample() const;
    // The codec's own data after the 18 bytes of WAVEFORMATEX (cbSize of them).
    std::vector<uint8_t> extraData() const;
};

// The structure of an AVI file: its first video stream and its first audio
// stream, if any, and where their chunks are. Every size and offset read from
// the file is a claim checked against the file: a recording that was cut off
// before its sizes and its index were written opens with every chunk that made
// it to disk.
class AviFile {
public:
    explicit AviFile(const std::string& path);  // throws OpenError when not a readable RIFF AVI

    const FileReader& reader() const { return reader_; }
    const std::optional<VideoTrack>& video() const { return video_; }
    const std::optional<AudioTrack>& audio() const { return audio_; }

private:
    FileReader reader_;
    std::optional<VideoTrack> video_;
    std::optional<AudioTrack> audio_;
};

}  // namespace decoder
