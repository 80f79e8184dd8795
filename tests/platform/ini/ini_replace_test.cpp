/*
 * A save by TIniFile must either replace the file's contents completely or leave them as they
 * were, and must leave no temporary file of its own behind. The tests bring about refusals through
 * permissions, a size limit and paths that cannot be written, then compare bytes, mode bits and
 * the names in the folder. Two of them fork, because neither giving up root nor being killed can
 * be undone in the test process. Most start from the same oldContents, so a partial write is easy
 * to tell.
 */
#include "platform/ini/ini_file.h"
#include "tests/platform/ini/ini_test_files.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using avi2orv::IniFileError;
using avi2orv::TIniFile;
using ini_test::readBytes;
using ini_test::writeBytes;

// The comment and the section line have to survive an edit of Compression.
const std::string oldContents = "; mine\n[Default]\nCompression=70\n";

// Names starting with a dot are included, so a leftover temporary file shows up. The order is
// unspecified; sort before comparing more than one name.
std::vector<std::string> entries(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

// Follows symbolic links. The mask drops the file type and keeps the permission bits with
// set-user-ID, set-group-ID and sticky.
mode_t modeOf(const std::string& path)
{
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

// Root may create files in any folder, so the body runs in a child process
// that has given that power up. Returns the body's result, or -1.
int withoutRoot(const std::function<int()>& body)
{
    // The child works on a copy of the memory, so nothing the body stores gets back to the caller;
    // only its exit status does.
    pid_t child = ::fork();
    if (child == 0) {
        // The group has to change first, since a process that is no longer root may not change it.
        // The exit status 99 lies outside the results the body uses. Leaving through _exit skips
        // the exit handlers and buffered output copied from the parent.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(99);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child ended by a signal has no exit status, hence -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Replacing a file by a rename needs write permission on the folder only, and root may write to a
// 0444 file anyway. The refusal therefore cannot be left to the system calls; the file's own mode
// has to be looked at.
TEST(IniReplace, ReadOnlyFileRefusesWritesAndKeepsEarlierOnes)
{
    testing_support::TempDir dir;
    const std::string path = dir.file("avi2orv.ini");
    writeBytes(path, oldContents);
    TIniFile ini(path);
    ini.WriteString("Default", "NMBDir", "/");
    const std::string afterFirst = readBytes(path);
    ::chmod(path.c_str(), 0444);

    try {
        ini.WriteString("Default", "AVIDir", "/x");
        FAIL() << "the write went through";
    } catch (const IniFileError& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + path + ": the file is read-only");
    }
    EXPECT_EQ(afterFirst, oldContents + "NMBDir=/\n");
    EXPECT_EQ(readBytes(path), afterFirst);
    EXPECT_EQ(modeOf(path), 0444u);
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"avi2orv.ini"});
}

TEST(IniReplace, FolderThatRefusesTheTemporaryFileLeavesTheFileAsItWas)
{
    testing_support::TempDir dir;
    // A folder of its own can be closed to new files while the one above it stays open for the
    // unprivileged child to pass through. The file itself is writable for everyone, so only the
    // folder can cause the refusal. Its mode is restored before the checks so that cleanup can
    // delete the contents.
    const fs::path folder = dir.path() / "config";
    fs::create_directory(folder);
    const std::string path = (folder / "avi2orv.ini").string();
    writeBytes(path, oldContents);
    ::chmod(dir.path().c_str(), 0755);
    ::chmod(path.c_str(), 0666);
    ::chmod(folder.c_str(), 0555);

    // Expectations that fail in the child would not reach the parent, so the outcome travels as a
    // number: 0 for the expected error, 1 for a write that went through, 2 for another exception.
    int result = withoutRoot([&] {
        try {
            TIniFile(path).WriteInteger("Default", "Compression", 100);
            return 1;
        } catch (const IniFileError&) {
            return 0;
        } catch (...) {
            return 2;
        }
    });
    ::chmod(folder.c_str(), 0755);

    EXPECT_EQ(result, 0);
    EXPECT_EQ(readBytes(path), oldContents);
    EXPECT_EQ(entries(folder), std::vector<std::string>{"avi2orv.ini"});
}

TEST(IniReplace, FullDiskWhileWritingLeavesTheFileAsItWas)
{
    testing_support::TempDir dir;
    const std::string path = dir.file("avi2orv.ini");
    writeBytes(path, oldContents);

    // Set inside the block and checked after it, when the limit no longer applies.
    bool refused = false;
    {
        // A file-size limit fails the write part-way, as a full disk would.
        testing_support::FileSizeLimit limit(10);
        try {
            TIniFile(path).WriteString("Default", "AVIDir", std::string(200, 'x'));
        } catch (const IniFileError&) {
            refused = true;
        }
    }

    EXPECT_TRUE(refused);
    EXPECT_EQ(readBytes(path), oldContents);
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"avi2orv.ini"});
}

