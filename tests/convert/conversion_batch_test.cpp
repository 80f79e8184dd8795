// The window's Convert and avi2orv-batch write the same files from the same
// marks, numbering options, digits and quality.
#include "tests/convert/window_run.h"

#include "platform/widgets/track_bar.h"

#include <QCheckBox>
#include <QProcess>

namespace conversion_test {
namespace {

namespace fs = std::filesystem;

// One row feeds both sides: the test sets the window's controls from it and builds the batch's
// command line from the same values, so a difference in the output cannot come from different
// input.
struct Options {
    const char* label;
    int32_t in, out;
    bool inverse, zeroNumbering;
    int digits, quality;
};

// The marks stay within the 40 frames of the AVI the test opens. An inverse row writes what lies
// outside its marks, so 2 to 39 leaves just positions 1 and 40.
const Options kOptions[] = {
    {"plain_range", 3, 17, false, false, 3, 40},
    {"zero_numbered_range", 21, 40, false, true, 0, 100},
    {"inverse", 10, 30, true, true, 7, 95},
    {"inverse_plain", 2, 39, true, false, 5, 1},
};

class SameAsBatch : public WindowRun, public testing::WithParamInterface<Options> {};

TEST_P(SameAsBatch, WritesTheSameNamesAndBytes)
{
    const Options& o = GetParam();
    // B-frames: decode order differs from display order.
    open("Take 3.avi", {.codec = fixtures::Codec::H264, .frames = 40, .gop = 12, .bframes = 2});
    mark(o.in, o.out);
    form().InverseSel->setChecked(o.inverse);
    form().ZeroNum->setChecked(o.zeroNumbering);
    typeDigits(QString::number(o.digits));
    settings().tbar->setPosition(o.quality);
    press();

    const fs::path batchOut = root_ / "batch";
    fs::create_directory(batchOut);
    // With two jobs, the batch must still give the names and bytes of the window's run.
    QStringList args{"--quiet", "--jobs", "2", "--in", QString::number(o.in), "--out", QString::number(o.out),
                     o.zeroNumbering ? "--zero-numbering" : "--plain-numbering", "--digits",
                     QString::number(o.digits), "--quality", QString::number(o.quality)};
    if (o.inverse) args << "--inverse";
    args << QString::fromStdString((avis_ / "Take 3.avi").string()) << QString::fromStdString(batchOut.string());
    QProcess batch;
    batch.start(AVI2ORV_BATCH_PATH, args);
    // False on a timeout or a failed start, when the exit code below would mean nothing.
    ASSERT_TRUE(batch.waitForFinished(60000));
    ASSERT_EQ(batch.exitCode(), 0) << batch.readAllStandardError().toStdString();

    const std::vector<std::string> names = written();
    // With no names, the loop below would compare nothing and pass.
    ASSERT_FALSE(names.empty());
    // The loop goes through the window's names alone, so an extra file from the batch shows up
    // here.
    EXPECT_EQ(FileNames(batchOut), names);
    for (const std::string& name : names)
        EXPECT_TRUE(ReadBytes(out_ / name) == ReadBytes(batchOut / name)) << name;
}

INSTANTIATE_TEST_SUITE_P(Table, SameAsBatch, testing::ValuesIn(kOptions), ByLabel());

}  // namespace
}  // namespace conversion_test
