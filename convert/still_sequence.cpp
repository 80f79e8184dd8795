/*
 * Puts stills in place by index, whatever order threads hand them in: early ones wait in a map,
 * and the call that supplies the index whose turn it is commits the unbroken run starting there.
 */
#include "convert/still_sequence.h"

#include <utility>

namespace avi2orv {

StillSequence::StillSequence(std::atomic<size_t>& committed, std::function<void(size_t)> onCommit)
    : committed_(committed), onCommit_(std::move(onCommit))
{
}

StillSequence::~StillSequence() = default;

std::optional<StillSequence::Failure> StillSequence::finished(size_t index, StillFile still)
{
    std::lock_guard lock(mutex_);
    if (failed_ || index < next_) return std::nullopt;
    waiting_.emplace(index, std::move(still));
    return commitDue();
}

std::optional<StillSequence::Failure> StillSequence::passedOver(size_t index)
{
    std::lock_guard lock(mutex_);
    if (failed_ || index < next_) return std::nullopt;
    waiting_.emplace(index, std::nullopt);
    return commitDue();
}

std::optional<StillSequence::Failure> StillSequence::commitDue()
{
    // With next_ at 2 and stills 3 and 4 waiting, the arrival of 2 commits all three and leaves
    // next_ at 5.
    for (auto next = waiting_.find(next_); next != waiting_.end(); next = waiting_.find(next_)) {
        if (next->second) {
            try {
                next->second->commit();
            } catch (const std::exception& e) {
                failed_ = true;
                // Copied out before clear() destroys the entry that next points at.
                Failure failure{next->first, e.what()};
                waiting_.clear();
                return failure;
            }
            ++committed_;
            if (onCommit_) onCommit_(next->first);
        }
        waiting_.erase(next);
        ++next_;
    }
    return std::nullopt;
}

}  // namespace avi2orv
