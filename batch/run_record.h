#pragma once

// What every thread of one video's conversion shares: the order its stills
// are put in place, how it has failed so far, what it passed over and what it
// has done. Safe to use from any thread.

#include "batch/conversion.h"
#include "convert/still_file.h"
#include "convert/still_sequence.h"

#include <atomic>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace batch {

// The failure earliest in the run's order. Frames before it are still written,
// so what a failed run leaves does not depend on the number of threads.
class FirstFailure {
public:
    void record(size_t index, const std::string& message);
    bool before(size_t index) const;
    std::string message() const;

private:
    mutable std::mutex mutex_;
    std::atomic<size_t> index_{SIZE_MAX};
    std::string message_;
};

class RunRecord {
public:
    // Each file put in place adds one to written.
    RunRecord(const std::vector<StillJob>& jobs, const ConversionSettings& settings, std::atomic<size_t>& written);

    FirstFailure failure;

    // A frame that cannot be decoded; returns whether the run goes on.
    bool undecodable(size_t index);
    // The job at index has its file written: it goes in place in its turn.
    void written(size_t index, avi2orv::StillFile still, std::string hash);
    // The job at index, a still already in place, has its pixels hashed.
    void hashed(size_t index, std::string hash);

    // Once every thread is done: what waits behind a frame that never came
    // goes, and what was written is flushed to disk.
    ConversionOutcome outcome(const std::atomic<int>& stops);

private:
    void committed(size_t index);

    const std::vector<StillJob>& jobs_;
    const ConversionSettings& settings_;
    avi2orv::StillRun stills_;
    std::mutex mutex_;
    std::vector<int32_t> passedOver_;
    std::map<size_t, std::string> hashes_;  // of the frames written, until they are in place
    std::vector<std::pair<size_t, std::string>> done_;
    size_t committed_ = 0;
    std::optional<avi2orv::StillSequence> sequence_;
};

}  // namespace batch
