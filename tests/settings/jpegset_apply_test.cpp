/*
 * Checks what Apply does with the dialog's choices: a frame from the fake host's Preview is
 * written as swap.jpg, read back, decoded into prev, and the options are then passed on to
 * Preview. The helpers pick the written JPEG apart, so the tests can compare its quantiser,
 * component count and decoded pixels with what the dialog shows. Failures are checked at two
 * points, while the sample is written and while it is read back. A direct OKBtnClick lets an error
 * reach the test, while a click on the button sends it to the bench's reports.
 */
#include "tests/settings/dialog_fixture.h"

#include "platform/errors/errors.h"
#include "platform/imageview/jpeg_decoder.h"
#include "platform/widgets/shadow_label.h"
#include "platform/widgets/track_bar.h"
#include "settings/radio_group.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using avi2orv::JpegDecodeOptions;
using avi2orv::JpegPerformance;
using avi2orv::JpegPixelFormat;
using testing_support::DialogTest;

namespace {

// A file that cannot be opened gives an empty vector, which segment() answers with an empty
// payload and the two readers below with -1, so a missing sample fails a comparison instead of
// crashing.
std::vector<uint8_t> readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The payload of the first marker of the given kind (after its length).
std::vector<uint8_t> segment(const std::vector<uint8_t>& jpeg, uint8_t marker)
{
    // The walk starts after the two-byte start marker. A segment is 0xFF, its kind, then a
    // big-endian length that counts its own two bytes. With i = 2 and length 16, the payload is
    // bytes 6 to 19 and the next segment starts at 20.
    for (std::size_t i = 2; i + 4 <= jpeg.size();) {
        // Anything but 0xFF here means the walk is no longer at a marker, so the search ends and
        // the result is empty.
        if (jpeg[i] != 0xFF) break;
        const std::size_t length = std::size_t(jpeg[i + 2]) << 8 | jpeg[i + 3];
        if (jpeg[i + 1] == marker) return {jpeg.begin() + long(i + 4), jpeg.begin() + long(i + 2 + length)};
        i += 2 + length;
    }
    return {};
}

// The first entry (DC) of the luminance table: 16 scaled by the quality, as
// libjpeg scales it, held within 1..255 for baseline.
int lumaDcQuantiser(const std::vector<uint8_t>& jpeg)
{
    // The payload's first byte holds the table's precision and number, so its first entry is at
    // index 1.
    const std::vector<uint8_t> dqt = segment(jpeg, 0xDB);
    return dqt.size() > 1 ? dqt[1] : -1;
}

int components(const std::vector<uint8_t>& jpeg)
{
    // A baseline frame header holds the precision (1 byte), height (2) and width (2) before the
    // component count, which puts the count at index 5: 3 for colour, 1 for gray.
    const std::vector<uint8_t> sof = segment(jpeg, 0xC0);
    return sof.size() > 5 ? sof[5] : -1;
}

// The reference for prev's picture: the same bytes through the same decoder, with the other
// options left at their defaults, so that pictures can be compared pixel for pixel.
QImage decode(const std::vector<uint8_t>& jpeg, JpegPerformance performance)
{
    JpegDecodeOptions options;
    options.performance = performance;
    return avi2orv::DecodeJpeg(jpeg.data(), jpeg.size(), options);
}

// A picture without a colour table passes too, so the caller also checks that the format is
// Indexed8.
bool allGray(const QImage& picture)
{
    for (QRgb c : picture.colorTable())
        if (qRed(c) != qGreen(c) || qGreen(c) != qBlue(c)) return false;
    return true;
}

using Apply = DialogTest;

TEST_F(Apply, BeforeAnyAviChangesLabelsAndOptionsAndPreviewTakesThemWithoutASample)
{
    showDialog();
    const QImage before = dialog.prev->picture();
    QTest::mouseClick(dialog.RadioGroup1->button(1), Qt::LeftButton);
    QTest::mouseClick(dialog.CheckBox1, Qt::LeftButton);
    // Best Speed is already selected, so only leaving it and coming back runs the handler that
    // passes it to prev. The two clicks on CheckBox2 below do the same for smoothing, which ends
    // ticked as it began.
    QTest::mouseClick(dialog.RadioGroup2->button(0), Qt::LeftButton);
    QTest::mouseClick(dialog.RadioGroup2->button(1), Qt::LeftButton);
    QTest::mouseClick(dialog.CheckBox2, Qt::LeftButton);
    QTest::mouseClick(dialog.CheckBox2, Qt::LeftButton);
    QTest::keyClick(dialog.tbar, Qt::Key_Home);
    // Text that Apply must overwrite, which proves that both labels are refreshed even with no AVI
    // open.
    dialog.RxLabel1->setText("stale");
    dialog.currentres->setText("stale");

    // Return reaches the dialog itself, which presses its default button, Apply.
    QTest::keyClick(&dialog, Qt::Key_Return);

    EXPECT_FALSE(sampleWritten());
    EXPECT_EQ(dialog.RxLabel1->text(), "Compression [1].");
    EXPECT_EQ(dialog.currentres->text(), "320x240");
    EXPECT_EQ(dialog.prev->picture(), before);
    const avi2orv::ImageView& Preview = host.Preview;
    EXPECT_EQ(Preview.JPEGPixelFormat(), JpegPixelFormat::jf8Bit);
    EXPECT_TRUE(Preview.JPEGGrayscale());
    EXPECT_EQ(Preview.JPEGPerformance(), JpegPerformance::jpBestSpeed);
    EXPECT_TRUE(Preview.JPEGSmoothing());
    EXPECT_EQ(Preview.JPEGCompressionQuality(), 1);
    EXPECT_FALSE(dialog.OKBtn->isEnabled());
    EXPECT_TRUE(reports.empty());
}

TEST_F(Apply, WritesTheFrameAsTheSampleAtTheSlidersQualityAndShowsItDecoded)
{
    openAvi();
    showDialog();
    // The quantisers follow libjpeg's scaling of 16. Quality 50 scales by 100% and gives 16,
    // quality 98 by 4% and gives 0.64, rounded to 1. Quality 1 scales by 5000% to 800, held at
    // 255, and quality 100 gives 0, raised to 1.
    const struct {
        int from;
        Qt::Key key;
        int quality;
        int quantiser;
    } cases[] = {
        {70, Qt::Key_Home, 1, 255},
        {70, Qt::Key_End, 100, 1},
        {100, Qt::Key_PageUp, 98, 1},
        {51, Qt::Key_Left, 50, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.quality);
        // Setting the position from code runs no handler, so it is the key press that carries the
        // new quality to prev.
        dialog.tbar->setPosition(c.from);
        QTest::keyClick(dialog.tbar, c.key);
        ASSERT_EQ(dialog.tbar->Position(), c.quality);
        clickApply();
        const std::vector<uint8_t> sample = readBytes(samplePath());
        EXPECT_EQ(lumaDcQuantiser(sample), c.quantiser);
        EXPECT_EQ(components(sample), 3);
        EXPECT_EQ(dialog.prev->picture(), decode(sample, JpegPerformance::jpBestQuality));
        EXPECT_EQ(host.Preview.JPEGCompressionQuality(), c.quality);
    }
    EXPECT_TRUE(reports.empty());
}

// A link planted at the sample's name is replaced by the sample, never
// written through: the file it points to keeps its bytes.
TEST_F(Apply, ReplacesALinkAtTheSamplesNameWithoutWritingThroughIt)
{
    // The target lives in a folder of its own, so nothing done in the working folder can touch it
    // except through the link.
    const testing_support::TempDir elsewhere;
    const std::string target = elsewhere.file("precious");
    std::ofstream(target) << "kept";
    std::filesystem::create_symlink(target, samplePath());
    openAvi();
    dialog.OKBtnClick(nullptr);
    // symlink_status looks at the entry itself. A plain status would follow a surviving link and
    // report a regular file as well.
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(samplePath())));
    EXPECT_EQ(components(readBytes(samplePath())), 3);
    EXPECT_EQ(readBytes(target), (std::vector<uint8_t>{'k', 'e', 'p', 't'}));
}

