/*
 * Carries out a whole run in two passes over the list. The first opens each video just to count
 * its stills, so that the shard's parts and the total are known; the second opens the videos
 * again, sorts each part's stills into kept ones and jobs, and converts. Both passes share the
 * failed and interrupted flags, which decide whether the run goes on and what it returns. Manifest
 * rows gather along the way and are written once at the end, together with the old rows of stills
 * an unfinished run did not reach.
 */
#include "batch/list_run.h"

#include "batch/conversion.h"
#include "batch/list_plan.h"
#include "batch/manifest.h"
#include "batch/open_video.h"
#include "batch/progress.h"
#include "batch/resume.h"
#include "batch/stop_signals.h"
#include "platform/cores/usable_cores.h"

#include <chrono>
#include <csignal>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include <unistd.h>

namespace batch {
namespace {

std::string signalName(int number)
{
    return number == SIGTERM ? "SIGTERM" : number == SIGHUP ? "SIGHUP" : "SIGINT";
}

// Serves for one run: the counters, flags and rows are not reset. The options and the stop counter
// are held by reference and must outlive it.
class ListRun {
public:
    ListRun(const Options& o, const std::atomic<int>& stops) : o_(o), stops_(stops) {}

    int run();

private:
    bool plan(const std::vector<std::string>& paths);
    // Returns whether the run goes on.
    bool convert(const PlannedVideo& video, const Part& part);
    std::vector<StillJob> jobsFor(const decoder::VideoSource& source, const PlannedVideo& video, const Stills& part,
                                  std::vector<std::optional<ManifestRow>>& rows, std::vector<size_t>& stillOfJob);
    ManifestRow rowOf(const decoder::VideoSource& source, const PlannedVideo& video,
                      const avi2orv::NumberedFrame& still) const;
    void report(const PlannedVideo& video, const ConversionOutcome& outcome);
    void keepUnreachedRows();
    int finish(double seconds);

    std::string name(const PlannedVideo& video, const avi2orv::NumberedFrame& still) const
    {
        return avi2orv::MakeOutputFileName("", video.stem, still.number, o_.digits);
    }
    std::string prefix(const PlannedVideo& video) const { return several_ ? video.path + ": " : ""; }
    void say(const std::string& line) const { progress_ ? progress_->say(line) : Say(line); }

