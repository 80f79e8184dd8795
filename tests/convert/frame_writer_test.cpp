// The window run's writer: files written in the order the frames came, however
// long each one takes to compress, and nothing after a file that failed.
#include "convert/frame_writer.h"

#include "convert/save_as_jpeg.h"
#include "platform/errors/errors.h"
#include "tests/platform/imageview/jpeg_tools.h"
#include "tests/support/temp_dir.h"

#include <QImage>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace avi2orv {
namespace {

namespace fs = std::filesystem;

// Large and tiny pictures by turns, so that a later frame is often compressed
// before an earlier one; blue-first and red-first ones both.
QImage pictureOf(int i)
{
    const int width = i % 2 ? 7 : 640, height = i % 2 ? 5 : 480;
    const std::vector<uint8_t> rgb = jpeg_tools::busyPicture(width, height);
    QImage picture(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y)
        std::copy_n(&rgb[std::size_t(y) * width * 3], width * 3, picture.scanLine(y));
    return i % 3 ? picture : picture.convertToFormat(QImage::Format_BGR888);
}

std::string nameOf(int i) { return "frame" + std::to_string(i) + ".jpg"; }

TEST(FrameWriter, WritesEveryFileWithTheBytesOfItsPicture)
{
    const testing_support::TempDir dir;
    const int frames = 24;
    {
        FrameWriter writer(4);
        for (int i = 0; i < frames; ++i) EXPECT_EQ(writer.write(pictureOf(i), dir.file(nameOf(i)), 70), uint64_t(i + 1));
        EXPECT_FALSE(writer.finish());
    }
    for (int i = 0; i < frames; ++i)
        EXPECT_EQ(jpeg_tools::readFile(dir.file(nameOf(i))), CompressPicture(pictureOf(i), 70)) << nameOf(i);
}

// A file that cannot be created fails with the error the window would have
// met writing it itself; the files before it are there and none after it,
// whichever were compressed first. The writer takes the next run's frames.
TEST(FrameWriter, AFailedFileStopsTheWritingThere)
{
    for (int failing : {0, 5, 11}) {
        SCOPED_TRACE(failing);
        const testing_support::TempDir dir;
        fs::create_directory(dir.file(nameOf(failing)));
        FrameWriter writer(4);
        for (int i = 0; i < 12; ++i) writer.write(pictureOf(i), dir.file(nameOf(i)), 70);
        const std::optional<FrameWriter::Failure> failure = writer.finish();
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->ticket, uint64_t(failing + 1));
        try {
            std::rethrow_exception(failure->error);
        } catch (const FileCreateError& e) {
            EXPECT_EQ(std::string(e.what()), "Cannot create file " + dir.file(nameOf(failing)) + " (Is a directory)");
        }
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ(fs::is_regular_file(dir.file(nameOf(i))), i < failing) << nameOf(i);
        EXPECT_FALSE(writer.failure()) << "handed out once";

        const uint64_t next = writer.write(pictureOf(1), dir.file("next.jpg"), 70);
        EXPECT_EQ(next, 13u);
        EXPECT_FALSE(writer.finish());
        EXPECT_TRUE(fs::is_regular_file(dir.file("next.jpg")));
    }
}

TEST(FrameWriter, WhatWasHandedOverIsWrittenWhenItGoesAway)
{
    const testing_support::TempDir dir;
    {
        FrameWriter writer(2);
        for (int i = 0; i < 8; ++i) writer.write(pictureOf(i), dir.file(nameOf(i)), 50);
    }
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(jpeg_tools::readFile(dir.file(nameOf(i))), CompressPicture(pictureOf(i), 50)) << nameOf(i);
}

}  // namespace
}  // namespace avi2orv