TEST(IniReplace, KeepsPermissionsAndWritesThroughSymbolicLinks)
{
    testing_support::TempDir dir;
    const std::string real = dir.file("real.ini");
    // A rename onto this path would put a regular file in place of the link, so the save has to
    // work on the link's target.
    const std::string link = dir.file("avi2orv.ini");
    writeBytes(real, oldContents);
    ::chmod(real.c_str(), 0640);
    fs::create_symlink(real, link);

    TIniFile(link).WriteInteger("Default", "Compression", 100);

    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(readBytes(real), "; mine\n[Default]\nCompression=100\n");
    EXPECT_EQ(modeOf(real), 0640u);
}

TEST(IniReplace, NewFileFollowsTheUmaskAndItsFolderIsCreated)
{
    testing_support::TempDir dir;
    const fs::path folder = dir.path() / "home" / ".config";
    const std::string path = (folder / "avi2orv.ini").string();
    // With a fixed mask the result does not depend on the caller's: 0666 without 022 is 0644. A
    // folder made with the usual 0777 would come out as 0755, so 0700 shows that it is created
    // private.
    mode_t previous = ::umask(022);
    TIniFile(path).WriteBool("Numbering", "ZeroNum", true);
    ::umask(previous);

    EXPECT_EQ(readBytes(path), "[Numbering]\nZeroNum=1\n");
    EXPECT_EQ(modeOf(path), 0644u);
    EXPECT_EQ(modeOf(folder.string()), 0700u);
}

// In the first case the path itself is a folder; in the second its parent is a file, so the folder
// cannot be created.
TEST(IniReplace, WhatIsNotARegularFileIsNotReplaced)
{
    testing_support::TempDir dir;
    fs::create_directory(dir.path() / "avi2orv.ini");
    writeBytes(dir.file("notafolder"), "x");
    EXPECT_THROW(TIniFile(dir.file("avi2orv.ini")).WriteString("S", "K", "v"), IniFileError);
    EXPECT_THROW(TIniFile(dir.file("notafolder") + "/a.ini").WriteString("S", "K", "v"), IniFileError);
    EXPECT_TRUE(fs::is_directory(dir.path() / "avi2orv.ini"));
    EXPECT_EQ(readBytes(dir.file("notafolder")), "x");
}

// A save killed between its temporary file and the rename (the child here)
// leaves that file; the next save removes it, and never one of a save that is
// still running or of another file.
TEST(IniReplace, NextSaveRemovesWhatAKilledSaveLeft)
{
    testing_support::TempDir dir;
    const std::string path = dir.file("avi2orv.ini");
    writeBytes(path, oldContents);
    const pid_t killed = ::fork();
    if (killed == 0) {
        // The name carries the child's own process number, and the contents break off in the
        // middle of a key. SIGKILL cannot be caught, so no cleanup runs.
        writeBytes(dir.path() / (".avi2orv.ini." + std::to_string(::getpid()) + "-0"), "[Default]\nCompr");
        ::kill(::getpid(), SIGKILL);
    }
    ::waitpid(killed, nullptr, 0);
    // The child has been waited for by now; until then its number would still count as an existing
    // process. The parent of the test process stands for a program in the middle of a save.
    const std::string running = ".avi2orv.ini." + std::to_string(::getppid()) + "-0";
    // The process is gone, but the name belongs to a different file, so it has to stay.
    const std::string other = ".other.ini." + std::to_string(killed) + "-0";
    writeBytes(dir.path() / running, "");
    writeBytes(dir.path() / other, "");

    TIniFile(path).WriteString("Default", "Compression", "80");

    std::vector<std::string> names = entries(dir.path());
    // A dot sorts before letters, which gives the order expected below.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{running, other, "avi2orv.ini"}));
    EXPECT_EQ(readBytes(path), "; mine\n[Default]\nCompression=80\n");
}

}  // namespace
