/*
 * Keeps parsed files in a list ordered by last lookup, each with a decoder and a read-ahead made
 * on first demand. file() finds or parses an entry and moves it to the front; source() and
 * readAhead() match on the pointer it returned and leave the order alone. One mutex guards the
 * list, and stays held while a file is parsed.
 */
#include "platform/decoder/source_cache.h"

#include "platform/decoder/decoder_error.h"

#include <algorithm>

namespace decoder {

SourceCache::SourceCache(size_t maxEntries, size_t maxBytes, int decodingThreads, int aheadDecoders)
    : maxEntries_(maxEntries), maxBytes_(maxBytes), decodingThreads_(decodingThreads), aheadDecoders_(aheadDecoders)
{
}

std::shared_ptr<const MediaFile> SourceCache::file(const std::string& path)
{
    FileIdentity id;
    if (!identify(path, id)) throw OpenError("cannot open " + path);
    std::lock_guard lock(mutex_);
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].identity == id) {
            std::rotate(entries_.begin(), entries_.begin() + long(i), entries_.begin() + long(i) + 1);
            return entries_.front().file;
        }
    }
    std::shared_ptr<const MediaFile> parsed = MediaFile::open(path);
    // The entry must carry the identity of what was parsed, or a later lookup would match the
    // wrong contents.
    if (!(parsed->identity() == id)) id = parsed->identity();  // changed while we looked
    entries_.insert(entries_.begin(), Entry{id, parsed, nullptr, nullptr});
    trim();
    return parsed;
}

std::shared_ptr<VideoSource> SourceCache::source(const std::shared_ptr<const MediaFile>& file)
{
    std::lock_guard lock(mutex_);
    for (Entry& e : entries_) {
        if (e.file == file) {
            if (e.source) return e.source;
            auto made = std::make_shared<VideoSource>(file, decodingThreads_);
            e.source = made;
            // This may drop the very entry e refers to; the local pointer keeps the new decoder
            // alive for the caller.
            trim();
            return made;
        }
    }
    // Evicted meanwhile: a decoder of its own, not kept.
    return std::make_shared<VideoSource>(file, decodingThreads_);
}

std::shared_ptr<ReadAhead> SourceCache::readAhead(const std::shared_ptr<const MediaFile>& file)
{
    // source() takes the same non-recursive mutex, so it has to finish before the lock below.
    std::shared_ptr<VideoSource> decoder = source(file);
    std::lock_guard lock(mutex_);
    for (Entry& e : entries_) {
        if (e.file == file) {
            if (!e.readAhead)
                e.readAhead = std::make_shared<ReadAhead>(decoder, ReadAhead::kDefaultCacheBytes, aheadDecoders_);
            return e.readAhead;
        }
    }
    return std::make_shared<ReadAhead>(decoder, ReadAhead::kDefaultCacheBytes, aheadDecoders_);
}

void SourceCache::clear()
{
    std::lock_guard lock(mutex_);
    entries_.clear();
}

void SourceCache::trim()
{
    size_t bytes = 0, keep = 0;
    for (; keep < entries_.size() && keep < maxEntries_; ++keep) {
        const Entry& e = entries_[keep];
        bytes += e.source ? e.source->footprint() : 0;
        bytes += e.readAhead ? e.readAhead->footprint() + e.readAhead->aheadFootprint() : 0;
        // The front entry stays however large it is. With a limit of 512 MiB, entries of 300, 150
        // and 100 reach 550 at the third, which goes with all behind it.
        if (keep > 0 && bytes > maxBytes_) break;
    }
    entries_.resize(keep);
}

}  // namespace decoder
