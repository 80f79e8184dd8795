/*
 * Collects what becomes of each job and turns it into one outcome. A written still leaves its hash
 * in hashes_ and goes to the sequence, whose callback committed() moves the hash to done_. Hashed
 * and undecodable jobs tell the sequence to pass over their index, and errors it returns go to
 * failure.
 */
#include "batch/run_record.h"

#include "platform/errors/errors.h"

#include <algorithm>

namespace batch {

void FirstFailure::record(size_t index, const std::string& message)
{
    std::lock_guard lock(mutex_);
    // The index starts at SIZE_MAX, so a first failure gets in; at an equal index the earlier
    // message stays.
    if (index < index_.load()) {
        index_ = index;
        // outcome() takes an empty message for no failure.
        message_ = message.empty() ? "unknown error" : message;
    }
}


bool FirstFailure::before(size_t index) const { return index_.load() < index; }

std::string FirstFailure::message() const
{
    std::lock_guard lock(mutex_);
    return message_;
}

RunRecord::RunRecord(const std::vector<StillJob>& jobs, const ConversionSettings& settings,
                     std::atomic<size_t>& written)
    : jobs_(jobs), settings_(settings), stills_(settings.folder),
      sequence_(std::in_place, written, [this](size_t index) { committed(index); })
{
}

bool RunRecord::undecodable(size_t index)
{
    const int32_t position = jobs_[index].frame.position;
    if (!settings_.keepGoing) {
        failure.record(index, avi2orv::UndecodableFrameError(position).what());
        return false;
    }
    {
        std::lock_guard lock(mutex_);
        passedOver_.push_back(position);
    }
    // mutex_ is released by now, because committed(), the sequence's callback, locks it too.
    if (auto failed = sequence_->passedOver(index)) failure.record(failed->index, failed->message);
    return true;
}

void RunRecord::written(size_t index, avi2orv::StillFile still, std::string hash)
{
    {
        std::lock_guard lock(mutex_);
        // Stored before the sequence hears of the still, since committed() looks the hash up by
        // index.
        hashes_[index] = std::move(hash);
    }
    if (auto failed = sequence_->finished(index, std::move(still))) failure.record(failed->index, failed->message);
}

void RunRecord::hashed(size_t index, std::string hash)
{
    {
        std::lock_guard lock(mutex_);
        done_.emplace_back(index, std::move(hash));
    }
    if (auto failed = sequence_->passedOver(index)) failure.record(failed->index, failed->message);
}

void RunRecord::committed(size_t index)
{
    std::lock_guard lock(mutex_);
    ++committed_;
    const auto hash = hashes_.find(index);
    done_.emplace_back(index, hash == hashes_.end() ? std::string() : std::move(hash->second));
    if (hash != hashes_.end()) hashes_.erase(hash);
}

ConversionOutcome RunRecord::outcome(const std::atomic<int>& stops)
{
    // Goes first, while mutex_ is free and before stills_ is finished and the results are read.
    sequence_.reset();
    ConversionOutcome result;
    result.error = failure.message();
    try {
        stills_.finish();
    } catch (const std::exception& e) {
        if (result.error.empty()) result.error = e.what();
    }
    std::lock_guard lock(mutex_);
    std::sort(passedOver_.begin(), passedOver_.end());
    result.undecodable = passedOver_;
    std::sort(done_.begin(), done_.end());
    result.done = std::move(done_);
    const size_t toWrite = size_t(std::count_if(jobs_.begin(), jobs_.end(), [](const StillJob& j) { return j.write; }));
    // A stop that comes when every still to write is in place, say 10 of 10, is no interruption.
    result.interrupted = result.error.empty() && stops.load() > 0 && committed_ < toWrite;
    return result;
}

}  // namespace batch
