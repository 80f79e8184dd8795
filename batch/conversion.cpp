#include "batch/conversion.h"

#include "batch/frame_queue.h"
#include "convert/jpeg_writer.h"

#include <limits>
#include <mutex>
#include <thread>

namespace batch {
namespace {

// Pictures held between decoding and writing: enough to keep every encoder busy
// while the decoder runs ahead, few enough that memory stays flat.
constexpr size_t kFramesPerJob = 2;
constexpr size_t kMaxQueuedBytes = 64u << 20;

constexpr size_t kNone = std::numeric_limits<size_t>::max();

// The failure earliest in the run's order. Frames before it are still written,
// so what a failed run leaves does not depend on the number of threads.
class FirstFailure {
public:
    void record(size_t index, const std::string& message)
    {
        std::lock_guard lock(mutex_);
        if (index < index_.load()) {
            index_ = index;
            message_ = message.empty() ? "unknown error" : message;
        }
    }
    bool failed() const { return index_.load() != kNone; }
    bool before(size_t index) const { return index_.load() < index; }
    std::string message() const
    {
        std::lock_guard lock(mutex_);
        return message_;
    }

private:
    mutable std::mutex mutex_;
    std::atomic<size_t> index_{kNone};
    std::string message_;
};

// As SaveAsJPEG does it: the file is created before the picture is compressed.
void writeJpeg(const FrameJob& job, int quality)
{
    const Picture& picture = job.picture;
    avi2orv::WholeFile file(job.path);
    const avi2orv::RgbRows rows{picture.width, picture.height, picture.topRow(),
                                -static_cast<std::ptrdiff_t>(picture.stride), avi2orv::TripleOrder::Bgr};
    file.write(avi2orv::CompressJpeg(rows, quality));
}

std::string undecodable(const avi2orv::NumberedFrame& frame)
{
    return "frame " + std::to_string(int64_t(frame.position) - 1) + " (track position " +
           std::to_string(frame.position) + ") cannot be decoded";
}

}  // namespace

ConversionOutcome RunConversion(decoder::VideoSource& source, const std::vector<avi2orv::NumberedFrame>& plan,
                                const ConversionSettings& settings, const std::atomic<bool>& interrupt,
                                std::atomic<size_t>& written)
{
    const size_t jobs = size_t(settings.jobs > 0 ? settings.jobs : 1);
    FrameQueue queue(jobs * kFramesPerJob, kMaxQueuedBytes);
    FirstFailure failure;

    auto encode = [&] {
        while (std::optional<FrameJob> job = queue.pop()) {
            if (!interrupt.load() && !failure.before(job->index)) {
                try {
                    writeJpeg(*job, settings.quality);
                    ++written;
                } catch (const std::exception& e) {
                    failure.record(job->index, e.what());
                }
            }
            queue.recycle(std::move(job->picture));
        }
    };
    std::vector<std::jthread> encoders;
    for (size_t i = 0; i < jobs && i < plan.size(); ++i)
        encoders.emplace_back(encode);

    for (size_t i = 0; i < plan.size() && !interrupt.load() && !failure.failed(); ++i) {
        const avi2orv::NumberedFrame& frame = plan[i];
        try {
            FrameJob job{i, avi2orv::MakeOutputFileName(settings.folder, settings.stem, frame.number, settings.digits),
                         {}};
            {
                // Letting go of the decoder's picture before the next frame lets
                // it decode into the same buffer again.
                const std::shared_ptr<const decoder::DibImage> image = source.frame(frame.position - 1);
                if (!image) {
                    failure.record(i, undecodable(frame));
                    break;
                }
                job.picture = queue.reserve(image->stride() * size_t(image->height()));
                job.picture.copy(*image);
            }
            queue.push(std::move(job));
        } catch (const std::exception& e) {
            failure.record(i, e.what());
            break;
        }
    }
    queue.close();
    encoders.clear();

    ConversionOutcome outcome;
    outcome.error = failure.message();
    outcome.interrupted = outcome.error.empty() && interrupt.load() && written.load() < plan.size();
    return outcome;
}

}  // namespace batch
