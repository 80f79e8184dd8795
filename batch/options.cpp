#include "batch/options.h"

#include <charconv>
#include <functional>
#include <map>

namespace batch {

const char* const kHelpText = R"(Usage: avi2orv-batch [options] VIDEO.avi FRAMES_DIR
       avi2orv-batch --info VIDEO.avi

Writes frames of an AVI file as numbered JPEG files into FRAMES_DIR, with the
names and bytes that the window's Convert gives them: the stem made from the
AVI's file name, the frame number padded with zeros, ".jpg".

Options:
  --in P              first track position of the marked range, 1-based (default 1)
  --out P             last track position of the marked range (default: the frame count)
  --inverse           write the frames outside the marked range
  --zero-numbering    number the written frames from 0 (the default)
  --plain-numbering   number them by track position (or from 1 with --inverse)
  --digits N          width of the frame number, 0..9 (default 5)
  --quality Q         JPEG quality, 1..100 (default 70)
  --jobs N            encoding threads (default: one per core it may run on)
  --keep-going        write every frame that can be decoded and list the others
                      at the end (by default the run stops at the first one)
  --info              print frame count, size, frame rate and codec, and what
                      was recovered from an incomplete file; write nothing
  --quiet             print errors only
  --help              print this text
  --version           print the program's version

A recording that was cut off (no index, sizes never written) converts with
every frame that made it to disk whole.

Exit status:
  0    every frame asked for written
  1    failure: the video cannot be read or holds no frames, FRAMES_DIR does
       not exist, a frame cannot be decoded (also with --keep-going) or a file
       cannot be written: any frame asked for and not written (the files of
       the frames before it stay; the summary says how many)
  2    usage error: unknown option, bad option value, range outside the file
  129  stopped by SIGHUP (the terminal closed)
  130  stopped by Ctrl-C (SIGINT)
  143  stopped by SIGTERM
       a stopped run finishes the frames being written (a second signal gives
       those up) and removes its temporary files; the files written stay. A
       third signal ends the program at once. A SIGINT or SIGHUP ignored when
       the program starts (nohup, a background job) stays ignored.

Files appear under their names only when whole, in the run's order: however a
run ends, the files it wrote are those of its first frames, without a gap (but
for the frames --keep-going passed over), and they are flushed to disk before
the program ends.
)";

namespace {

int64_t numberIn(const std::string& option, const std::string& text, int64_t low, int64_t high)
{
    int64_t value = 0;
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end || value < low || value > high)
        throw UsageError(option + " wants a number from " + std::to_string(low) + " to " + std::to_string(high) +
                         ", not '" + text + "'");
    return value;
}

}  // namespace

Options ParseOptions(const std::vector<std::string>& args)
{
    Options o;
    using Setter = std::function<void(const std::string&)>;
    const std::map<std::string, Setter> valued = {
        {"--in", [&](const std::string& v) { o.in = int32_t(numberIn("--in", v, INT32_MIN, INT32_MAX)); }},
        {"--out", [&](const std::string& v) { o.out = int32_t(numberIn("--out", v, INT32_MIN, INT32_MAX)); }},
        {"--digits", [&](const std::string& v) { o.digits = uint16_t(numberIn("--digits", v, 0, 9)); }},
        {"--quality", [&](const std::string& v) { o.quality = int(numberIn("--quality", v, 1, 100)); }},
        {"--jobs", [&](const std::string& v) { o.jobs = int(numberIn("--jobs", v, 1, 1024)); }},
    };
    const std::map<std::string, bool*> flags = {
        {"--inverse", &o.inverse}, {"--keep-going", &o.keepGoing}, {"--info", &o.info}, {"--quiet", &o.quiet},
        {"--help", &o.help}, {"--version", &o.version}};

    std::vector<std::string> operands;
    bool optionsEnd = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnd || arg.size() < 2 || arg[0] != '-') {
            operands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnd = true;
            continue;
        }
        const size_t equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        if (auto v = valued.find(name); v != valued.end()) {
            if (equals != std::string::npos)
                v->second(arg.substr(equals + 1));
            else if (i + 1 < args.size())
                v->second(args[++i]);
            else
                throw UsageError(name + " wants a value");
        } else if (auto f = flags.find(arg); f != flags.end()) {
            *f->second = true;
        } else if (arg == "--zero-numbering" || arg == "--plain-numbering") {
            o.zeroNumbering = arg == "--zero-numbering";
        } else if (arg == "-h") {
            o.help = true;
        } else {
            throw UsageError("unknown option " + arg + " (see --help)");
        }
    }
    if (o.help || o.version)
        return o;
    const size_t wanted = o.info ? 1 : 2;
    if (operands.size() < wanted || operands.size() > 2)
        throw UsageError(o.info ? "expected VIDEO.avi (see --help)" : "expected VIDEO.avi and FRAMES_DIR (see --help)");
    o.video = operands[0];
    if (operands.size() > 1)
        o.framesDir = operands[1];
    return o;
}

}  // namespace batch
