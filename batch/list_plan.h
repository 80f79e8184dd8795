#pragma once

// The plan of a run over its list of videos, worked out before anything is
// written: which videos, the stills each one gets and where its stills may be
// cut for shards, the same in every shard.

#include "batch/frame_selection.h"
#include "batch/options.h"
#include "batch/shard_split.h"

#include <string>
#include <vector>

namespace batch {

// The videos of the command line, then those of --files-from, one path a line
// (empty lines passed over). Throws Failure when the list cannot be read.
std::vector<std::string> ListedVideos(const Options& o);

// The frames folder with its final "/"; throws Failure when it is no folder.
std::string FramesFolder(const std::string& dir);

// The stills of an opened video as the command line asks for them. Throws
// UsageError when --in or --out lies outside it (its message names the video
// when `named`), Failure when it holds no frames.
Stills StillsOf(const Options& o, const decoder::VideoSource& source, const std::string& path, bool named);

std::string StemOf(const std::string& path);

struct PlannedVideo {
    std::string path;
    std::string stem;
    bool readable = true;  // false: reported, and passed over with --keep-going
    VideoStills stills;
};

// Throws UsageError when two readable videos would write the same files.
void CheckStems(const std::vector<PlannedVideo>& videos);

}  // namespace batch
