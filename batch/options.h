#pragma once

// The command line of avi2orv-batch.

#include "platform/errors/errors.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace batch {

// A command line that cannot be run as written.
class UsageError : public avi2orv::Error {
public:
    using avi2orv::Error::Error;
};

// The I-th of N shards, I counted from 0.
struct Shard {
    int index = 0;
    int count = 1;
};

enum class ProgressFormat { Terminal, Json };

struct Options {
    std::vector<std::string> videos;  // in the order given; --files-from's follow
    std::string filesFrom;            // a list of videos, one path a line; "-": standard input
    std::string framesDir;
    std::optional<int32_t> in, out;  // track positions, 1-based
    bool inverse = false;
    bool zeroNumbering = true;
    uint16_t digits = 5;
    int quality = 70;
    int jobs = 0;  // 0: one per core
    int32_t every = 1;               // every K-th frame of those asked for
    std::optional<double> seconds;   // the frame shown at each S seconds instead
    Shard shard;
    bool resume = false;
    std::string manifest;  // empty: none
    ProgressFormat progress = ProgressFormat::Terminal;
    bool keepGoing = false;
    bool info = false;
    bool quiet = false;
    bool help = false;
    bool version = false;
};

// Throws UsageError with a one-line explanation.
Options ParseOptions(const std::vector<std::string>& args);

extern const char* const kHelpText;

// Exit codes, as --help documents them.
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
// Stopped by a signal: 128 + its number, as a shell reports it (130 for Ctrl-C,
// 143 for SIGTERM, 129 for SIGHUP).
constexpr int kExitSignalBase = 128;

}  // namespace batch
