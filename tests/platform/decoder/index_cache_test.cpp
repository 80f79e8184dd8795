/*
 * Checks that a frame index saved for one file identity comes back equal, and that a changed
 * identity or damaged bytes give a miss, an empty optional. The fixture points XDG_CACHE_HOME at a
 * temporary folder, so entries land in its avi2orv subfolder. Tests go through SaveIndex and then
 * LoadIndex; for damage, takenAfter rewrites the stored file between the two. Having nowhere to
 * store an index is a miss too, not a failure.
 */
#include "platform/decoder/placement/index_cache.h"

#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace decoder {
namespace {

namespace fs = std::filesystem;

class IndexCacheTest : public ::testing::Test {
protected:
    // Must stay declared before cache_, whose initialiser reads its path.
    testing_support::TempDir dir_;
    testing_support::ScopedEnv cache_{"XDG_CACHE_HOME", dir_.path().c_str()};

    FileIdentity video() const { return {"/videos/clip.mp4", 2049, 77, 123456, 1700000000123456789}; }

    // Packets in decoding order with reordered pictures: the first four have pts 0, 1536, 512 and
    // 1024, so they are shown as 0, 2, 3, 1. No two pts are equal, and sizes stay below the 1000
    // bytes between positions, so packets do not overlap.
    static FrameIndex index()
    {
        std::vector<PacketEntry> packets;
        for (int i = 0; i < 40; ++i) {
            PacketEntry e;
            e.pts = i * 512 + (i % 4 == 1 ? 1024 : i % 4 ? -512 : 0);
            e.dts = i * 512 - 1024;
            e.pos = 48 + i * 1000;
            e.size = 900 + i;
            e.flags = i % 12 == 0 ? PacketEntry::kKey | PacketEntry::kRandomAccess : 0;
            packets.push_back(e);
        }
        return *FrameIndex::byTimestamps(std::move(packets));
    }

    // Takes the first .idx file met, in no set order, so it suits tests that store one video only;
    // empty if there is none.
    std::string entry() const
    {
        for (const auto& e : fs::directory_iterator(dir_.path() / "avi2orv"))
            if (e.path().extension() == ".idx") return e.path();
        return {};
    }

    // Changes the stored entry and says whether it is still taken.
    bool takenAfter(const std::function<void(std::string&)>& change)
    {
        // Saved anew on each call, so one change does not add to the last.
        SaveIndex(video(), index());
        std::string bytes;
        {
            std::ifstream in(entry(), std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), {});
        }
        change(bytes);
        // The temporary stream closes at the end of this statement, so the bytes are on file
        // before LoadIndex reads them.
        std::ofstream(entry(), std::ios::binary | std::ios::trunc) << bytes;
        return LoadIndex(video()).has_value();
    }
};

TEST_F(IndexCacheTest, AnIndexComesBackAsItWasKeptUnderTheCacheFolder)
{
    EXPECT_EQ(IndexCacheFolder(), (dir_.path() / "avi2orv").string());
    EXPECT_FALSE(LoadIndex(video()));
    SaveIndex(video(), index());
    const std::optional<FrameIndex> back = LoadIndex(video());
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, index());
    struct stat st{};
    ASSERT_EQ(::stat((dir_.path() / "avi2orv").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(IndexCacheTest, AnIndexFoundByDecodingComesBackWithItsOrder)
{
    std::vector<PacketEntry> packets(5);
    packets[0].flags = PacketEntry::kRandomAccess;
    // Five packets but four entries, with 1 and 2 swapped and 3 left out: an order that counting
    // packets could not restore.
    const FrameIndex decoded = FrameIndex::byDecoding(packets, {0, 2, 1, 4});
    SaveIndex(video(), decoded);
    const std::optional<FrameIndex> back = LoadIndex(video());
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, decoded);
}

TEST_F(IndexCacheTest, AnotherStateOfTheFileFindsNothing)
{
    SaveIndex(video(), index());
    for (auto change : std::vector<std::function<void(FileIdentity&)>>{
             [](FileIdentity& f) { f.size += 1; },
             [](FileIdentity& f) { f.mtimeNs += 1; },
             [](FileIdentity& f) { f.inode += 1; },
             [](FileIdentity& f) { f.device += 1; },
             [](FileIdentity& f) { f.path += "x"; },
         }) {
        // A fresh copy each time, so exactly one field differs from the saved identity.
        FileIdentity other = video();
        change(other);
        EXPECT_FALSE(LoadIndex(other));
    }
}

TEST_F(IndexCacheTest, ADamagedEntryIsNeverTaken)
{
    EXPECT_FALSE(takenAfter([](std::string& b) { b[b.size() / 2] ^= 0x01; }));     // a flipped bit in the packets
    EXPECT_FALSE(takenAfter([](std::string& b) { b[8] ^= 0x01; }));                 // another version
    EXPECT_FALSE(takenAfter([](std::string& b) { b.resize(b.size() - 1); }));       // cut short
    EXPECT_FALSE(takenAfter([](std::string& b) { b += '\0'; }));                    // longer
    EXPECT_FALSE(takenAfter([](std::string& b) { b.clear(); }));                    // empty
    // The control: rewriting the same bytes is accepted, so the refusals above come from the
    // changes themselves.
    EXPECT_TRUE(takenAfter([](std::string&) {}));
    // A damaged entry is replaced by the next one kept.
    SaveIndex(video(), index());
    EXPECT_TRUE(LoadIndex(video()));
}

TEST_F(IndexCacheTest, WithoutAFolderToKeepThemIndexesAreMadeEachTime)
{
    std::ofstream(dir_.file("avi2orv")) << "a file where the folder would be";
    SaveIndex(video(), index());
    EXPECT_FALSE(LoadIndex(video()));
    testing_support::ScopedEnv noCache("XDG_CACHE_HOME", nullptr);
    testing_support::ScopedEnv noHome("HOME", nullptr);
    EXPECT_EQ(IndexCacheFolder(), "");
    SaveIndex(video(), index());
    EXPECT_FALSE(LoadIndex(video()));
}

}  // namespace
}  // namespace decoder
