// Temporary files say whose they are, and only those of processes that are gone
// are cleaned up.
#include "platform/files/temporary_file.h"

#include "platform/files/crash_cleanup.h"
#include "tests/support/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace avi2orv::files {
namespace {

namespace fs = std::filesystem;
using testing::ElementsAre;

struct NameCase {
    std::string name;
    std::string target;  // empty: not a temporary file's name
    pid_t owner;
    std::optional<uint32_t> host = std::nullopt;
};

// googletest finds this by argument lookup and shows the name in its messages instead of the raw
// bytes of the struct.
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class TemporaryNames : public testing::TestWithParam<NameCase> {};

TEST_P(TemporaryNames, SayTheTargetAndTheOwner)
{
    const NameCase& c = GetParam();
    const std::optional<TemporaryName> parsed = ParseTemporaryName(c.name);
    if (c.target.empty()) {
        EXPECT_FALSE(parsed) << parsed->target;
        return;
    }
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->target, c.target);
    EXPECT_EQ(parsed->owner, c.owner);
    EXPECT_EQ(parsed->host, c.host);
}

INSTANTIATE_TEST_SUITE_P(Names, TemporaryNames,
                         testing::Values(NameCase{".avi2orv.ini.4711@5f0c2e1a-0", "avi2orv.ini", 4711, 0x5f0c2e1a},
                                         NameCase{".a.jpg.12@0000ABCD-3", "a.jpg", 12, 0xabcd},
                                         NameCase{".avi2orv.ini.4711-0", "avi2orv.ini", 4711},  // an older build's
                                         NameCase{".a.jpg.12@abcd-3", "", 0},      // a short tag
                                         NameCase{".a.jpg.12@-3", "", 0},          // no tag
                                         NameCase{".a.jpg.12@5f0c2e1g-3", "", 0},  // not hexadecimal
                                         NameCase{".a.jpg.@5f0c2e1a-3", "", 0},    // no process
                                         NameCase{".clipxx00003.jpg.12-345", "clipxx00003.jpg", 12},
                                         NameCase{".a.b.c.9-1", "a.b.c", 9},
                                         NameCase{"avi2orv.ini.4711-0", "", 0},   // not hidden
                                         NameCase{".avi2orv.ini.4711", "", 0},    // no serial
                                         NameCase{".avi2orv.ini.x-0", "", 0},     // no process
                                         NameCase{".avi2orv.ini.-4-0", "", 0},    // a sign
                                         NameCase{".avi2orv.ini.0-0", "", 0},     // no process 0
                                         NameCase{"..4711-0", "", 0},             // no target
                                         NameCase{".bashrc", "", 0}));