// "Best Speed" is shown from the start, but only a click in the group reaches prev.
TEST_F(Apply, ShowsBestSpeedAtStartWhilePrevStillDecodesAtBestQuality)
{
    openAvi();
    showDialog();
    // The show has already applied once, so the sample exists before any click.
    const std::vector<uint8_t> sample = readBytes(samplePath());
    const QImage slow = decode(sample, JpegPerformance::jpBestQuality);
    const QImage fast = decode(sample, JpegPerformance::jpBestSpeed);
    // If both ways of decoding gave the same pixels, the comparisons below would prove nothing.
    ASSERT_NE(slow, fast);
    EXPECT_TRUE(dialog.RadioGroup2->button(1)->isChecked());
    EXPECT_EQ(dialog.prev->picture(), slow);

    QTest::mouseClick(dialog.RadioGroup2->button(0), Qt::LeftButton);
    QTest::mouseClick(dialog.RadioGroup2->button(1), Qt::LeftButton);
    clickApply();
    // Performance affects only the decoding, so the second Apply writes the same bytes and only
    // the picture in prev changes.
    EXPECT_EQ(readBytes(samplePath()), sample);
    EXPECT_EQ(dialog.prev->picture(), fast);
    EXPECT_EQ(host.Preview.JPEGPerformance(), JpegPerformance::jpBestSpeed);
}