    const Options& o_;
    const std::atomic<int>& stops_;
    // 0 jobs means one for each usable core. The initialiser reads o_, so o_ has to be declared
    // before it.
    const int jobs_ = o_.jobs ? o_.jobs : platform::UsableCores();
    bool several_ = false;
    std::string folder_;
    std::vector<PlannedVideo> videos_;
    // The stills of this run's own parts, so with shards fewer than the list may hold.
    size_t total_ = 0;
    std::atomic<size_t> written_{0};
    std::atomic<size_t> kept_{0};
    bool failed_ = false;
    bool interrupted_ = false;
    // The manifest found in place, and its rows by their still's name.
    std::optional<std::vector<ManifestRow>> recorded_;
    // Points into recorded_, which must not change once these are taken.
    std::map<std::string, const ManifestRow*> recordedByStill_;
    std::vector<ManifestRow> rows_;
    // Set only while videos are being converted; run() owns the report. When null, messages go
    // straight to Say.
    ProgressReport* progress_ = nullptr;
};

// Every video opened and its stills counted; false when one that cannot be
// read ends the run.
bool ListRun::plan(const std::vector<std::string>& paths)
{
    for (const std::string& path : paths) {
        // A request to stop is looked at between videos, so one being opened is finished first.
        if (stops_.load() > 0) {
            interrupted_ = true;
            return false;
        }
        PlannedVideo video{path, StemOf(path), true, {}};
        try {
            const std::unique_ptr<decoder::VideoSource> source = OpenVideo(path, 1);
            const Stills stills = StillsOf(o_, *source, path, several_);
            video.stills.count = stills.size();
            // Cuts matter only when several shards divide the stills, so a run without shards is
            // spared working them out.
            if (o_.shard.count > 1) video.stills.cuts = CutPoints(stills, *source);
        } catch (const Failure& e) {
            Say(e.what());
            failed_ = true;
            if (!o_.keepGoing) return false;
            video.readable = false;
        }
        // An unreadable video keeps its place in the list, because run() pairs videos and parts by
        // index.
        videos_.push_back(std::move(video));
    }
    CheckStems(videos_);
    return true;
}

ManifestRow ListRun::rowOf(const decoder::VideoSource& source, const PlannedVideo& video,
                           const avi2orv::NumberedFrame& still) const
{
    ManifestRow row;
    row.still = name(video, still);
    row.source = video.path;
    row.frame = still.position;
    // Positions count from 1 and the source's frames from 0, so position 1 asks for frame 0.
    row.seconds = source.presentationSeconds(still.position - 1);
    row.keyframe = source.keyframe(still.position - 1);
    // Reads the file as it lies on disk, so a row for a new still must be made after the file is
    // in place. Without facts, size and time stay at their defaults.
    if (const std::optional<FileFacts> facts = FactsOf(folder_ + row.still)) {
        row.size = facts->size;
        row.mtime = facts->mtime;
    }
    return row;
}

// What the part's stills need: written, kept as they are, or kept and hashed
// for the manifest. The rows of the kept ones that the manifest in place
// vouches for are filled in here; stillOfJob says which still each job is.
std::vector<StillJob> ListRun::jobsFor(const decoder::VideoSource& source, const PlannedVideo& video,
                                       const Stills& part, std::vector<std::optional<ManifestRow>>& rows,
                                       std::vector<size_t>& stillOfJob)
{
    std::vector<StillJob> jobs;
    for (size_t i = 0; i < part.size(); ++i) {
        const std::string still = name(video, part[i]);
        // Without --resume this is empty for each still, and all of them are written anew.
        const std::optional<FileFacts> whole = o_.resume ? WholeStill(folder_ + still) : std::nullopt;
        const ManifestRow* row = nullptr;
        if (whole && recorded_) {
            const auto found = recordedByStill_.find(still);
            if (found != recordedByStill_.end() && found->second->size == whole->size &&
                found->second->mtime == whole->mtime)
                row = found->second;
        }
        // With a manifest in place a whole file is not enough: size and time must match its row
        // too. A still recorded with 1200 bytes and found with 1000 is written again. Without a
        // manifest in place, a whole file is kept as it is.
        const bool keep = whole && (row || !recorded_);
        if (keep) ++kept_;
        if (keep && row) {
            rows[i] = rowOf(source, video, part[i]);
            // Only the hash is taken over from the old row, which saves decoding the frame; the
            // other fields are worked out afresh.
            rows[i]->pixels = row->pixels;
        } else if (!keep || !o_.manifest.empty()) {
            // A kept still comes here only when a manifest is wanted but none was found: its job
            // hashes the pixels and leaves the file alone.
            jobs.push_back({part[i], !keep});
            // Jobs skip the stills already settled, so the indices drift apart: if still 1 of 4 is
            // settled, jobs 0, 1 and 2 are stills 0, 2 and 3.
            stillOfJob.push_back(i);
        }
    }
    return jobs;
}

void ListRun::report(const PlannedVideo& video, const ConversionOutcome& outcome)
{
    if (!outcome.error.empty()) say(prefix(video) + outcome.error);
    if (!outcome.undecodable.empty()) say(prefix(video) + FormatPassedOver(outcome.undecodable));
    // Frames passed over count as a failure as well, so a run that keeps going to its end still
    // returns a failing status.
    if (!outcome.error.empty() || !outcome.undecodable.empty()) failed_ = true;
    if (outcome.interrupted) interrupted_ = true;
}

// Opens the video afresh, works out its stills again and takes this shard's slice of them. The
// stills not settled by jobsFor go through RunConversion, and the rows of both kinds are then
// collected.
bool ListRun::convert(const PlannedVideo& video, const Part& part)
{
    if (stops_.load() > 0) {
        interrupted_ = true;
        return false;
    }
    try {
        const std::unique_ptr<decoder::VideoSource> source = OpenVideo(video.path, jobs_);
        const Stills stills = StillsOf(o_, *source, video.path, several_);
        // The part's bounds were drawn from the first count; with another count they could reach
        // past the end or name other frames.
        if (stills.size() != video.stills.count) throw Failure(video.path + ": changed while the run went on");
        const Stills mine(stills.begin() + ptrdiff_t(part.begin), stills.begin() + ptrdiff_t(part.end));
        std::vector<std::optional<ManifestRow>> rows(mine.size());
        std::vector<size_t> stillOfJob;
        const std::vector<StillJob> jobs = jobsFor(*source, video, mine, rows, stillOfJob);
        if (progress_) progress_->setFile(video.path);

        const ConversionSettings settings{folder_, video.stem, o_.digits, o_.quality, jobs_, o_.keepGoing,
                                          !o_.manifest.empty()};
        const ConversionOutcome outcome = RunConversion(*source, jobs, settings, stops_, written_);
        for (const auto& [index, hash] : outcome.done) {
            // From the job's index back to its still's place in the part, so that kept and new
            // rows end up in the stills' order.
            std::optional<ManifestRow>& row = rows[stillOfJob[index]];
            row = rowOf(*source, video, jobs[index].frame);
            row->pixels = hash;
        }
        // Stills neither kept nor done have no row and are left out.
        for (std::optional<ManifestRow>& row : rows)
            if (row) rows_.push_back(std::move(*row));
        report(video, outcome);
        // With keepGoing only an interruption ends the run; without it any failure does.
        return !interrupted_ && (o_.keepGoing || !failed_);
    } catch (const Failure& e) {
        say(e.what());
        failed_ = true;
        return o_.keepGoing;
    }
}

// A run that ended early keeps the rows of the manifest in place for the
// stills it did not come to, so that the next resume can keep those too.
void ListRun::keepUnreachedRows()
{
    if (!recorded_) return;
    std::set<std::string> reached;
    for (const ManifestRow& row : rows_) reached.insert(row.still);
    // A row made in this run takes precedence over the old one for the same still.
    for (const ManifestRow& row : *recorded_)
        if (!reached.contains(row.still)) rows_.push_back(row);
}

int ListRun::finish(double seconds)
{
    const size_t written = written_.load(), kept = kept_.load();
    // Everything asked for must be accounted for: of 10 stills, 7 written and 3 kept make a whole
    // run, 6 and 3 do not. A whole run's manifest lists its own stills only.
    const bool whole = !failed_ && !interrupted_ && written + kept == total_;
    if (!whole) keepUnreachedRows();
    if (!o_.manifest.empty()) {
        try {
            WriteManifest(o_.manifest, rows_);
        } catch (const std::exception& e) {
            Say(e.what());
            failed_ = true;
        }
    }
    // Kept stills are taken off the total, as they needed no writing: with 10 stills, 3 kept and 2
    // written it says 2 of 7.
    if (interrupted_)
        Say("interrupted by " + signalName(StopSignal()) + " after " + std::to_string(written) + " of " +
            std::to_string(total_ - kept) + " files");
    if (!o_.quiet) Say(FormatSummary(written, kept, total_, seconds));
    // An interruption outranks a failure in the exit status. Below, failed_ is asked again because
    // writing the manifest may have set it after whole was worked out.
    if (interrupted_) return kExitSignalBase + StopSignal();
    // Whatever the reason, a still asked for and not in place is a failure.
    return whole && !failed_ ? 0 : kExitFailure;
}

int ListRun::run()
{
    // Read before planning, since even a run stopped while planning writes the manifest again and
    // has to put these rows back.
    if (o_.resume && !o_.manifest.empty()) recorded_ = ReadManifest(o_.manifest);
    if (recorded_)
        for (const ManifestRow& row : *recorded_) recordedByStill_[row.still] = &row;
    const std::vector<std::string> paths = ListedVideos(o_);
    several_ = paths.size() > 1;
    // A video that ends the planning leaves the manifest untouched; an interruption goes through
    // finish, which reports it.
    if (!plan(paths)) return interrupted_ ? finish(0) : kExitFailure;
    folder_ = FramesFolder(o_.framesDir);
    std::vector<VideoStills> counts;
    for (const PlannedVideo& video : videos_) counts.push_back(video.stills);
    const std::vector<Part> parts = ShardParts(counts, o_.shard);
    for (const Part& part : parts) total_ += part.size();

    const auto start = std::chrono::steady_clock::now();
    {
        std::unique_ptr<ProgressReport> progress;
        // JSON progress is given even with --quiet; the progress line needs a terminal on stderr
        // and no --quiet.
        if (o_.progress == ProgressFormat::Json)
            progress = std::make_unique<ProgressReport>(ProgressReport::Form::Json, written_, kept_, total_);
        else if (!o_.quiet && ::isatty(STDERR_FILENO))
            progress = std::make_unique<ProgressReport>(ProgressReport::Form::Line, written_, kept_, total_);
        progress_ = progress.get();
        for (size_t v = 0; v < videos_.size(); ++v)
            if (videos_[v].readable && parts[v].size() && !convert(videos_[v], parts[v])) break;
        // Cleared before the report is destroyed at the closing brace, so that say() cannot reach
        // a dead object.
        progress_ = nullptr;
    }
    return finish(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

}  // namespace

int RunList(const Options& o, const std::atomic<int>& stops) { return ListRun(o, stops).run(); }

}  // namespace batch
