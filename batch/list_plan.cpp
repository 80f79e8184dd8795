/*
 * Turns the command line into the material of a run: the paths, the checked folder, and each
 * opened video's stills and stem. A video's stills come from its marks, which become a plan that
 * the selection then thins out. Nothing is written here, and bad input leaves as a UsageError or a
 * Failure. The same options and the same video must give the same stills each time, since a caller
 * may plan first and ask again when converting.
 */
#include "batch/list_plan.h"

#include "batch/open_video.h"
#include "platform/errors/errors.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>

namespace batch {
namespace {

void readLines(std::istream& in, std::vector<std::string>& into)
{
    // A last line without a newline still counts; spaces within a line stay part of its path.
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) into.push_back(line);
}

avi2orv::TrackMarks marksFor(const Options& o, int32_t frameCount, const std::string& named)
{
    // Positions count from 1, and a missing option falls back to the track's end on its side: --in
    // 90 alone on 100 frames marks 90 to 100.
    avi2orv::TrackMarks marks{1, frameCount, o.in.value_or(1), o.out.value_or(frameCount)};
    const std::string range = "1.." + std::to_string(frameCount) + named;
    auto check = [&](const char* option, const std::optional<int32_t>& position) {
        if (position && (*position < 1 || *position > frameCount))
            throw UsageError(std::string(option) + " " + std::to_string(*position) + " lies outside " + range);
    };
    check("--in", o.in);
    check("--out", o.out);
    // Both ends lie in range by now, so they can only cross when both options were given.
    if ((o.in || o.out) && marks.selStart > marks.selEnd)
        throw UsageError("--in " + std::to_string(marks.selStart) + " comes after --out " +
                         std::to_string(marks.selEnd));
    return marks;
}

}  // namespace

std::vector<std::string> ListedVideos(const Options& o)
{
    std::vector<std::string> videos = o.videos;
    if (o.filesFrom == "-") {
        readLines(std::cin, videos);
    } else if (!o.filesFrom.empty()) {
        std::ifstream list(o.filesFrom);
        if (!list) throw Failure("cannot read " + o.filesFrom + ": " + std::strerror(errno));
        readLines(list, videos);
    }
    return videos;
}

std::string FramesFolder(const std::string& dir)
{
    if (!std::filesystem::is_directory(dir)) throw Failure("Output Directory does not exist! (" + dir + ")");
    // Callers join folder and file name by plain concatenation, hence the slash.
    return dir.ends_with('/') ? dir : dir + "/";
}

Stills StillsOf(const Options& o, const decoder::VideoSource& source, const std::string& path, bool named)
{
    const int32_t frameCount = source.info().frameCount;
    if (frameCount < 1) throw Failure(std::string(avi2orv::NoFramesError().what()) + " (" + path + ")");
    const avi2orv::RunPlan plan(marksFor(o, frameCount, named ? " of " + path : ""), o.inverse, o.zeroNumbering);
    return SelectStills(plan, o.inverse || o.zeroNumbering, Selection{o.every, o.seconds}, source);
}

std::string StemOf(const std::string& path)
{
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, which keeps the whole
    // path.
    std::string stem = path.substr(path.find_last_of('/') + 1);
    avi2orv::MakeBaseName(stem);
    return stem;
}

void CheckStems(const std::vector<PlannedVideo>& videos)
{
    std::map<std::string, const PlannedVideo*> byStem;
    for (const PlannedVideo& video : videos) {
        if (!video.readable) continue;
        // emplace leaves an earlier entry in place, so the message names the first video with the
        // stem and then this one.
        const auto [first, fresh] = byStem.emplace(video.stem, &video);
        if (!fresh)
            throw UsageError(first->second->path + " and " + video.path + " would write the same files (" +
                             video.stem + "...jpg)");
    }
}

}  // namespace batch