// The id of a process that has ended.
pid_t endedProcess()
{
    // Until waitpid has reaped it, an ended child is a zombie whose id the system still counts as
    // existing. The child leaves by _exit, so that it neither flushes output buffers copied from
    // the test nor runs the test's exit handlers.
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

void touch(const fs::path& path, std::time_t age)
{
    std::ofstream(path) << "part";
    // The times are set after the stream above has closed at the end of its statement, as writing
    // would bring the modification time back to now.
    const timespec times[2] = {{std::time(nullptr) - age, 0}, {std::time(nullptr) - age, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// A folder is listed in no particular order, so the names are sorted for comparison with a
// written-out list.
std::vector<std::string> namesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A temporary of this machine's ended process goes at once; one of another
// machine, whose processes cannot be seen from here, or of a build that did not
// say its machine, only once it is old enough to be no one's.
TEST(StaleTemporaries, ThoseOfEndedProcessesGoAtOnceOthersOnceOld)
{
    const testing_support::TempDir dir;
    char tag[16];
    std::snprintf(tag, sizeof tag, "@%08x", unsigned(ThisHostTag()));
    char other[16];
    std::snprintf(other, sizeof other, "@%08x", unsigned(ThisHostTag() ^ 1));
    const std::string ended = std::to_string(endedProcess()), alive = std::to_string(::getppid());
    struct Left {
        std::string name;
        std::time_t age;
        bool kept;
    };
    const std::vector<Left> files = {
        {".a.jpg." + ended + tag + "-0", 0, false},       // this machine's, ended a moment ago
        {".a.jpg." + ended + tag + "-1", 120, false},
        {".a.jpg." + alive + tag + "-0", 120, true},      // still running
        {".a.txt." + ended + tag + "-0", 120, true},      // not a still
        {".b.jpg." + alive + other + "-0", 0, true},      // another machine's, young
        {".c.jpg." + alive + other + "-0", 120, false},   // another machine's, old
        {".d.jpg." + ended + "-0", 0, true},              // an older build's, young
        {".e.jpg." + ended + "-0", 120, false},           // an older build's, old
        {".f.jpg." + alive + "-0", 120, true},            // an older build's, running here
        {"a.jpg", 120, true},
        {".hidden", 120, true},
    };
    std::vector<std::string> kept;
    for (const Left& f : files) {
        touch(dir.path() / f.name, f.age);
        if (f.kept) kept.push_back(f.name);
    }
    std::sort(kept.begin(), kept.end());

    RemoveStaleTemporaries(
        dir.path().string(), [](std::string_view target) { return target.ends_with(".jpg"); },
        std::chrono::seconds(60));

    EXPECT_EQ(namesIn(dir.path()), kept);
}

TEST(StaleTemporaries, WithoutAMinimumAgeEveryOneOfAnEndedProcessGoes)
{
    const testing_support::TempDir dir;
    const std::string ended = std::to_string(endedProcess());
    // The call below names no age, so even a file made just now goes. The settings file stays
    // although the predicate accepts its name, because that name is not a temporary one.
    touch(dir.path() / (".avi2orv.ini." + ended + "-3"), 0);
    touch(dir.path() / "avi2orv.ini", 0);
    RemoveStaleTemporaries(dir.path().string(), [](std::string_view target) { return target == "avi2orv.ini"; });
    EXPECT_THAT(namesIn(dir.path()), ElementsAre("avi2orv.ini"));
}

TEST(TemporaryFile, IsHiddenBesideItsTargetAndNeverTheSameTwice)
{
    const testing_support::TempDir dir;
    std::string first, second;
    const int a = CreateTemporaryBeside(dir.file("frame.jpg"), first);
    const int b = CreateTemporaryBeside(dir.file("frame.jpg"), second);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    ::close(a);
    ::close(b);
    EXPECT_NE(first, second);
    const std::string name = fs::path(first).filename().string();
    const auto parsed = ParseTemporaryName(name);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->target, "frame.jpg");
    EXPECT_EQ(parsed->owner, ::getpid());
    EXPECT_EQ(parsed->host, ThisHostTag());
    EXPECT_EQ(fs::path(first).parent_path(), dir.path());
}

// Where the crash hook of the test below leaves its mark.
char crashMark[4096];

// Uses just open and close, which may be called from a signal handler, and a path written out
// beforehand.
void markCrash() noexcept
{
    ::close(::open(crashMark, O_WRONLY | O_CREAT | O_EXCL, 0600));
}

// A child process makes a scratch file and crashes: the file is gone, the hook
// has run, and the process still ends by the signal of its crash.
TEST(ScratchFiles, GoWhenTheProcessCrashesAndTheHookRuns)
{
    const testing_support::TempDir dir;
    const std::string scratchPath = dir.file("swap_7.bmp"), mark = dir.file("crashed");
    // Strictly less leaves room for the closing zero, so snprintf cannot cut the path short.
    ASSERT_LT(mark.size(), sizeof crashMark);
    const pid_t child = ::fork();
    // abort runs no destructors, so ScratchFile cannot remove its file in the ordinary way, and
    // the child never returns into the test runner. The cleanup has to be installed before the
    // file is made and the crash raised.
    if (child == 0) {
        std::snprintf(crashMark, sizeof crashMark, "%s", mark.c_str());
        RemoveScratchFilesOnCrash(markCrash);
        ScratchFile scratch(scratchPath);
        std::ofstream(scratch.path()) << "BM";
        std::abort();
    }
    int status = 0;
    // The file and the mark are looked at only after the child has ended, when both are settled.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT) << status;
    EXPECT_FALSE(fs::exists(scratchPath));
    EXPECT_TRUE(fs::exists(mark));
}

}  // namespace
}  // namespace avi2orv::files
