#include "batch/conversion.h"

#include "batch/frame_queue.h"
#include "convert/jpeg_writer.h"
#include "convert/still_sequence.h"
#include "platform/errors/errors.h"

#include <algorithm>
#include <csignal>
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

// What the frames that jobs hold may take when each job does all of a frame.
constexpr size_t kMaxFramesInHandBytes = 96u << 20;

// A frame between decoding and writing: the decoded picture (4:2:0) and the
// bitmap made of it.
size_t pictureBytes(int32_t width, int32_t height)
{
    return size_t(std::max(width, 1)) * size_t(std::max(height, 1)) * 9 / 2;
}
// And the JPEG file its encoder makes of it.
size_t jpegBytes(int32_t width, int32_t height) { return size_t(std::max(width, 1)) * size_t(std::max(height, 1)); }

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

// As SaveAsJPEG does it: the file is created before the picture is compressed,
// here once the first rows are converted, so that a picture that cannot be
// converted leaves no file (nothing is returned for it). The rows go to the
// compressor band by band as they are converted. The still is put in place by
// the run's sequence, in the run's order.
std::optional<avi2orv::StillFile> writeJpeg(const decoder::DecodedFrame& picture, const std::string& path,
                                            int quality, avi2orv::JpegCompressor& compressor)
{
    std::optional<avi2orv::StillFile> file;
    const int32_t width = picture.width();
    const bool converted = picture.toRows([&](const uint8_t* top, int32_t rows, std::ptrdiff_t stride) {
        if (!file) {
            file.emplace(path);
            compressor.start(width, picture.height(), avi2orv::TripleOrder::Bgr, quality);
        }
        compressor.write({width, rows, top, stride, avi2orv::TripleOrder::Bgr});
    });
    if (!converted || !file) return std::nullopt;
    file->write(compressor.finish());
    return file;
}

// What every thread of a run shares: the order its stills are put in place,
// how it has failed so far, and what it passed over.
class RunRecord {
public:
    RunRecord(const avi2orv::RunPlan& plan, const ConversionSettings& settings, std::atomic<size_t>& written)
        : plan_(plan), settings_(settings), stills_(settings.folder), sequence_(std::in_place, written)
    {
    }

    FirstFailure failure;

    // A frame that cannot be decoded; returns whether the run goes on.
    bool undecodable(size_t index)
    {
        const int32_t position = plan_[index].position;
        if (!settings_.keepGoing) {
            failure.record(index, avi2orv::UndecodableFrameError(position).what());
            return false;
        }
        passedOver_.add(position);
        if (auto failed = sequence_->passedOver(index)) failure.record(failed->index, failed->message);
        return true;
    }

    // The frame at index is written: its still goes in place in its turn.
    void written(size_t index, avi2orv::StillFile still)
    {
        if (auto failed = sequence_->finished(index, std::move(still))) failure.record(failed->index, failed->message);
    }

    // Once every thread is done: what waits behind a frame that never came
    // goes, and what was written is flushed to disk.
    ConversionOutcome outcome(const std::atomic<bool>& interrupt, size_t written)
    {
        sequence_.reset();
        ConversionOutcome result;
        result.error = failure.message();
        try {
            stills_.finish();
        } catch (const std::exception& e) {
            if (result.error.empty()) result.error = e.what();
        }
        result.undecodable = passedOver_.sorted();
        result.interrupted = result.error.empty() && interrupt.load() && written < plan_.size();
        return result;
    }

private:
    const avi2orv::RunPlan& plan_;
    const ConversionSettings& settings_;
    avi2orv::StillRun stills_;
    std::optional<avi2orv::StillSequence> sequence_;
    PassedOver passedOver_;
};

std::string outputPath(const ConversionSettings& settings, const avi2orv::NumberedFrame& frame)
{
    return avi2orv::MakeOutputFileName(settings.folder, settings.stem, frame.number, settings.digits);
}

// Where the stretches of the run begin that one job decodes front to back
// (the run's end last): every frame when frames decode on their own, else
// each keyframe of the index and each place the run skips frames.
std::vector<size_t> stretchStarts(const decoder::VideoSource& source, const avi2orv::RunPlan& plan)
{
    std::vector<size_t> starts;
    for (size_t i = 0; i < plan.size(); ++i) {
        const bool keyframe = source.keyframe(plan[i].position - 1);
        const bool skip = i > 0 && plan[i].position != plan[i - 1].position + 1;
        if (i == 0 || source.framesIndependent() || keyframe || skip) starts.push_back(i);
    }
    starts.push_back(plan.size());
    return starts;
}

