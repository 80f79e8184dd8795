#include "convert/frame_writer.h"

#include "convert/jpeg_writer.h"
#include "convert/save_as_jpeg.h"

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
        Compressed result;
        if (!failure_) {
            lock.unlock();
            try {
                result.bytes = CompressPicture(job.picture, job.quality);
            } catch (...) {
                result.error = std::current_exception();
            }
            job.picture = QImage();
            lock.lock();
        }
        compressed_.emplace(job.ticket, std::make_pair(std::move(job.path), std::move(result)));
        if (!writing_) writeInOrder(lock);
    }
}

// Writes the files whose turn has come, one worker at a time, outside the lock.
// Once a file has failed, those after it are dropped unwritten.
void FrameWriter::writeInOrder(std::unique_lock<std::mutex>& lock)
{
    writing_ = true;
    for (auto next = compressed_.find(written_ + 1); next != compressed_.end();
         next = compressed_.find(written_ + 1)) {
        auto [path, result] = std::move(next->second);
        compressed_.erase(next);
        if (!failure_) {
            lock.unlock();
            std::exception_ptr error = result.error;
            try {
                // As SaveAsJPEG does: the file is created before the library's error counts.
                WholeFile file(path);
                if (error) std::rethrow_exception(error);
                file.write(result.bytes);
            } catch (...) {
                error = std::current_exception();
            }
            lock.lock();
            if (error && !failure_) failure_ = Failure{written_ + 1, error};
        }
        ++written_;
        --inHand_;
        room_.notify_one();
    }
    writing_ = false;
    if (inHand_ == 0) done_.notify_all();
}

}  // namespace avi2orv
