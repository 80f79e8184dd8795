#include "batch/conversion.h"

#include "batch/frame_queue.h"
#include "convert/jpeg_writer.h"

#include <algorithm>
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

std::string undecodable(const avi2orv::NumberedFrame& frame)
{
    return "frame " + std::to_string(int64_t(frame.position) - 1) + " (track position " +
           std::to_string(frame.position) + ") cannot be decoded";
}

// As SaveAsJPEG does it: the file is created before the picture is compressed.
void writeJpeg(const decoder::DibImage& picture, const std::string& path, int quality)
{
    avi2orv::WholeFile file(path);
    const avi2orv::RgbRows rows{picture.width(), picture.height(), picture.topRow(0),
                                -static_cast<std::ptrdiff_t>(picture.stride()), avi2orv::TripleOrder::Bgr};
    file.write(avi2orv::CompressJpeg(rows, quality));
}

std::string outputPath(const ConversionSettings& settings, const avi2orv::NumberedFrame& frame)
{
    return avi2orv::MakeOutputFileName(settings.folder, settings.stem, frame.number, settings.digits);
}

ConversionOutcome outcomeOf(const FirstFailure& failure, const std::atomic<bool>& interrupt, size_t written,
                            size_t frames)
{
    ConversionOutcome outcome;
    outcome.error = failure.message();
    outcome.interrupted = outcome.error.empty() && interrupt.load() && written < frames;
    return outcome;
}

// When every frame decodes on its own, each job takes the next frame of the
// run and does all of it: decoding, converting, compressing, writing. Frames
// are taken in the run's order, so every frame before a failing one has been
// taken and is finished; a job holds one frame at a time.
ConversionOutcome convertFramesApart(decoder::VideoSource& source, const avi2orv::RunPlan& plan,
                                     const ConversionSettings& settings, size_t jobs,
                                     const std::atomic<bool>& interrupt, std::atomic<size_t>& written)
{
    FirstFailure failure;
    std::atomic<size_t> next{0};
    auto work = [&](decoder::VideoSource& from) {
        decoder::DibImage picture;  // the job's own, reused frame after frame
        for (size_t i = next++; i < plan.size() && !interrupt.load() && !failure.before(i); i = next++) {
            const avi2orv::NumberedFrame frame = plan[i];
            try {
                const std::shared_ptr<const decoder::DecodedFrame> decoded = from.decoded(frame.position - 1);
                if (!decoded || !decoded->toDib(picture)) {
                    failure.record(i, undecodable(frame));
                    return;
                }
                writeJpeg(picture, outputPath(settings, frame), settings.quality);
                ++written;
            } catch (const std::exception& e) {
                failure.record(i, e.what());
                return;
            }
        }
    };
    {
        // Each with a decoder of its own, on one thread: its frames are apart.
        std::vector<std::jthread> helpers;
        for (size_t j = 0; j < jobs && j < plan.size(); ++j)
            helpers.emplace_back([&] {
                decoder::VideoSource own(source.file());
                work(own);
            });
    }
    return outcomeOf(failure, interrupt, written.load(), plan.size());
}

}  // namespace

ConversionOutcome RunConversion(decoder::VideoSource& source, const avi2orv::RunPlan& plan,
                                const ConversionSettings& settings, const std::atomic<bool>& interrupt,
                                std::atomic<size_t>& written)
{
    const size_t jobs = size_t(settings.jobs > 0 ? settings.jobs : 1);
    if (source.framesIndependent()) return convertFramesApart(source, plan, settings, jobs, interrupt, written);
    FrameQueue queue(jobs * kFramesPerJob, kMaxQueuedBytes);
    FirstFailure failure;

    auto encode = [&] {
        decoder::DibImage picture;  // each encoder's own, reused frame after frame
        while (std::optional<FrameJob> job = queue.pop()) {
            if (!interrupt.load() && !failure.before(job->index)) {
                try {
                    if (!job->picture->toDib(picture))
                        failure.record(job->index, undecodable(plan[job->index]));
                    else {
                        writeJpeg(picture, job->path, settings.quality);
                        ++written;
                    }
                } catch (const std::exception& e) {
                    failure.record(job->index, e.what());
                }
            }
            job->picture.reset();
            queue.release(job->bytes);
        }
    };
    std::vector<std::jthread> encoders;
    for (size_t i = 0; i < jobs && i < plan.size(); ++i)
        encoders.emplace_back(encode);

    // Decoding is the one step a single thread cannot spread.
    {
        for (size_t i = 0; i < plan.size() && !interrupt.load() && !failure.before(i); ++i) {
            const avi2orv::NumberedFrame frame = plan[i];
            try {
                FrameJob job{i, outputPath(settings, frame), source.decoded(frame.position - 1), 0};
                if (!job.picture) {
                    failure.record(i, undecodable(frame));
                    break;
                }
                // The decoded frame and the bitmap an encoder makes of it.
                job.bytes = size_t(job.picture->width()) * size_t(job.picture->height()) * 9 / 2;
                queue.reserve(job.bytes);
                queue.push(std::move(job));
            } catch (const std::exception& e) {
                failure.record(i, e.what());
                break;
            }
        }
    }
    queue.close();
    encoders.clear();
    return outcomeOf(failure, interrupt, written.load(), plan.size());
}

}  // namespace batch
