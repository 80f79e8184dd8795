// Files made ready ahead show nothing in their folder until they are named,
// and are then the whole file, never written through whatever held the name.
#include "platform/files/file_stock.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include <unistd.h>

namespace avi2orv::files {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> namesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string contentOf(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The stock's thread makes the file after the first ask; waits for it.
int readyFile(FileStock& stock, const std::string& folder, size_t size)
{
    for (int i = 0; i < 10000; ++i) {
        const int fd = stock.take(folder, size);
        if (fd >= 0) return fd;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return -1;
}

bool writeAll(int fd, const std::string& bytes)
{
    return ::pwrite(fd, bytes.data(), bytes.size(), 0) == ssize_t(bytes.size());
}

TEST(FileStock, FileTakenShowsOnlyOnceNamedAndThenWhole)
{
    testing_support::TempDir dir;
    FileStock stock;
    const std::string bytes(5000, 'x');
    const int fd = readyFile(stock, dir.path().string(), bytes.size());
    ASSERT_GE(fd, 0) << "no unnamed file in " << dir.path();
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{});
    ASSERT_TRUE(writeAll(fd, bytes));
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{});
    ASSERT_TRUE(FileStock::name(fd, dir.file("swap_3.bmp")));
    stock.giveBack(fd);
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"swap_3.bmp"});
    EXPECT_EQ(contentOf(dir.file("swap_3.bmp")), bytes);
    // Named and removed, it is gone, whatever the stock still holds of it.
    fs::remove(dir.file("swap_3.bmp"));
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{});
}

TEST(FileStock, FilesTakenForAnotherSizeAreOfThatSize)
{
    testing_support::TempDir dir;
    FileStock stock;
    for (size_t size : {size_t(100), size_t(7), size_t(100)}) {
        const int fd = readyFile(stock, dir.path().string(), size);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(::lseek(fd, 0, SEEK_END), off_t(size));
        stock.giveBack(fd);
    }
}

enum class Holder { File, LinkToFile, DanglingLink };

class TakenName : public testing::TestWithParam<Holder> {};

// Whatever holds the name stays as it was: a file is not replaced here (its
// writer does that the ordinary way), a link is not written through.
TEST_P(TakenName, IsRefusedAndLeftAsItWas)
{
    testing_support::TempDir dir, elsewhere;
    const fs::path name = dir.file("swap_0.bmp"), target = elsewhere.file("target");
    std::ofstream(target) << "kept";
    switch (GetParam()) {
    case Holder::File: std::ofstream(name) << "older"; break;
    case Holder::LinkToFile: fs::create_symlink(target, name); break;
    case Holder::DanglingLink: fs::create_symlink(elsewhere.file("nothing"), name); break;
    }
    FileStock stock;
    const int fd = readyFile(stock, dir.path().string(), 10);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(writeAll(fd, "0123456789"));
    EXPECT_FALSE(FileStock::name(fd, name.string()));
    EXPECT_EQ(errno, EEXIST);
    stock.giveBack(fd);
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"swap_0.bmp"});
    EXPECT_EQ(contentOf(target), "kept");
    if (GetParam() == Holder::File) {
        EXPECT_EQ(contentOf(name), "older");
    }
    EXPECT_EQ(GetParam() == Holder::File, !fs::is_symlink(name));
    EXPECT_FALSE(fs::exists(elsewhere.file("nothing")));
}

INSTANTIATE_TEST_SUITE_P(Holders, TakenName, testing::Values(Holder::File, Holder::LinkToFile, Holder::DanglingLink));

}  // namespace
}  // namespace avi2orv::files