// The jobs share out the stretches, in the run's order, each job with a
// decoder of its own doing all of a frame: decoding, converting, compressing,
// writing; it holds one frame at a time. Stills go in place in the run's
// order whichever job finishes first (the sequence).
ConversionOutcome convertInStretches(decoder::VideoSource& source, const avi2orv::RunPlan& plan,
                                     const ConversionSettings& settings, const std::vector<size_t>& starts,
                                     size_t jobs, const std::atomic<bool>& interrupt, std::atomic<size_t>& written)
{
    RunRecord record(plan, settings, written);
    const size_t stretches = starts.size() - 1;
    // A job holds a frame as decoded, as a bitmap and as a JPEG file in the
    // making: no more jobs than frames of this size in the budget.
    const decoder::StreamInfo& info = source.info();
    const size_t frameBytes = pictureBytes(info.width, info.height) + jpegBytes(info.width, info.height);
    jobs = std::max<size_t>(1, std::min({jobs, stretches, kMaxFramesInHandBytes / frameBytes}));
    // Fewer stretches than cores: each decoder takes some of the rest.
    const int threads = source.framesIndependent() ? 1 : std::clamp(int(size_t(settings.jobs) / jobs), 1, 8);
    std::atomic<size_t> next{0};
    auto work = [&] {
        decoder::VideoSource from(source.file(), threads);
        avi2orv::JpegCompressor compressor;  // the job's own, reused frame after frame
        for (size_t s = next++; s < stretches; s = next++) {
            for (size_t i = starts[s]; i < starts[s + 1]; ++i) {
                if (interrupt.load() || record.failure.before(i)) return;
                const avi2orv::NumberedFrame frame = plan[i];
                try {
                    const std::shared_ptr<const decoder::DecodedFrame> decoded = from.decoded(frame.position - 1);
                    std::optional<avi2orv::StillFile> still;
                    if (decoded) still = writeJpeg(*decoded, outputPath(settings, frame), settings.quality, compressor);
                    if (still)
                        record.written(i, std::move(*still));
                    else if (!record.undecodable(i))
                        return;
                } catch (const std::exception& e) {
                    record.failure.record(i, e.what());
                    return;
                }
            }
        }
    };
    {
        // The calling thread is a job too and the only one that takes Ctrl-C,
        // so that an interrupt lands between two of its frames.
        std::vector<std::jthread> helpers;
        for (size_t j = 1; j < jobs; ++j)
            helpers.emplace_back([&] {
                sigset_t interrupts;
                sigemptyset(&interrupts);
                sigaddset(&interrupts, SIGINT);
                pthread_sigmask(SIG_BLOCK, &interrupts, nullptr);
                work();
            });
        work();
    }
    return record.outcome(interrupt, written.load());
}

}  // namespace

ConversionOutcome RunConversion(decoder::VideoSource& source, const avi2orv::RunPlan& plan,
                                const ConversionSettings& settings, const std::atomic<bool>& interrupt,
                                std::atomic<size_t>& written)
{
    const size_t jobs = size_t(settings.jobs > 0 ? settings.jobs : 1);
    if (plan.size() == 0) return RunRecord(plan, settings, written).outcome(interrupt, written.load());
    const std::vector<size_t> starts = stretchStarts(source, plan);
    if (jobs == 1 || starts.size() > 2)
        return convertInStretches(source, plan, settings, starts, jobs, interrupt, written);

    // One stretch only (a file without an index, a run within one GOP): one
    // decoder on several threads, and the jobs compress and write.
    FrameQueue queue(jobs * kFramesPerJob, kMaxQueuedBytes);
    RunRecord record(plan, settings, written);
    FirstFailure& failure = record.failure;

    auto encode = [&] {
        avi2orv::JpegCompressor compressor;  // each encoder's own, reused frame after frame
        while (std::optional<FrameJob> job = queue.pop()) {
            // Once stopped, no frame is begun: those written after the first
            // one left out are discarded with the sequence.
            if (!interrupt.load() && !failure.before(job->index)) {
                try {
                    if (std::optional<avi2orv::StillFile> still =
                            writeJpeg(*job->picture, job->path, settings.quality, compressor))
                        record.written(job->index, std::move(*still));
                    else
                        record.undecodable(job->index);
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

    // A frame goes to the encoders as soon as it is decoded: the one decoder
    // meets the frames in the run's order.
    for (size_t i = 0; i < plan.size() && !interrupt.load() && !failure.before(i); ++i) {
        const avi2orv::NumberedFrame frame = plan[i];
        try {
            FrameJob job{i, outputPath(settings, frame), source.decoded(frame.position - 1), 0};
            if (!job.picture) {
                if (!record.undecodable(i)) break;
                continue;
            }
            job.bytes = pictureBytes(job.picture->width(), job.picture->height());
            queue.reserve(job.bytes);
            queue.push(std::move(job));
        } catch (const std::exception& e) {
            failure.record(i, e.what());
            break;
        }
    }
    queue.close();
    encoders.clear();
    return record.outcome(interrupt, written.load());
}

}  // namespace batch
