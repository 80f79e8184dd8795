/*
 * One mutex guards the queue, the counters and the stored failure, and workers let go of it while
 * they compress and place a still. A job goes from write() through jobs_ to work(), which passes
 * it to writeStill() and then counts it out of inHand_. Both waits of the feeding thread hang on
 * that count: write() needs room, finish() needs zero.
 */
#include "convert/frame_writer.h"

#include "convert/save_as_jpeg.h"
#include "convert/still_file.h"
#include "platform/errors/errors.h"

#include <algorithm>

namespace avi2orv {

FrameWriter::FrameWriter(int workers) : maxInHand_(size_t(2 * std::max(1, workers) + 1))
{
    for (int i = 0; i < std::max(1, workers); ++i)
        workers_.emplace_back([this] { work(); });
}

FrameWriter::~FrameWriter()
{
    finish();
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    work_.notify_all();
    for (std::thread& worker : workers_) worker.join();
}

uint64_t FrameWriter::write(QImage picture, std::string path, int quality)
{
    std::unique_lock lock(mutex_);
    room_.wait(lock, [this] { return inHand_ < maxInHand_; });
    const uint64_t ticket = ++handedOver_;
    // Tickets run on across finish(), so a new sequence notes which one is its index 0.
    if (!sequence_) {
        sequence_.emplace(placed_);
        firstTicket_ = ticket;
    }
    ++inHand_;
    jobs_.push_back({ticket, std::move(picture), std::move(path), quality});
    work_.notify_one();
    return ticket;
}

std::optional<FrameWriter::Failure> FrameWriter::failure()
{
    std::lock_guard lock(mutex_);
    return failure_;
}

std::optional<FrameWriter::Failure> FrameWriter::finish()
{
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return inHand_ == 0; });
    // No worker is inside the sequence now: writeStill() uses it without the mutex, but its job
    // counts in inHand_ until after it returns.
    sequence_.reset();  // the stills behind one that failed go
    return std::exchange(failure_, std::nullopt);
}

void FrameWriter::work()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        work_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        if (jobs_.empty()) return;
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        // Nothing after a failed still is begun.
        if (!failure_ || job.ticket < failure_->ticket) {
            lock.unlock();
            std::optional<Failure> result = writeStill(job);
            lock.lock();
            if (result) failed(*result);
        }
        // Skipped jobs are counted out too, or finish() would wait for ever.
        --inHand_;
        room_.notify_one();
        if (inHand_ == 0) done_.notify_all();
    }
}

// As SaveAsJPEG does it: the still is opened before the picture is compressed.
// The sequence puts it in place once those before it are.
std::optional<FrameWriter::Failure> FrameWriter::writeStill(Job& job)
{
    try {
        StillFile still(job.path);
        still.write(CompressPicture(job.picture, job.quality));
        job.picture = QImage();
        // The still reported need not be this job's: with firstTicket_ 8, index 2 is ticket 10.
        if (auto failed = sequence_->finished(size_t(job.ticket - firstTicket_), std::move(still)))
            return Failure{firstTicket_ + failed->index, std::make_exception_ptr(Error(failed->message))};
    } catch (...) {
        return Failure{job.ticket, std::current_exception()};
    }
    return std::nullopt;
}

void FrameWriter::failed(Failure failure)
{
    // Workers may report out of order, so the lowest ticket stays: 5 replaces 7, but 9 does not
    // replace 5.
    if (!failure_ || failure.ticket < failure_->ticket) failure_ = std::move(failure);
}

}  // namespace avi2orv
