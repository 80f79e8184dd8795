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

// A name and what parsing it should give. The owner is compared only when target is not empty, so
// refused names just carry 0.
struct NameCase {
    std::string name;
    std::string target;  // empty: not a temporary file's name
    pid_t owner;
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
        // The message reads parsed only when the expectation fails, which is just when it holds a
        // value.
        EXPECT_FALSE(parsed) << parsed->target;
        return;
    }
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->target, c.target);
    EXPECT_EQ(parsed->owner, c.owner);
}

// In .clipxx00003.jpg.12-345 the target keeps its own dots: the last dot starts the owner, 12, and
// the dash after it starts the serial, 345.
INSTANTIATE_TEST_SUITE_P(Names, TemporaryNames,
                         testing::Values(NameCase{".avi2orv.ini.4711-0", "avi2orv.ini", 4711},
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

TEST(StaleTemporaries, OnlyThoseOfEndedProcessesAreRemoved)
{
    const testing_support::TempDir dir;
    // The parent process serves as an owner that still runs and is not the test itself.
    const std::string ended = std::to_string(endedProcess()), alive = std::to_string(::getppid());
    // Two of these meet every condition for removal. The others each miss one: the owner still
    // runs, the predicate refuses .txt, the file is too young, or the name has not the temporary
    // form.
    const std::vector<std::string> names = {".a.jpg." + ended + "-0",     ".a.jpg." + ended + "-1",
                                            ".a.jpg." + alive + "-0",     ".a.txt." + ended + "-0",
                                            ".young.jpg." + ended + "-0", "a.jpg",
                                            ".hidden"};
    // 120 seconds is over the minimum of 60 given below; the young file is as old as the test.
    for (const std::string& name : names)
        touch(dir.path() / name, name.starts_with(".young") ? 0 : 120);

    RemoveStaleTemporaries(
        dir.path().string(), [](std::string_view target) { return target.ends_with(".jpg"); },
        std::chrono::seconds(60));

    // A dot sorts before letters, so the hidden names come first and a.jpg last.
    EXPECT_THAT(namesIn(dir.path()),
                ElementsAre(".a.jpg." + alive + "-0", ".a.txt." + ended + "-0", ".hidden",
                            ".young.jpg." + ended + "-0", "a.jpg"));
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
    // Target and process are the same for both files, so only the serial can tell their names
    // apart.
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
