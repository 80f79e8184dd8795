// Prints a hash of every frame the AVI library's face gives for each file,
// asked for in several orders, one line a frame: what two builds must agree
// on byte for byte (bench/fuzz/same_frames.sh). The orders: the fuzz
// targets' probes, forward from the start, backward from the end, and a
// shuffle with a fixed seed; each through frame decoders opened anew, as the
// program and the fuzz targets open them.
// usage: frame_hashes FILE...
#include "fuzz/drive_library.h"
#include "platform/avifil32/avifil32.h"

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace {

// A header may claim any length; the frames past this are not asked for.
constexpr int32_t kMostFrames = 300;

uint64_t hashOf(const uint8_t* bytes, size_t size, uint64_t h = 1469598103934665603ull)
{
    for (size_t i = 0; i < size; ++i) h = (h ^ bytes[i]) * 1099511628211ull;
    return h;
}

std::string hashOfFrame(const AviBitmapInfoHeader* dib)
{
    if (!dib) return "none";
    const size_t stride = (size_t(dib->biWidth) * 3 + 3) & ~size_t(3);
    const auto* bytes = reinterpret_cast<const uint8_t*>(dib);
    const uint64_t h = hashOf(bytes + dib->biSize, stride * size_t(dib->biHeight), hashOf(bytes, dib->biSize));
    char text[64];
    std::snprintf(text, sizeof text, "%dx%d %016" PRIx64, dib->biWidth, dib->biHeight, h);
    return text;
}

std::vector<std::pair<std::string, std::vector<int32_t>>> orders(int64_t length)
{
    const int32_t n = int32_t(std::clamp<int64_t>(length, 0, kMostFrames));
    std::vector<int32_t> forward(static_cast<size_t>(n));
    std::iota(forward.begin(), forward.end(), 0);
    std::vector<int32_t> backward(forward.rbegin(), forward.rend());
    std::vector<int32_t> shuffled = forward;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(20240229));
    return {{"probes", fuzz::Probes(length)}, {"forward", forward}, {"backward", backward}, {"shuffled", shuffled}};
}

// The library opened anew, its stream's length, and each position's hash in
// turn: what one order left warm cannot decide the next.
void hashFrames(const char* path, const char* name, const std::vector<int32_t>* positions, int64_t* length)
{
    AVIFileInit();
    PAVIFILE file = nullptr;
    PAVISTREAM stream = nullptr;
    if (AVIFileOpenA(&file, path, OF_READ, nullptr) == 0 &&
        AVIFileGetStream(file, &stream, streamtypeVIDEO, 0) == 0) {
        AviStreamInfoA info{};
        AVIStreamInfo(stream, &info, sizeof info);
        if (length) *length = info.dwLength;
        for (int32_t n : positions ? *positions : std::vector<int32_t>{}) {
            PGETFRAME frames = AVIStreamGetFrameOpen(stream, nullptr);
            const auto* dib =
                frames ? static_cast<const AviBitmapInfoHeader*>(AVIStreamGetFrame(frames, n)) : nullptr;
            std::printf("%s %s %d %s\n", path, name, n, hashOfFrame(dib).c_str());
            if (frames) AVIStreamGetFrameClose(frames);
        }
    }
    if (stream) AVIStreamRelease(stream);
    if (file) AVIFileRelease(file);
    AVIFileExit();
}

void hashFile(const char* path)
{
    int64_t length = -1;
    hashFrames(path, "open", nullptr, &length);
    if (length < 0) {
        std::printf("%s no video\n", path);
        return;
    }
    for (const auto& [name, positions] : orders(length)) hashFrames(path, name.c_str(), &positions, nullptr);
}

}  // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) hashFile(argv[i]);
    return 0;
}