TEST(ApplyOptions, GrayscaleOrEightBitShowsOnlyAtTheNextApplyAndTheSampleStaysColour)
{
    const struct {
        const char* name;
        std::function<void(TJPEGSet&)> choose;
        bool gray;
    } cases[] = {
        {"GrayScale", [](TJPEGSet& d) { QTest::mouseClick(d.CheckBox1, Qt::LeftButton); }, true},
        {"8 Bit", [](TJPEGSet& d) { QTest::mouseClick(d.RadioGroup1->button(1), Qt::LeftButton); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh bench for each case, so that the gray choice of the first does not carry over
        // into the second.
        testing_support::DialogBench t;
        t.openAvi();
        TJPEGSet& d = t.dialog;
        d.OKBtnClick(nullptr);
        const QImage colour = d.prev->picture();
        ASSERT_EQ(colour.format(), QImage::Format_RGB888);

        c.choose(d);
        // The choice alone must not decode the picture again; that waits for the next Apply.
        EXPECT_EQ(d.prev->picture(), colour);

        d.OKBtnClick(nullptr);
        const QImage shown = d.prev->picture();
        EXPECT_EQ(shown.format(), QImage::Format_Indexed8);
        EXPECT_LE(shown.colorCount(), 236);
        // Both choices give a palette picture, and only GrayScale makes every palette entry gray.
        EXPECT_EQ(allGray(shown), c.gray);
        EXPECT_EQ(components(readBytes(t.samplePath())), 3);
    }
}

using testing_support::DialogBench;

// One way for the write to fail. The message is built from the bench because the path in it
// depends on the temporary folder.
struct Failure {
    const char* name;
    std::function<void(DialogBench&)> arrange;
    std::function<std::string(const DialogBench&)> message;
};

// Writing the sample fails: the error reaches the caller, and neither the rest of
// Apply nor Preview's options follow; Apply stays enabled.
TEST(ApplyFailure, StopsWhereTheSampleCannotBeWritten)
{
    const Failure cases[] = {
        {"no picture in Preview", [](DialogBench& t) { t.host.Preview.clearPicture(); },
         [](const DialogBench&) { return std::string("Cannot assign a nil to a TJPEGImage"); }},
        {"no such working folder", [](DialogBench& t) { t.host.WorkDir += "missing/"; },
         [](const DialogBench& t) {
             return "Cannot create file " + t.tmp.file("missing") + "/swap.jpg (No such file or directory)";
         }},
    };
    for (const Failure& c : cases) {
        SCOPED_TRACE(c.name);
        DialogBench t;
        t.openAvi();
        // An earlier sample, which a failed Apply must leave as it was. It is written before
        // arrange(), which may point the host at another folder.
        std::ofstream(t.samplePath()) << "old";
        c.arrange(t);
        const std::string message = c.message(t);
        TJPEGSet& d = t.dialog;
        // Gray and quality 1 are now waiting in the dialog, so the checks below would notice if
        // the failed Apply passed them on to Preview.
        QTest::mouseClick(d.CheckBox1, Qt::LeftButton);
        QTest::keyClick(d.tbar, Qt::Key_Home);

        // The inner handler checks the text and throws again, so that EXPECT_THROW can still check
        // the type.
        EXPECT_THROW(
            try { d.OKBtnClick(nullptr); } catch (const avi2orv::Error& e) {
                EXPECT_EQ(e.what(), message);
                throw;
            },
            avi2orv::Error);
        // The same failure through the button goes to the error report. The direct call above
        // added nothing there, hence exactly one entry.
        QTest::mouseClick(d.OKBtn, Qt::LeftButton);
        EXPECT_EQ(t.reports, std::vector<std::string>{message});

        EXPECT_EQ(readBytes(t.samplePath()), (std::vector<uint8_t>{'o', 'l', 'd'}));
        EXPECT_EQ(d.RxLabel1->text(), "Compression [1].");
        EXPECT_FALSE(t.host.Preview.JPEGGrayscale());
        EXPECT_EQ(t.host.Preview.JPEGCompressionQuality(), 0);
        EXPECT_TRUE(d.OKBtn->isEnabled());
    }
}

// The sample is written whole and read straight back, so only a file nobody
// may read fails the read-back: the body runs in a child process that has given
// up root and makes its files unreadable.
TEST_F(Apply, LeavesPrevEmptyWhenTheSampleCannotBeReadBack)
{
    openAvi();
    // The child may run as another user, who must still be able to create the sample in this
    // folder.
    std::filesystem::permissions(tmp.path(), std::filesystem::perms::all);
    QTest::mouseClick(dialog.CheckBox1, Qt::LeftButton);
    const pid_t child = ::fork();
    if (child == 0) {
        // Root could read the file whatever its mode. The group goes first, because after setuid
        // the process no longer has the right to change it. Code 99 tells a failure here from a
        // failed check, which gives 1.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(99);
        ::umask(0777);
        // The child reports only through its exit code, since changes to its copy of the test's
        // state never reach the parent. It leaves by _exit, so no destructor runs there and the
        // temporary folder stays for the parent.
        bool refused = false;
        try {
            dialog.OKBtnClick(nullptr);
        } catch (const avi2orv::OsError&) {
            refused = true;
        }
        ::_exit(refused && std::filesystem::exists(samplePath()) && !dialog.prev->hasPicture() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // WIFEXITED comes first, so a child killed by a signal fails the test too.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
