#pragma once

// The stills of one run put in place strictly in the run's order, whatever order
// several threads finish them in: whatever stops a run (a signal, a failed
// frame, a full disk), the files it leaves are those of its first k frames,
// with no hole. A still finished ahead of its turn waits for the ones before
// it; when one of those never comes, it and every later one are discarded as
// the sequence ends.

#include "convert/still_file.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace avi2orv {

class StillSequence {
public:
    struct Failure {
        size_t index;
        std::string message;
    };

    // Each still put in place adds one to committed, which other threads may
    // watch, and is told to onCommit with its index, under the sequence's lock.
    explicit StillSequence(std::atomic<size_t>& committed, std::function<void(size_t index)> onCommit = {});
    ~StillSequence();  // the stills still waiting are discarded

    // The written still of the run's frame at index (from 0, each index once).
    // Commits it, and the waiting ones that follow it, once its turn has come.
    // A commit that fails ends the sequence there: the failure is returned (it
    // may be that of a waiting still) and nothing after it is committed.
    std::optional<Failure> finished(size_t index, StillFile still);
    // The frame at index has no still (a run that keeps going passed it over):
    // its turn goes to the next one. Returns as finished does.
    std::optional<Failure> passedOver(size_t index);

private:
    std::optional<Failure> commitDue();

    std::mutex mutex_;
    std::map<size_t, std::optional<StillFile>> waiting_;  // nullopt: passed over
    std::atomic<size_t>& committed_;
    const std::function<void(size_t)> onCommit_;
    size_t next_ = 0;  // the index whose turn it is
    bool failed_ = false;
};

}  // namespace avi2orv
