/*
 * Turns the command line into an Options. One pass over the arguments sorts them into options and
 * operands; two tables, one for options with a value and one for flags, write straight into the
 * result, and numberIn, shardIn and secondsIn convert and check values as they are met. What
 * depends on several arguments is checked after the pass, when the operands are divided into
 * videos and the folder. Every refusal is a UsageError.
 */
#include "batch/options.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <functional>
#include <map>

namespace batch {

// The defaults and ranges in this text are written by hand: a change to a default in Options or to
// a bound in ParseOptions has to be made here too.
const char* const kHelpText = R"(Usage: avi2orv-batch [options] VIDEO... FRAMES_DIR
       avi2orv-batch [options] --files-from LIST FRAMES_DIR
       avi2orv-batch --info VIDEO

Writes frames of video files as numbered JPEG files into FRAMES_DIR, with the
names and bytes that the window's Convert gives them: the stem made from the
video's file name, the frame number padded with zeros, ".jpg". Several videos
are written one after the other, each with its own stem; two whose stems are
the same would write the same files and are refused.

Options:
  --in P              first track position of the marked range, 1-based (default 1)
  --out P             last track position of the marked range (default: the frame count)
  --inverse           write the frames outside the marked range
  --zero-numbering    number the written frames from 0 (the default)
  --plain-numbering   number them by track position (or from 1 with --inverse)
  --digits N          width of the frame number, 0..9 (default 5)
  --quality Q         JPEG quality, 1..100 (default 70)
  --jobs N            encoding threads (default: one per core it may run on)
  --every K           write every K-th of those frames (default 1), numbered by
                      position, or counted with zero numbering or --inverse
  --seconds S         write the frame shown at each S seconds of the time line
                      (at 0, S, 2S, ...), numbered as with --every
  --files-from LIST   also write the videos listed in LIST, one path a line
                      (- for standard input)
  --shard I/N         write the I-th of N shards (I from 0 to N-1) of all the
                      frames asked for: N runs anywhere write together the
                      files one run writes, each shard beginning where a
                      decoder can begin
  --resume            keep the files already in place and whole (a JPEG with its
                      end marker, and the size and time the manifest records)
  --manifest FILE     write FILE when the run ends: a CSV row for each still
  --progress json     report progress as JSON lines on standard error
  --keep-going        write every frame that can be decoded and every video that
                      can be read, and list the others (by default the run
                      stops at the first one)
  --info              print frame count, size, frame rate and codec, and what
                      was recovered from an incomplete file; write nothing
  --quiet             print errors only
  --help              print this text
  --version           print the program's version

A recording that was cut off (no index, sizes never written) converts with
every frame that made it to disk whole.

The manifest's columns: still (the file's name), source (the video as given),
frame (its track position), seconds (its place on the time line), keyframe (1
where a decoder can begin), pixels (MurmurHash3, 128 bits, of the frame's
RGB24 pixels, top row first, as ffmpeg -f framehash -hash murmur3 gives it),
size and mtime (the file's bytes and its time of change in nanoseconds).

Exit status:
  0    every frame asked for written (or kept with --resume)
  1    failure: a video cannot be read or holds no frames, FRAMES_DIR does
       not exist, a frame cannot be decoded (also with --keep-going), a file
       or the manifest cannot be written: any frame asked for and not written
       (the files of the frames before it stay; the summary says how many)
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

// Takes the whole text as one decimal number. Empty text, trailing characters, a leading plus
// sign, a value too large for 64 bits and one outside low to high all end in the same message. The
// bounds also make the callers' casts to smaller types lossless, so they must stay within the type
// cast to.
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

// Reads "1/4" as index 1 of count 4. "4/4" is refused, as the index may go up to count - 1, here
// 3.
Shard shardIn(const std::string& text)
{
    const size_t slash = text.find('/');
    // It only throws; the Shard return type lets it stand in a return statement.
    const auto fail = [&]() -> Shard {
        throw UsageError("--shard wants I/N, the I-th of N shards counted from 0 (0/4 to 3/4), not '" + text + "'");
    };
    if (slash == std::string::npos) return fail();
    Shard shard;
    try {
        // The count is read first because it sets the upper bound of the index.
        shard.count = int(numberIn("--shard", text.substr(slash + 1), 1, 1000000));
        shard.index = int(numberIn("--shard", text.substr(0, slash), 0, shard.count - 1));
    } catch (const UsageError&) {
        // numberIn's message would show just one half of the text, so it is replaced by the one
        // that explains I/N.
        return fail();
    }
    return shard;
}

// A decimal number of seconds above 0, as "2", "0.5" or "1.25".
double secondsIn(const std::string& text)
{
    // Without a point, substr(0, npos) takes the whole text and the fraction is empty.
    const size_t point = text.find('.');
    const std::string whole = text.substr(0, point), part = point == std::string::npos ? "" : text.substr(point + 1);
    const auto decimal = [](unsigned char c) { return std::isdigit(c) != 0; };
    // Digits alone are let through on both sides of the first point, which keeps out signs,
    // exponents, a second point and the "inf" or "nan" that stod would accept.
    const bool digits = std::all_of(whole.begin(), whole.end(), decimal) && std::all_of(part.begin(), part.end(), decimal);
    // The 0 put in front lets ".5" be read as 0.5; "2." passes as 2, while "." has no digit and is
    // refused. The whole part may have nine digits at most. Whatever fails a test becomes 0 and is
    // refused below together with a real 0.
    const double value = digits && (!whole.empty() || !part.empty()) && whole.size() < 10 ? std::stod("0" + text) : 0;
    if (!(value > 0)) throw UsageError("--seconds wants a number of seconds above 0, as 2 or 0.5, not '" + text + "'");
    return value;
}

}  // namespace

