/*
 * Opens recordings through the main window's file list and checks what the window holds
 * afterwards. The tests write a file, click its entry and compare labels, marks, player and
 * picture with the expected values, the picture against a reference decode. A file has to be in
 * the list before it can be clicked, so writing comes first. The fixtures for failed openings
 * first open a good file of 250 frames and move off its first position, so that values kept from
 * it can be told from values set anew.
 */
#include "tests/browser/frame_browser.h"

#include "platform/mediaplayer/media_player.h"
#include "platform/widgets/picture_button.h"
#include "platform/widgets/shadow_label.h"
#include "settings/jpegset.h"
#include "tests/support/fixtures/recordings.h"

#include <functional>

using fixtures::Codec;
using fixtures::FixtureSpec;
using frame_browser_test::referenceImage;

namespace {

// Compared as part of whole messages, so the wording and the line break must match what the window
// reports to the letter.
const QString kReport = "Program has caused a exception\n";

class Opening : public frame_browser_test::FrameBrowser {
protected:
    // Everything an opening sets, as the user reads it off the window.
    void expectOpened(const QString& name, int frames, const QString& stem)
    {
        TForm1& f = form();
        // Positions count from 1 and frames from 0, so position 1 stands for frame 0 and the last
        // position equals the frame count.
        EXPECT_EQ(f.tb->Min(), 1);
        EXPECT_EQ(f.tb->Max(), frames);
        EXPECT_EQ(f.tb->SelStart(), 1);
        EXPECT_EQ(f.tb->SelEnd(), frames);
        EXPECT_EQ(f.tb->Position(), 1);
        EXPECT_EQ(f.position->text(), QString("1/%1").arg(frames));
        EXPECT_EQ(f.lIn->text(), "1");
        EXPECT_EQ(f.LOut->text(), QString::number(frames));
        // The info line gives out point minus in point, then the out point: 250 frames read
        // 249/250, and a single frame reads 0/1.
        EXPECT_EQ(f.finfo->text(), QString("%1 Frames: %2/%3").arg(name).arg(frames - 1).arg(frames));
        EXPECT_EQ(f.BaseName, stem);
        EXPECT_TRUE(f.AviLoaded);
        EXPECT_TRUE(f.BIn->isEnabled());
        EXPECT_TRUE(f.Bout->isEnabled());
        EXPECT_TRUE(f.ConvBtn->isEnabled());
        EXPECT_EQ(f.mp->FileName(), path(name));
        EXPECT_EQ(f.mp->Length(), frames);
    }
};

struct Clip {
    // Becomes part of the test's name, where GoogleTest takes only letters, digits and
    // underscores; a file name such as long-gop.avi would not do.
    const char* name;
    QString file;
    FixtureSpec spec;
    QString stem;
};

// GoogleTest finds this by argument-dependent lookup and prints the parameter with it; otherwise a
// failure would show the raw bytes of the struct.
void PrintTo(const Clip& clip, std::ostream* out)
{
    *out << clip.name;
}

// WithParamInterface adds GetParam to the fixture, so the parameterized test keeps the window
// helpers of Opening.
class OpeningClips : public Opening, public testing::WithParamInterface<Clip> {};

TEST_P(OpeningClips, MakeTheWholeFileTheRangeAndShowFrameZeroInBothPreviews)
{
    const Clip& clip = GetParam();
    addClip(clip.file, clip.spec);
    clickEntry(clip.file);

    expectOpened(clip.file, clip.spec.frames, clip.stem);
    const QImage frame0 = referenceImage(reference(clip.file, clip.spec), 0);
    EXPECT_EQ(shown(), frame0);
    EXPECT_EQ(shell_.jpegSet.prev->picture(), frame0);
    EXPECT_EQ(form().FrameWidth, clip.spec.width);
    EXPECT_EQ(form().FrameHeight, clip.spec.height);
    EXPECT_TRUE(messages().isEmpty());
}

// The clips differ in codec and length. one.avi is the lower limit, where the range starts and
// ends at 1. long-gop.avi has B-frames, which are stored in another order than they are shown.
INSTANTIATE_TEST_SUITE_P(
    FrameBrowser, OpeningClips,
    testing::Values(Clip{"FrameClip", "clip.avi", FixtureSpec{.codec = Codec::Mjpeg, .frames = 250}, "clip"},
                    Clip{"OneFrame", "one.avi", FixtureSpec{.codec = Codec::Bgr24, .width = 40, .height = 30, .frames = 1}, "one"},
                    Clip{"H264WithBFrames", "long-gop.avi",
                         FixtureSpec{.codec = Codec::H264, .width = 96, .height = 64, .frames = 30, .gop = 12, .bframes = 2}, "long-gop"}),
    [](const testing::TestParamInfo<Clip>& c) { return std::string(c.param.name); });

// The name is Latin-1, not UTF-8: the window shows a replacement character and
// opens the file by its own bytes, in the preview and in the player.
TEST_F(Opening, AFileWhoseNameIsNotUtf8Opens)
{
    // A \x escape runs on through every hex digit that follows, so the space after E9 is what ends
    // it here.
    const std::string bytes = "caf\xE9 take.avi";
    const FixtureSpec spec{.codec = Codec::Mjpeg, .frames = 12};
    const std::string file = folder().toStdString() + "/" + bytes;
    fixtures::writeAvi(file, spec);
    form().AVIFiles->reread();
    const QString shownName = QString::fromUtf8(bytes);
    ASSERT_EQ(shownName, QString("caf") + QChar(0xFFFD) + " take.avi");

    clickEntry(shownName);

    expectOpened(shownName, 12, QString("caf") + QChar(0xFFFD) + " take");
    EXPECT_EQ(form().AVICap.FileName, file);
    // The shown name has lost the byte E9, so the reference is decoded from the byte path instead
    // of from a QString name.
    EXPECT_EQ(shown(), referenceImage(fixtures::referenceDecode(file, spec.emptyChunks, spec.frames), 0));
    EXPECT_TRUE(messages().isEmpty());
}

TEST_F(Opening, ASecondFileReplacesTheFirstFilesRangeAndMarks)
{
    addClip("first.avi", FixtureSpec{.codec = Codec::Mjpeg, .frames = 250});
    const FixtureSpec second{.codec = Codec::Bgr24, .width = 32, .height = 24, .frames = 40};
    addClip("second.avi", second);
    clickEntry("first.avi");
    // Right moves the bar by 2, so five presses go from 1 to 11, the in point. End goes to 250 and
    // PageUp back by 3 to 247, the out point; the info line then reads 247 - 11 = 236.
    for (int i = 0; i < 5; ++i) pressOnTrackBar(Qt::Key_Right);
    QTest::mouseClick(form().BIn, Qt::LeftButton);
    pressOnTrackBar(Qt::Key_End);
    pressOnTrackBar(Qt::Key_PageUp);
    QTest::mouseClick(form().Bout, Qt::LeftButton);
    ASSERT_EQ(form().finfo->text(), "first.avi Frames: 236/247");

    clickEntry("second.avi");
    expectOpened("second.avi", 40, "second");
    EXPECT_EQ(shown(), referenceImage(reference("second.avi", second), 0));
    EXPECT_EQ(form().FrameWidth, 32);
    EXPECT_EQ(form().FrameHeight, 24);
    EXPECT_TRUE(messages().isEmpty());
}

// A name too long for the info line is cut in its middle; the frame count
// after it shows whole, also once the marks change it.
TEST_F(Opening, ALongNameLeavesTheFrameCountInTheInfoLine)
{
    const QString name = "a recording of the whole afternoon at the harbour, camera two, second take, final.avi";
    addClip(name, {.codec = Codec::Mjpeg, .frames = 12});
    clickEntry(name);
    const avi2orv::ShadowLabel& info = *form().finfo;
    // The first pass sees the marks as opened, 12 - 1 = 11. Its last lines move the bar from 1 to
    // 4 and on to 6 and mark in there, so the second pass sees 12 - 6 = 6.
    for (const QString count : {" Frames: 11/12", " Frames: 6/12"}) {
        SCOPED_TRACE(count.toStdString());
        EXPECT_TRUE(info.text().startsWith("a recording")) << info.text().toStdString();
        EXPECT_TRUE(info.text().contains(u'\u2026')) << info.text().toStdString();
        EXPECT_TRUE(info.text().endsWith(count)) << info.text().toStdString();
        // The fit is measured in pixels with the label's own font, so the test does not depend on
        // where the cut falls. The tool tip keeps the uncut text.
        EXPECT_LE(info.fontMetrics().horizontalAdvance(info.text()), info.textRoom().width());
        EXPECT_EQ(info.toolTip(), name + count);
        pressOnTrackBar(Qt::Key_PageDown);
        pressOnTrackBar(Qt::Key_Right);
        QTest::mouseClick(form().BIn, Qt::LeftButton);
    }
    EXPECT_EQ(form().BaseName, "a recording of the whole afternoon at the harbour, camera two, second take, final");
}

TEST_F(Opening, TheArrowKeysOpenEveryFilePassedOver)
{
    // Keep these in the order of the list: the second loop goes down one entry for each key press,
    // and the first press has to land on a.avi.
    const std::pair<QString, FixtureSpec> clips[] = {
        {"a.avi", FixtureSpec{.codec = Codec::Mjpeg, .frames = 10}},
        {"b.avi", FixtureSpec{.codec = Codec::Bgr24, .width = 48, .height = 36, .frames = 20}},
        {"c.avi", FixtureSpec{.codec = Codec::H264, .frames = 30}},
    };
    for (const auto& [name, spec] : clips) addClip(name, spec);
    form().AVIFiles->setFocus();
    for (const auto& [name, spec] : clips) {
        QTest::keyClick(form().AVIFiles, Qt::Key_Down);
        SCOPED_TRACE(name.toStdString());
        // chopped(4) takes off ".avi", which leaves the expected BaseName.
        expectOpened(name, spec.frames, name.chopped(4));
        EXPECT_EQ(shown(), referenceImage(reference(name, spec), 0));
    }
    EXPECT_TRUE(messages().isEmpty());
}

// The first chunks are empty (MEncoder writes such files): frame 0 shows the
// first picture that follows them, as a player does.
TEST_F(Opening, AFileThatBeginsWithEmptyChunksShowsItsFirstPicture)
{
    addClip("good.avi", FixtureSpec{.codec = Codec::Mjpeg, .frames = 20});
    // With chunks 0 and 1 empty the first picture sits in chunk 2, yet the file still counts 12
    // frames. good.avi is opened first so that the preview already holds a picture which late.avi
    // has to replace.
    const FixtureSpec spec{.codec = Codec::Mjpeg, .width = 48, .height = 32, .frames = 12, .emptyChunks = {0, 1}};
    addClip("late.avi", spec);
    clickEntry("good.avi");
    clickEntry("late.avi");

    expectOpened("late.avi", 12, "late");
    EXPECT_EQ(form().FrameWidth, 48);
    EXPECT_EQ(form().FrameHeight, 32);
    EXPECT_EQ(shown(), referenceImage(reference("late.avi", spec), 0));
    EXPECT_TRUE(messages().isEmpty());
}

// After a good file, a failed opening leaves everything the good one set but the
// extractor, the preview and the frame size, which already follow the new file.
class FailedOpening : public Opening {
protected:
    // Right moves the bar from 1 to 3 before the second click. A successful opening sets it to 1,
    // so finding 3 afterwards shows that the good file's position was kept and not set again.
    void openGoodThen(const QString& name)
    {
        addClip("good.avi", FixtureSpec{.codec = Codec::Mjpeg, .frames = 250});
        clickEntry("good.avi");
        pressOnTrackBar(Qt::Key_Right);
        clickEntry(name);
    }

