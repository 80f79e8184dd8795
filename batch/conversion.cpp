#include "batch/conversion.h"

#include "batch/frame_queue.h"
#include "batch/pixel_hash.h"
#include "batch/run_record.h"
#include "convert/jpeg_writer.h"

#include <algorithm>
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

bool stopping(const std::atomic<int>& stops) { return stops.load() > 0; }

// A second request to stop gives up the frames being encoded.
struct GivenUp {};

// What one thread needs to do frames: a compressor and a hasher of its own,
// reused frame after frame.
struct FrameTools {
    avi2orv::JpegCompressor compressor;
    std::optional<PixelHash> hash;
    explicit FrameTools(bool hashing)
    {
        if (hashing) hash.emplace();
    }
};

// As SaveAsJPEG does it: the file is created before the picture is compressed,
// here once the first rows are converted, so that a picture that cannot be
// converted leaves no file (nothing is returned for it). The rows go to the
// compressor, and to the hash, band by band as they are converted. The still
// is put in place by the run's sequence, in the run's order.
std::optional<avi2orv::StillFile> writeJpeg(const decoder::DecodedFrame& picture, const std::string& path,
                                            int quality, FrameTools& tools, const std::atomic<int>& stops)
{
    std::optional<avi2orv::StillFile> file;
    const int32_t width = picture.width();
    if (tools.hash) tools.hash->start();
    const bool converted = picture.toRows([&](const uint8_t* top, int32_t rows, std::ptrdiff_t stride) {
        if (stops.load() > 1) throw GivenUp{};
        if (!file) {
            file.emplace(path);
            tools.compressor.start(width, picture.height(), avi2orv::TripleOrder::Bgr, quality);
        }
        tools.compressor.write({width, rows, top, stride, avi2orv::TripleOrder::Bgr});
        if (tools.hash) tools.hash->addBgrRows(top, rows, width, stride);
    });
    if (!converted || !file) return std::nullopt;
    file->write(tools.compressor.finish());
    return file;
}

std::optional<std::string> hashOf(const decoder::DecodedFrame& picture, PixelHash& hash, const std::atomic<int>& stops)
{
    hash.start();
    const bool converted = picture.toRows([&](const uint8_t* top, int32_t rows, std::ptrdiff_t stride) {
        if (stops.load() > 1) throw GivenUp{};
        hash.addBgrRows(top, rows, picture.width(), stride);
    });
    if (!converted) return std::nullopt;
    return hash.finish();
}

std::string outputPath(const ConversionSettings& settings, const avi2orv::NumberedFrame& frame)
{
    return avi2orv::MakeOutputFileName(settings.folder, settings.stem, frame.number, settings.digits);
}

// One decoded frame of the run (null: it has no picture) done by one thread:
// written, or hashed. Returns whether the thread goes on.
bool doFrame(size_t index, const decoder::DecodedFrame* picture, const std::vector<StillJob>& jobs,
             const ConversionSettings& settings, const std::atomic<int>& stops, FrameTools& tools, RunRecord& record)
{
    try {
        const StillJob& job = jobs[index];
        if (picture && job.write) {
            if (std::optional<avi2orv::StillFile> still =
                    writeJpeg(*picture, outputPath(settings, job.frame), settings.quality, tools, stops)) {
                record.written(index, std::move(*still), tools.hash ? tools.hash->finish() : std::string());
                return true;
            }
        } else if (picture) {
            if (std::optional<std::string> hash = hashOf(*picture, *tools.hash, stops)) {
                record.hashed(index, std::move(*hash));
                return true;
            }
        }
        return record.undecodable(index);
    } catch (const GivenUp&) {
        return false;
    } catch (const std::exception& e) {
        record.failure.record(index, e.what());
        return false;
    }
}

// Where the stretches of the run begin that one job decodes front to back
// (the run's end last): every frame when frames decode on their own, else
// each keyframe and each place the run skips frames.
std::vector<size_t> stretchStarts(const decoder::VideoSource& source, const std::vector<StillJob>& jobs)
{
    std::vector<size_t> starts;
    for (size_t i = 0; i < jobs.size(); ++i) {
        const int32_t position = jobs[i].frame.position;
        const bool skip = i > 0 && position != jobs[i - 1].frame.position + 1;
        if (i == 0 || source.framesIndependent() || source.keyframe(position - 1) || skip) starts.push_back(i);
    }
    starts.push_back(jobs.size());
    return starts;
}

