#include "batch/conversion.h"

#include "batch/decode_order.h"
#include "batch/frame_queue.h"
#include "convert/jpeg_writer.h"
#include "platform/errors/errors.h"

#include <algorithm>
#include <csignal>
#include <deque>
#include <limits>
#include <mutex>
#include <thread>

namespace batch {
namespace {

// Pictures held between decoding and writing: enough to keep every encoder busy
// while the decoder runs ahead, few enough that memory stays flat.
constexpr size_t kFramesPerJob = 2;
constexpr size_t kMaxQueuedBytes = 64u << 20;

constexpr size_t kHeldPerDecoder = 4;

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

// The frames a run that keeps going has passed over, from any thread.
class PassedOver {
public:
    void add(int32_t position)
    {
        std::lock_guard lock(mutex_);
        positions_.push_back(position);
    }
    std::vector<int32_t> sorted()
    {
        std::lock_guard lock(mutex_);
        std::sort(positions_.begin(), positions_.end());
        return positions_;
    }

private:
    std::mutex mutex_;
    std::vector<int32_t> positions_;
};

// As SaveAsJPEG does it: the file is created before the picture is compressed.
void writeJpeg(const decoder::DibImage& picture, const std::string& path, int quality)
{
    avi2orv::WholeFile file(path);
    const avi2orv::RgbRows rows{picture.width(), picture.height(), picture.topRow(0),
                                -static_cast<std::ptrdiff_t>(picture.stride()), avi2orv::TripleOrder::Bgr};
    file.write(avi2orv::CompressJpeg(rows, quality));
}

// What every thread of a run shares: how it has failed so far, and what it passed over.
struct RunRecord {
    const avi2orv::RunPlan& plan;
    const ConversionSettings& settings;
    FirstFailure failure;
    PassedOver passedOver;

    // A frame that cannot be decoded; returns whether the run goes on.
    bool undecodable(size_t index)
    {
        const int32_t position = plan[index].position;
        if (settings.keepGoing)
            passedOver.add(position);
        else
            failure.record(index, avi2orv::UndecodableFrameError(position).what());
        return settings.keepGoing;
    }

    ConversionOutcome outcome(const std::atomic<bool>& interrupt, size_t written)
    {
        ConversionOutcome result;
        result.error = failure.message();
        result.undecodable = passedOver.sorted();
        result.interrupted = result.error.empty() && interrupt.load() && written < plan.size();
        return result;
    }
};

std::string outputPath(const ConversionSettings& settings, const avi2orv::NumberedFrame& frame)
{
    return avi2orv::MakeOutputFileName(settings.folder, settings.stem, frame.number, settings.digits);
}

// When every frame decodes on its own, each job does all of its frames:
// decoding, converting, compressing, writing, job j taking frames j, j + jobs,
// j + 2 * jobs and so on, one at a time, with a decoder of its own. A frame is
// written only once every frame before it has been decoded, so that a frame
// that cannot be decoded stops the run before any frame after it is written.
ConversionOutcome convertFramesApart(decoder::VideoSource& source, const avi2orv::RunPlan& plan,
                                     const ConversionSettings& settings, size_t jobs,
                                     const std::atomic<bool>& interrupt, std::atomic<size_t>& written)
{
    RunRecord record{plan, settings, {}, {}};
    jobs = std::max<size_t>(1, std::min(jobs, plan.size()));
    DecodeOrder order(jobs);
    auto work = [&](size_t job) {
        decoder::VideoSource from(source.file());  // on one thread: its frames are apart
        decoder::DibImage picture;                 // the job's own, reused frame after frame
        for (size_t i = job; i < plan.size() && !interrupt.load() && !record.failure.before(i); i += jobs) {
            const avi2orv::NumberedFrame frame = plan[i];
            try {
                const std::shared_ptr<const decoder::DecodedFrame> decoded = from.decoded(frame.position - 1);
                const bool ok = decoded && decoded->toDib(picture);
                if (!ok && !record.undecodable(i)) break;
                order.decodedBefore(job, i + jobs);
                auto giveUp = [&] { return interrupt.load() || record.failure.before(i); };
                if (!ok || !order.waitForFramesBefore(i, giveUp)) continue;
                writeJpeg(picture, outputPath(settings, frame), settings.quality);
                ++written;
            } catch (const std::exception& e) {
                record.failure.record(i, e.what());
                break;
            }
        }
        order.stopped();
    };
    {
        // The calling thread is job 0 and the only one that takes Ctrl-C, so
        // that an interrupt lands between two of its frames, not behind them.
        std::vector<std::jthread> helpers;
        for (size_t j = 1; j < jobs; ++j)
            helpers.emplace_back([&, j] {
                sigset_t interrupts;
                sigemptyset(&interrupts);
                sigaddset(&interrupts, SIGINT);
                pthread_sigmask(SIG_BLOCK, &interrupts, nullptr);
                work(j);
            });
        work(0);
    }
    return record.outcome(interrupt, written.load());
}

}  // namespace

ConversionOutcome RunConversion(decoder::VideoSource& source, const avi2orv::RunPlan& plan,
                                const ConversionSettings& settings, const std::atomic<bool>& interrupt,
                                std::atomic<size_t>& written)
{
    const size_t jobs = size_t(settings.jobs > 0 ? settings.jobs : 1);
    if (source.framesIndependent()) return convertFramesApart(source, plan, settings, jobs, interrupt, written);
    FrameQueue queue(jobs * kFramesPerJob, kMaxQueuedBytes);
    RunRecord record{plan, settings, {}, {}};
    FirstFailure& failure = record.failure;
    auto undecodable = [&](size_t index) { return record.undecodable(index); };

    auto encode = [&] {
        decoder::DibImage picture;  // each encoder's own, reused frame after frame
        while (std::optional<FrameJob> job = queue.pop()) {
            if (!interrupt.load() && !failure.before(job->index)) {
                try {
                    if (!job->picture->toDib(picture))
                        undecodable(job->index);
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
    DecodeOrder order(1);
    auto decode = [&](decoder::VideoSource& from, size_t first, size_t step) {
        // Decoded frames that wait for the frames before them; a few, so that
        // one slow frame does not hold every decoder up.
        std::deque<FrameJob> held;
        auto handOn = [&](bool wait) {
            while (!held.empty()) {
                const size_t index = held.front().index;
                auto giveUp = [&] { return interrupt.load() || failure.before(index); };
                if (!order.ready(index) && (!wait || !order.waitForFramesBefore(index, giveUp))) return !wait;
                queue.reserve(held.front().bytes);
                queue.push(std::move(held.front()));
                held.pop_front();
            }
            return true;
        };
        for (size_t i = first; i < plan.size() && !interrupt.load() && !failure.before(i); i += step) {
            const avi2orv::NumberedFrame frame = plan[i];
            try {
                FrameJob job{i, outputPath(settings, frame), from.decoded(frame.position - 1), 0};
                if (!job.picture && !undecodable(i)) break;
                order.decodedBefore(first, i + step);
                if (job.picture) {
                    // The decoded frame and the bitmap an encoder makes of it.
                    job.bytes = size_t(job.picture->width()) * size_t(job.picture->height()) * 9 / 2;
                    held.push_back(std::move(job));
                }
                if (!handOn(held.size() >= kHeldPerDecoder)) break;
            } catch (const std::exception& e) {
                failure.record(i, e.what());
                break;
            }
        }
        order.stopped();
        handOn(true);
    };
    decode(source, 0, 1);
    queue.close();
    encoders.clear();
    return record.outcome(interrupt, written.load());
}

}  // namespace batch
