// Recordings that were cut off or damaged, converted through the window: a
// killed recording gives every frame it holds whole, a frame that cannot be
// decoded ends the run with its number, and no exception report appears.
#include "tests/convert/window_run.h"

#include "platform/widgets/directory_edit.h"
#include "platform/widgets/picture_button.h"
#include "platform/widgets/track_bar.h"
#include "tests/support/fixtures/recordings.h"

#include <QCheckBox>

namespace conversion_test {
namespace {

namespace fs = std::filesystem;
using fixtures::Recording;
using fixtures::Writer;
using testing::ElementsAre;
using testing::IsEmpty;

std::vector<uint8_t> withGarbageAt(fixtures::AviLayout layout, std::initializer_list<int> chunks)
{
    for (int c : chunks) std::fill(layout.chunks[size_t(c)].data.begin(), layout.chunks[size_t(c)].data.end(), uint8_t(9));
    return fixtures::writeAvi(layout);
}

class DamagedRun : public WindowRun {
protected:
    // Convert, into a frames folder of its own.
    fs::path pressInto(const std::string& folder)
    {
        const fs::path to = root_ / folder;
        fs::create_directory(to);
        form().NMBDir->setText(QString::fromStdString(to.string()));
        press();
        return to;
    }

    QStringList texts()
    {
        QStringList out;
        for (const auto& m : messages()) out << m.title + ": " + m.text;
        return out;
    }
};

class KilledRun : public DamagedRun, public testing::WithParamInterface<Writer> {};

TEST_P(KilledRun, ConvertsEveryCompleteFrameAsTheFinishedRecordingWould)
{
    const Recording r = fixtures::Record(GetParam(), fixtures::CameraLayout(16), 1 << 20);
    open("finished.avi", r.finished);
    mark(1, 9);
    const fs::path finished = pressInto("finished");

    open("rec.avi", fixtures::KilledAt(r, (r.video[9].header + r.video[9].end) / 2));
    EXPECT_EQ(form().tb->Max(), 9);
    const fs::path killed = pressInto("killed");

    EXPECT_EQ(state(), (std::vector<QString>{"Convert", "", "OK"}));
    EXPECT_THAT(texts(), IsEmpty());
    const std::vector<std::string> names = FileNames(killed);
    ASSERT_EQ(names.size(), 9u);
    for (const std::string& name : names)
        EXPECT_TRUE(ReadBytes(killed / name) == ReadBytes(finished / ("finished" + name.substr(3)))) << name;
}

INSTANTIATE_TEST_SUITE_P(Writers, KilledRun, testing::Values(Writer::OpenCv, Writer::GstAvimux, Writer::Reserving),
                         [](const auto& p) { return std::string(fixtures::WriterName(p.param)); });

// The seventh picture is garbage: the run writes the six before it and ends
// there, and the next press starts a run again.
TEST_F(DamagedRun, AFrameThatCannotBeDecodedEndsTheRunWithItsNumber)
{
    open("clip.avi", withGarbageAt(fixtures::CameraLayout(12), {6}));
    press();
    EXPECT_THAT(texts(), ElementsAre("Error: Frame 7 cannot be decoded."));
    EXPECT_EQ(written(), (std::vector<std::string>{"clip00000.jpg", "clip00001.jpg", "clip00002.jpg", "clip00003.jpg",
                                                   "clip00004.jpg", "clip00005.jpg"}));
    EXPECT_EQ(state(), (std::vector<QString>{"Convert", "Extracting Frame #6 as clip00005.jpg", "Failed"}));

    form().tb->setPosition(8);
    form().tbChange(nullptr);
    mark(8, 12);
    press();
    EXPECT_EQ(state(), (std::vector<QString>{"Convert", "", "OK"}));
    EXPECT_EQ(messages().size(), 1u);
}

TEST_F(DamagedRun, AFrameThatCannotBeDecodedEndsAnInverseRunToo)
{
    open("clip.avi", withGarbageAt(fixtures::CameraLayout(12), {10}));
    mark(3, 5);
    form().InverseSel->setChecked(true);
    press();
    EXPECT_THAT(texts(), ElementsAre("Error: Frame 11 cannot be decoded."));
    EXPECT_EQ(written().size(), 7u);  // positions 1, 2, 6 to 10
    EXPECT_EQ(state(), (std::vector<QString>{"Convert", "Extracting Frame #10 as clip00006.jpg", "Failed"}));
}

// The frame at the in point cannot be decoded: the run wrote no file, and the
// progress panel names none.
TEST_F(DamagedRun, ARunThatFailsAtItsFirstFrameNamesNoFile)
{
    open("clip.avi", withGarbageAt(fixtures::CameraLayout(12), {4}));
    mark(5, 8);
    form().tbChange(nullptr);
    press();
    EXPECT_THAT(texts(), ElementsAre("Error: Frame 5 cannot be decoded."));
    EXPECT_THAT(written(), IsEmpty());
    EXPECT_EQ(state(), (std::vector<QString>{"Convert", "", "Failed"}));
}

// The AVI goes away during a run: the next frame cannot be had, and the run
// ends there; once the file is back, the next press converts it whole.
TEST_F(DamagedRun, AnAviRemovedDuringARunEndsItAtTheNextFrame)
{
    const fixtures::FixtureSpec clip{.codec = fixtures::Codec::Bgr24, .frames = 3};
    open("clip.avi", clip);
    {
        PumpWatch pump(form());
        pump.at(1, [&] { fs::remove(avis_ / "clip.avi"); });
        press();
    }
    EXPECT_THAT(texts(), ElementsAre("Error: Frame 2 cannot be decoded."));
    EXPECT_EQ(state(), (std::vector<QString>{"Convert", "Extracting Frame #1 as clip00000.jpg", "Failed"}));
    EXPECT_EQ(written(), std::vector<std::string>{"clip00000.jpg"});

    fixtures::writeAvi((avis_ / "clip.avi").string(), clip);
    form().tb->setPosition(1);
    form().tbChange(nullptr);
    press();
    EXPECT_EQ(state(), (std::vector<QString>{"Convert", "", "OK"}));
    expectFiles(clip, NumberedFiles("clip", 5, 0, Positions(1, 3)));
    EXPECT_EQ(messages().size(), 1u);
}

// Convert pressed while the damaged frame is on show: the run cannot start from
// it, and the window says which frame it is.
TEST_F(DamagedRun, StartingOnAFrameThatCannotBeDecodedSaysWhichOne)
{
    open("clip.avi", withGarbageAt(fixtures::CameraLayout(12), {0, 4}));
    form().tb->setPosition(5);
    form().tbChange(nullptr);
    press();
    EXPECT_THAT(texts(), ElementsAre("Error: Frame 5 cannot be decoded."));
    EXPECT_THAT(written(), IsEmpty());
    EXPECT_EQ(form().ConvBtn->text(), "Convert");
}

}  // namespace
}  // namespace conversion_test
