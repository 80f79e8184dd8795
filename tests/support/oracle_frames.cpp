/*
 * Runs ffmpeg on a video and turns its output into OracleFrames, either cutting a stream of PPM
 * pictures as it arrives or parsing framemd5 text once the command has returned. Both forms share
 * one argument list, so pixels and digests describe the same rgb24 pictures. Oracle and
 * OracleOfDamaged look in one map first and return references into it. Oracle throws on a failed
 * run before storing it, so a later call tries again, while OracleOfDamaged stores the result with
 * its exit code unjudged.
 */
#include "tests/support/oracle_frames.h"

#include "tests/support/fixtures/command.h"

extern "C" {
#include <libavutil/md5.h>
}

#include <cstdio>
#include <map>
#include <sstream>
#include <stdexcept>

namespace testing_support {
namespace {

// Splits the stream of PPM pictures ffmpeg writes ("P6\n<w> <h>\n255\n" and
// the triples) into frames as the bytes come in.
class PpmStream {
public:
    explicit PpmStream(std::vector<OracleFrame>& frames) : frames_(frames) {}

    // A chunk may end anywhere, even inside a header, so the unfinished rest waits in pending_ for
    // the next call. Whole pictures are erased together after the loop, which moves the remaining
    // bytes once and not once per picture.
    void take(const char* data, size_t size)
    {
        pending_.append(data, size);
        size_t used = 0;
        while (frame(used)) {}
        pending_.erase(0, used);
    }
    // Leftover bytes mean the last picture was incomplete. A stream that gave nothing at all also
    // counts as finished.
    bool finishedCleanly() const { return pending_.empty(); }

private:
    // FFmpeg's encoder writes the header as "P6\n%d %d\n255\n".
    bool frame(size_t& used)
    {
        // Finds the end of the header by its three newlines. "P6\n320 240\n255\n" is 15 bytes, so
        // the pixels start at used + 15 and take 320 * 240 * 3 = 230400 bytes.
        size_t headerEnd = used;
        for (int lines = 0; lines < 3; ++lines) {
            headerEnd = pending_.find('\n', headerEnd);
            if (headerEnd == std::string::npos || headerEnd - used > 32) {
                // Up to 32 bytes may be a header still arriving, so they wait. With more than that
                // and no third newline in reach, the data is no PPM header, and throwing stops it
                // from piling up.
                if (pending_.size() - used > 32) throw std::runtime_error("oracle: not a stream of PPM pictures");
                return false;
            }
            ++headerEnd;
        }
        int width = 0, height = 0;
        if (std::sscanf(pending_.c_str() + used, "P6\n%d %d\n255\n", &width, &height) != 2 || width <= 0 || height <= 0)
            throw std::runtime_error("oracle: not a stream of PPM pictures");
        const size_t bytes = size_t(width) * size_t(height) * 3;
        // `used` is still unchanged here, so the next call reads the same header again with more
        // data behind it.
        if (pending_.size() < headerEnd + bytes) return false;
        OracleFrame f;
        f.width = width;
        f.height = height;
        f.rgb.assign(pending_.begin() + long(headerEnd), pending_.begin() + long(headerEnd + bytes));
        f.md5 = Md5Of(f.rgb.data(), bytes);
        frames_.push_back(std::move(f));
        used = headerEnd + bytes;
        return true;
    }

