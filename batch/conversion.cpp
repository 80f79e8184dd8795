#include "batch/conversion.h"

#include "batch/decode_order.h"
#include "batch/frame_queue.h"
#include "convert/jpeg_writer.h"
#include "convert/still_sequence.h"
#include "platform/errors/errors.h"

#include <algorithm>
#include <deque>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>

namespace batch {
namespace {

// Pictures held between decoding and writing: enough to keep every encoder busy
// while the decoder runs ahead, few enough that memory stays flat.
constexpr size_t kFramesPerJob = 2;
constexpr size_t kMaxQueuedBytes = 64u << 20;

// Encoding a frame costs a few times what decoding it does.
constexpr size_t kJobsPerDecoder = 3;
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
// The still is put in place by the run's sequence, in the run's order.
avi2orv::StillFile writeJpeg(const decoder::DibImage& picture, const std::string& path, int quality)
{
    avi2orv::StillFile file(path);
    const avi2orv::RgbRows rows{picture.width(), picture.height(), picture.topRow(0),
                                -static_cast<std::ptrdiff_t>(picture.stride()), avi2orv::TripleOrder::Bgr};
    file.write(avi2orv::CompressJpeg(rows, quality));
    return file;
}

}  // namespace

ConversionOutcome RunConversion(decoder::VideoSource& source, const avi2orv::RunPlan& plan,
                                const ConversionSettings& settings, const std::atomic<bool>& interrupt,
                                std::atomic<size_t>& written)
{
    const size_t jobs = size_t(settings.jobs > 0 ? settings.jobs : 1);
    avi2orv::StillRun stills(settings.folder);
    FrameQueue queue(jobs * kFramesPerJob, kMaxQueuedBytes);
    FirstFailure failure;
    PassedOver passedOver;
    std::optional<avi2orv::StillSequence> sequence(std::in_place, written);
    // Returns whether the run goes on.
    auto undecodable = [&](size_t index) {
        const int32_t position = plan[index].position;
        if (settings.keepGoing) {
            passedOver.add(position);
            if (auto failed = sequence->passedOver(index)) failure.record(failed->index, failed->message);
        } else
            failure.record(index, avi2orv::UndecodableFrameError(position).what());
        return settings.keepGoing;
    };

    auto encode = [&] {
        decoder::DibImage picture;  // each encoder's own, reused frame after frame
        while (std::optional<FrameJob> job = queue.pop()) {
            // Once stopped, no frame is begun: those written after the first
            // one left out are discarded with the sequence.
            if (!interrupt.load() && !failure.before(job->index)) {
                try {
                    if (!job->picture->toDib(picture))
                        undecodable(job->index);
                    else if (auto failed = sequence->finished(
                                 job->index, writeJpeg(picture, job->path, settings.quality)))
                        failure.record(failed->index, failed->message);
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

    // Decoding is the one step a single thread cannot spread; when every frame
    // decodes on its own, a few decoders share the frames out between them.
    const size_t decoders = source.framesIndependent() ? std::max<size_t>(1, jobs / kJobsPerDecoder) : 1;
    DecodeOrder order(decoders);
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
                FrameJob job{i, avi2orv::MakeOutputFileName(settings.folder, settings.stem, frame.number, settings.digits),
                             from.decoded(frame.position - 1), 0};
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
    {
        std::vector<std::jthread> helpers;
        for (size_t d = 1; d < decoders; ++d)
            helpers.emplace_back([&, d] {
                decoder::VideoSource own(source.file());
                decode(own, d, decoders);
            });
        decode(source, 0, decoders);
    }
    queue.close();
    encoders.clear();
    sequence.reset();  // what waits behind a frame that never came goes before the flush

    ConversionOutcome outcome;
    outcome.error = failure.message();
    try {
        stills.finish();
    } catch (const std::exception& e) {
        if (outcome.error.empty()) outcome.error = e.what();
    }
    outcome.undecodable = passedOver.sorted();
    outcome.interrupted = outcome.error.empty() && interrupt.load() && written.load() < plan.size();
    return outcome;
}

}  // namespace batch