// The jobs share out the stretches, in the run's order, each job with a
// decoder of its own doing all of a frame: decoding, converting, compressing,
// writing; it holds one frame at a time. Stills go in place in the run's
// order whichever job finishes first (the sequence).
ConversionOutcome convertInStretches(decoder::VideoSource& source, const std::vector<StillJob>& jobs,
                                     const ConversionSettings& settings, const std::vector<size_t>& starts,
                                     size_t threads, const std::atomic<int>& stops, std::atomic<size_t>& written)
{
    RunRecord record(jobs, settings, written);
    const size_t stretches = starts.size() - 1;
    // A job holds a frame as decoded, as a bitmap and as a JPEG file in the
    // making: no more jobs than frames of this size in the budget.
    const decoder::StreamInfo& info = source.info();
    const size_t frameBytes = pictureBytes(info.width, info.height) + jpegBytes(info.width, info.height);
    threads = std::max<size_t>(1, std::min({threads, stretches, kMaxFramesInHandBytes / frameBytes}));
    // Fewer stretches than cores: each decoder takes some of the rest.
    const int decoding = source.framesIndependent() ? 1 : std::clamp(int(size_t(settings.jobs) / threads), 1, 8);
    std::atomic<size_t> next{0};
    auto work = [&] {
        decoder::VideoSource from(source.file(), decoding);
        FrameTools tools(settings.hashPixels);
        for (size_t s = next++; s < stretches; s = next++) {
            for (size_t i = starts[s]; i < starts[s + 1]; ++i) {
                if (stopping(stops) || record.failure.before(i)) return;
                try {
                    const std::shared_ptr<const decoder::DecodedFrame> decoded = from.decoded(jobs[i].frame.position - 1);
                    if (!doFrame(i, decoded.get(), jobs, settings, stops, tools, record)) return;
                } catch (const std::exception& e) {
                    record.failure.record(i, e.what());
                    return;
                }
            }
        }
    };
    {
        // The calling thread is a job too.
        std::vector<std::jthread> helpers;
        for (size_t j = 1; j < threads; ++j) helpers.emplace_back(work);
        work();
    }
    return record.outcome(stops);
}

// One stretch only (a file without an index, a run within one GOP): one
// decoder on several threads, and the jobs compress and write.
ConversionOutcome convertOneStretch(decoder::VideoSource& source, const std::vector<StillJob>& jobs,
                                    const ConversionSettings& settings, size_t threads, const std::atomic<int>& stops,
                                    std::atomic<size_t>& written)
{
    FrameQueue queue(threads * kFramesPerJob, kMaxQueuedBytes);
    RunRecord record(jobs, settings, written);
    auto encode = [&] {
        FrameTools tools(settings.hashPixels);
        while (std::optional<FrameJob> job = queue.pop()) {
            // Once stopped, no frame is begun: those written after the first
            // one left out are discarded with the sequence.
            if (!stopping(stops) && !record.failure.before(job->index))
                doFrame(job->index, job->picture.get(), jobs, settings, stops, tools, record);
            job->picture.reset();
            queue.release(job->bytes);
        }
    };
    std::vector<std::jthread> encoders;
    for (size_t i = 0; i < threads && i < jobs.size(); ++i) encoders.emplace_back(encode);

    // A frame goes to the encoders as soon as it is decoded: the one decoder
    // meets the frames in the run's order.
    for (size_t i = 0; i < jobs.size() && !stopping(stops) && !record.failure.before(i); ++i) {
        try {
            FrameJob job{i, source.decoded(jobs[i].frame.position - 1), 0};
            if (!job.picture) {
                if (!record.undecodable(i)) break;
                continue;
            }
            job.bytes = pictureBytes(job.picture->width(), job.picture->height());
            queue.reserve(job.bytes);
            queue.push(std::move(job));
        } catch (const std::exception& e) {
            record.failure.record(i, e.what());
            break;
        }
    }
    queue.close();
    encoders.clear();
    return record.outcome(stops);
}

}  // namespace

ConversionOutcome RunConversion(decoder::VideoSource& source, const std::vector<StillJob>& jobs,
                                const ConversionSettings& settings, const std::atomic<int>& stops,
                                std::atomic<size_t>& written)
{
    const size_t threads = size_t(settings.jobs > 0 ? settings.jobs : 1);
    if (jobs.empty()) return RunRecord(jobs, settings, written).outcome(stops);
    const std::vector<size_t> starts = stretchStarts(source, jobs);
    if (threads == 1 || starts.size() > 2)
        return convertInStretches(source, jobs, settings, starts, threads, stops, written);
    return convertOneStretch(source, jobs, settings, threads, stops, written);
}

}  // namespace batch