    // Belongs to the caller and must outlive the stream.
    std::vector<OracleFrame>& frames_;
    std::string pending_;
};

// The order matters to ffmpeg, which applies options to the next file named: `decoding` goes
// before -i to affect the input, `output` goes before the final "-", which is standard output.
std::vector<std::string> command(const std::string& path, const std::vector<std::string>& output,
                                 const std::vector<std::string>& decoding = {})
{
    std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-v", "error"};
    argv.insert(argv.end(), decoding.begin(), decoding.end());
    // Pictures that say they are interlaced have their 4:2:0 chroma upsampled field by field.
    argv.insert(argv.end(),
                {"-i", path, "-map", "0:v:0", "-fps_mode", "passthrough", "-vf", "scale=interl=-1", "-pix_fmt", "rgb24"});
    argv.insert(argv.end(), output.begin(), output.end());
    argv.push_back("-");
    return argv;
}

OracleFrames pixels(const std::string& path, int seconds, const std::vector<std::string>& decoding = {})
{
    OracleFrames oracle;
    PpmStream stream(oracle.frames);
    const fixtures::CommandResult run = fixtures::RunCommand(
        command(path, {"-c:v", "ppm", "-f", "image2pipe"}, decoding), [&](const char* d, size_t n) { stream.take(d, n); },
        seconds);
    oracle.exitCode = run.exitCode;
    oracle.log = run.err;
    // The incomplete picture is not among the frames; only the log tells of it.
    if (!stream.finishedCleanly()) oracle.log += "\n(a picture cut short at the end)";
    return oracle;
}

Md5 parseHex(const std::string& text)
{
    Md5 md5{};
    if (text.size() != 32) throw std::runtime_error("oracle: not an MD5: " + text);
    // Each pair of digits makes one byte: "d41d..." gives 0xd4, then 0x1d.
    for (size_t i = 0; i < md5.size(); ++i) md5[i] = uint8_t(std::stoi(text.substr(2 * i, 2), nullptr, 16));
    return md5;
}

// "#dimensions 0: 320x240", then "0, dts, pts, duration, size, md5" a frame.
OracleFrames digests(const std::string& path)
{
    const fixtures::CommandResult run = fixtures::RunCommand(command(path, {"-f", "framemd5"}));
    OracleFrames oracle;
    oracle.exitCode = run.exitCode;
    oracle.log = run.err;
    // The dimensions come in a header line before the frames, and each frame takes the values last
    // read. Its rgb stays empty, which is what makes SamePicture compare MD5s.
    int width = 0, height = 0;
    std::istringstream in(run.out);
    for (std::string line; std::getline(in, line);) {
        if (std::sscanf(line.c_str(), "#dimensions 0: %dx%d", &width, &height) == 2) continue;
        if (line.empty() || line[0] == '#') continue;
        OracleFrame f;
        f.width = width;
        f.height = height;
        // The digest is the last field; the 2 steps over the comma and the space before it.
        f.md5 = parseHex(line.substr(line.rfind(',') + 2));
        oracle.frames.push_back(f);
    }
    return oracle;
}

// A std::map keeps its elements in place when others are added, so references handed out earlier
// stay valid.
std::map<std::string, OracleFrames>& cache()
{
    static std::map<std::string, OracleFrames> made;
    return made;
}

}  // namespace

const OracleFrames& Oracle(const std::string& path, OracleKind kind)
{
    // The prefix keeps the results for one path apart, as "pixels:a.avi" and "digests:a.avi".
    const std::string key = (kind == OracleKind::Pixels ? "pixels:" : "digests:") + path;
    auto found = cache().find(key);
    if (found != cache().end()) return found->second;
    OracleFrames oracle = kind == OracleKind::Pixels ? pixels(path, 300) : digests(path);
    if (oracle.exitCode != 0) throw std::runtime_error("oracle: ffmpeg failed on " + path + "\n" + oracle.log);
    return cache()[key] = std::move(oracle);
}

const OracleFrames& OracleOfDamaged(const std::string& path)
{
    const std::string key = "damaged:" + path;
    auto found = cache().find(key);
    if (found != cache().end()) return found->second;
    OracleFrames oracle = pixels(path, 60);
    const OracleFrames alone = pixels(path, 60, {"-threads", "1"});
    // Every frame starts as unsettled, and only those present in both runs are then compared. If
    // the default run gives 10 frames and the single-threaded one 8, frames 8 and 9 stay
    // unsettled.
    oracle.unsettled.assign(oracle.frames.size(), true);
    for (size_t n = 0; n < oracle.frames.size() && n < alone.frames.size(); ++n)
        oracle.unsettled[n] = oracle.frames[n].md5 != alone.frames[n].md5;
    return cache()[key] = std::move(oracle);
}

Md5 Md5Of(const uint8_t* data, size_t size)
{
    Md5 md5{};
    av_md5_sum(md5.data(), data, size);
    return md5;
}

// Writes the high half of each byte first, the order parseHex reads: 0x1d becomes "1d".
std::string Hex(const Md5& md5)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (uint8_t b : md5) text += {digits[b >> 4], digits[b & 15]};
    return text;
}

}  // namespace testing_support