// Options and operands may be mixed in any order, and an option given twice keeps its last value.
Options ParseOptions(const std::vector<std::string>& args)
{
    Options o;
    using Setter = std::function<void(const std::string&)>;
    // The setters hold references to o, so the table must not outlive this call. --in and --out
    // accept any 32-bit number, 0 and negative ones included: nothing here compares them with each
    // other or with a video's length.
    const std::map<std::string, Setter> valued = {
        {"--in", [&](const std::string& v) { o.in = int32_t(numberIn("--in", v, INT32_MIN, INT32_MAX)); }},
        {"--out", [&](const std::string& v) { o.out = int32_t(numberIn("--out", v, INT32_MIN, INT32_MAX)); }},
        {"--digits", [&](const std::string& v) { o.digits = uint16_t(numberIn("--digits", v, 0, 9)); }},
        {"--quality", [&](const std::string& v) { o.quality = int(numberIn("--quality", v, 1, 100)); }},
        {"--jobs", [&](const std::string& v) { o.jobs = int(numberIn("--jobs", v, 1, 1024)); }},
        {"--every", [&](const std::string& v) { o.every = int32_t(numberIn("--every", v, 1, INT32_MAX)); }},
        {"--seconds", [&](const std::string& v) { o.seconds = secondsIn(v); }},
        {"--shard", [&](const std::string& v) { o.shard = shardIn(v); }},
        {"--files-from", [&](const std::string& v) { o.filesFrom = v; }},
        {"--manifest", [&](const std::string& v) { o.manifest = v; }},
        {"--progress",
         [&](const std::string& v) {
             if (v != "json") throw UsageError("--progress wants json, not '" + v + "'");
             o.progress = ProgressFormat::Json;
         }},
    };
    // Pointers to the members of o, which a match sets to true; no flag can be switched off again.
    const std::map<std::string, bool*> flags = {
        {"--inverse", &o.inverse}, {"--keep-going", &o.keepGoing}, {"--info", &o.info},     {"--quiet", &o.quiet},
        {"--resume", &o.resume},   {"--help", &o.help},            {"--version", &o.version}};

    std::vector<std::string> operands;
    bool optionsEnd = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" and an empty argument are operands, being shorter than two characters.
        if (optionsEnd || arg.size() < 2 || arg[0] != '-') {
            operands.push_back(arg);
            continue;
        }
        // After "--" a video whose name begins with a dash can be given.
        if (arg == "--") {
            optionsEnd = true;
            continue;
        }
        // Split at the first equals sign: "--manifest=a=b" names the file a=b. With no sign,
        // substr takes the whole argument.
        const size_t equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        // Without an equals sign the next argument is the value whatever it looks like, so "--in
        // -3" sets -3 and does not look for an option of that name. Flags are looked up by the
        // whole argument, hence "--quiet=1" is an unknown option.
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
            // Of the two numbering options the later one counts.
            o.zeroNumbering = arg == "--zero-numbering";
        } else if (arg == "-h") {
            o.help = true;
        } else {
            throw UsageError("unknown option " + arg + " (see --help)");
        }
    }
    // Returned before the operands are counted, so --help works alone. The pass above is already
    // done by then: a bad value beside --help is still an error.
    if (o.help || o.version)
        return o;
    if (o.info) {
        // A second operand is accepted but not used, so --info can be added to a VIDEO FRAMES_DIR
        // command line.
        if (operands.empty() || operands.size() > 2) throw UsageError("expected VIDEO.avi (see --help)");
        o.videos = {operands[0]};
        return o;
    }
    // With --files-from the folder alone is enough, since the videos can all come from the list.
    // The list itself is not read here.
    if (operands.size() < (o.filesFrom.empty() ? 2u : 1u))
        throw UsageError("expected VIDEO.avi and FRAMES_DIR (see --help)");
    // An explicit "--every 1" is the same as the default and passes together with --seconds.
    if (o.every > 1 && o.seconds) throw UsageError("--every and --seconds do not go together");
    // The count checked above guarantees a last operand. "a.avi b.avi out" gives two videos and
    // the folder out; with --files-from, videos may be left empty.
    o.framesDir = operands.back();
    o.videos.assign(operands.begin(), operands.end() - 1);
    return o;
}

}  // namespace batch