    void expectGoodFileKept()
    {
        TForm1& f = form();
        EXPECT_TRUE(f.AviLoaded);
        expectGoodRangeKept();
        EXPECT_EQ(f.finfo->text(), "good.avi Frames: 249/250");
        EXPECT_TRUE(f.BIn->isEnabled());
        EXPECT_TRUE(f.ConvBtn->isEnabled());
    }

    // Separate from expectGoodFileKept because a file without frames keeps this range too, but
    // changes the info line, AviLoaded and the buttons.
    void expectGoodRangeKept()
    {
        TForm1& f = form();
        EXPECT_EQ(f.tb->Min(), 1);
        EXPECT_EQ(f.tb->Max(), 250);
        EXPECT_EQ(f.tb->SelStart(), 1);
        EXPECT_EQ(f.tb->SelEnd(), 250);
        EXPECT_EQ(f.tb->Position(), 3);
        EXPECT_EQ(f.position->text(), "3/250");
        EXPECT_EQ(f.lIn->text(), "1");
        EXPECT_EQ(f.LOut->text(), "250");
        EXPECT_EQ(f.BaseName, "good");
    }

    // The empty preview and the size of 0 by 0 go together: neither the good file's picture nor
    // its size may outlast the switch to the new name.
    void expectNewFileInTheExtractor(const QString& name)
    {
        EXPECT_EQ(form().AVICap.FileName, path(name).toStdString());
        EXPECT_FALSE(form().Preview->hasPicture());
        EXPECT_EQ(form().FrameWidth, 0);
        EXPECT_EQ(form().FrameHeight, 0);
    }
};

TEST_F(FailedOpening, AFileThePlayerCannotOpenIsReportedAndLaterSeeksFail)
{
    addFile("broken.avi", "this is no video");
    openGoodThen("broken.avi");

    ASSERT_NE(form().mp->Error(), 0);
    EXPECT_EQ(messages(), QStringList{kReport + form().mp->ErrorMessage()});
    expectGoodFileKept();
    expectNewFileInTheExtractor("broken.avi");

    // The player let go of the good file before it tried the broken one, so the
    // next move fails in the seek, before any frame is shown.
    QImage marker(8, 6, QImage::Format_RGB888);
    // The failed opening left the preview empty, so a preview cleared once more would look the
    // same as one left alone. The red image tells the two apart.
    marker.fill(Qt::red);
    form().Preview->setPicture(marker);
    pressOnTrackBar(Qt::Key_Right);
    EXPECT_EQ(messages().size(), 2);
    // value() gives an empty string when there is no second message, so a missing one fails the
    // comparison and does not read past the end. The label below reads 5 because the bar still
    // moves from 3 to 5.
    EXPECT_EQ(messages().value(1), kReport + "No MCI device open");
    EXPECT_EQ(form().position->text(), "5/250");
    EXPECT_EQ(shown(), marker);
}

// Files with a video stream and not one frame: a recorder killed before it
// wrote one leaves them so. The window says so and names the file; the range
// stays the good file's, and nothing is left to show, mark or convert, so
// moving the track bar then does and reports nothing.
struct NoFrames {
    const char* label;
    // A function, so that the bytes are made when the test runs and not when the parameters are
    // listed.
    std::function<std::vector<uint8_t>()> bytes;
};

void PrintTo(const NoFrames& c, std::ostream* out) { *out << c.label; }

// Cuts the recording 5 bytes into the header of its first video chunk. An AVI chunk header takes 8
// bytes, so not even that header is whole and no frame can be read.
std::vector<uint8_t> killedBeforeItsFirstFrame(fixtures::Writer writer)
{
    const fixtures::Recording r = fixtures::Record(writer, fixtures::makeLayout(FixtureSpec{.codec = Codec::Mjpeg, .frames = 3}), 1 << 16);
    return fixtures::KilledAt(r, r.video.front().header + 5);
}

class NoFramesOpening : public FailedOpening, public testing::WithParamInterface<NoFrames> {};

TEST_P(NoFramesOpening, SaysSoNamesTheFileAndKeepsTheGoodRange)
{
    // addFile brings the name into the list; the next line then replaces the empty content with
    // the bytes under test.
    addFile("empty.avi", "");
    fixtures::writeFile(path("empty.avi").toStdString(), GetParam().bytes());
    openGoodThen("empty.avi");

    TForm1& f = form();
    EXPECT_EQ(messages(), QStringList{"The file holds no video frames."});
    EXPECT_EQ(shell_.dialogs.messages.at(0).kind, avi2orv::MessageKind::Information);
    expectGoodRangeKept();
    EXPECT_EQ(f.finfo->text(), "empty.avi Frames: 0");
    EXPECT_FALSE(f.AviLoaded);
    EXPECT_FALSE(f.BIn->isEnabled());
    EXPECT_FALSE(f.Bout->isEnabled());
    EXPECT_FALSE(f.ConvBtn->isEnabled());
    expectNewFileInTheExtractor("empty.avi");
    EXPECT_EQ(f.mp->FileName(), path("empty.avi"));

    pressOnTrackBar(Qt::Key_Right);
    EXPECT_EQ(messages().size(), 1);
    EXPECT_EQ(f.position->text(), "3/250");
    EXPECT_FALSE(f.Preview->hasPicture());

    // A good file opened after the empty one must turn the buttons on again and bring the position
    // from 3 back to 1.
    clickEntry("good.avi");
    expectOpened("good.avi", 250, "good");
}

// The first file is complete and merely has no frames; the others are cut short, each under a
// different writer.
INSTANTIATE_TEST_SUITE_P(
    Files, NoFramesOpening,
    testing::Values(NoFrames{"zero_chunks", [] { return fixtures::makeAvi(FixtureSpec{.codec = Codec::Bgr24, .frames = 0}); }},
                    NoFrames{"opencv_killed", [] { return killedBeforeItsFirstFrame(fixtures::Writer::OpenCv); }},
                    NoFrames{"avimux_killed", [] { return killedBeforeItsFirstFrame(fixtures::Writer::GstAvimux); }},
                    NoFrames{"reserving_killed", [] { return killedBeforeItsFirstFrame(fixtures::Writer::Reserving); }}),
    [](const testing::TestParamInfo<NoFrames>& c) { return std::string(c.param.label); });

// A recording killed in the middle opens with the frames it holds whole, each
// shown as the finished recording shows it.
TEST_F(Opening, AKilledRecordingOpensWithItsCompleteFrames)
{
    const fixtures::Recording r = fixtures::Record(fixtures::Writer::GstAvimux, fixtures::makeLayout(FixtureSpec{.codec = Codec::Mjpeg, .frames = 20}));
    fixtures::writeFile(path("finished.avi").toStdString(), r.finished);
    addFile("rec.avi", "");
    // Chunk 13 is cut 11 bytes from its start, after the 8-byte header and 3 bytes of data. Chunks
    // 0 to 12 stay whole, which makes the 13 frames expected below.
    fixtures::writeFile(path("rec.avi").toStdString(), fixtures::KilledAt(r, r.video[13].header + 11));
    clickEntry("finished.avi");
    // A bar moved by code runs no tbChange, so the test calls it itself. Position 9 is frame 8,
    // which both the finished and the cut file hold.
    form().tb->setPosition(9);
    form().tbChange(form().tb);
    const QImage ninth = shown();
    ASSERT_FALSE(ninth.isNull());

    clickEntry("rec.avi");
    expectOpened("rec.avi", 13, "rec");
    pressOnTrackBar(Qt::Key_End);
    EXPECT_EQ(form().position->text(), "13/13");
    EXPECT_FALSE(shown().isNull());
    form().tb->setPosition(9);
    form().tbChange(form().tb);
    EXPECT_EQ(shown(), ninth);
    EXPECT_TRUE(messages().isEmpty());
}

}  // namespace
