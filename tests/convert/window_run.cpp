/*
 * Drives the real main window through conversion runs and works out what the files should hold. A
 * WindowRun builds temporary folders, shows the form, opens an AVI written for the test, sets the
 * marks and presses the button as a user would. A PumpWatch runs alongside in the event loop,
 * noting the frame counter and the button's caption at each turn and starting actions at chosen
 * positions. Afterwards the output folder is compared with JPEGs compressed afresh from the
 * fixture's pattern.
 */
#include "tests/convert/window_run.h"

#include "avi/video.h"
#include "convert/jpeg_writer.h"
#include "platform/widgets/directory_edit.h"
#include "platform/widgets/file_list_box.h"
#include "platform/widgets/picture_button.h"
#include "platform/widgets/status_bar.h"
#include "platform/widgets/track_bar.h"
#include "tests/support/avi_library.h"

#include <QLineEdit>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <thread>

namespace conversion_test {
namespace {

// The extractor binds libavifil32.so from beside the test binary, once.
class AviLibrary : public testing::Environment {
public:
    void SetUp() override { testing_support::bindAviLibraryOrExit(); }
    void TearDown() override { UnloadAviLibrary(); }
};

// The initializer is what matters: it registers the environment before main runs, and GoogleTest
// then owns and deletes the object.
[[maybe_unused]] testing::Environment* const kAviLibrary = testing::AddGlobalTestEnvironment(new AviLibrary);

}  // namespace

std::vector<uint8_t> ExpectedJpeg(const fixtures::FixtureSpec& spec, int32_t position, int quality)
{
    // The k-th stored picture stands at the k-th non-empty chunk; an empty chunk
    // shows the picture before it.
    const int32_t chunk = position - 1;
    // Counts the empty chunks up to and including this one. With chunk 2 empty, position 3 gives 2
    // - 1 = picture 1, the same as position 2, and position 4 gives picture 2. The first chunk
    // must not be empty, or the picture would be -1.
    const auto empties = std::distance(spec.emptyChunks.begin(), spec.emptyChunks.upper_bound(chunk));
    const int picture = int(chunk - empties);
    const std::vector<uint8_t> rgb = fixtures::patternRgb(picture, spec.width, spec.height);
    return avi2orv::CompressJpeg({spec.width, spec.height, rgb.data(), spec.width * 3, avi2orv::TripleOrder::Rgb},
                                 quality);
}

PumpWatch::PumpWatch(TForm1& form) : form_(form) { post(); }

// An action runs once, at the first turn that finds the counter exactly at its position; a
// position passed between two turns does not trigger it.
void PumpWatch::at(int32_t position, std::function<void()> action) { actions_.emplace(position, std::move(action)); }

void PumpWatch::post()
{
    // Queued, so each call runs in a later turn of the event loop and posts the next. Qt drops the
    // pending call when context_ is destroyed, which ends the chain; the form has to live until
    // then.
    QMetaObject::invokeMethod(
        &context_,
        [this] {
            positions_.push_back(form_.FrameCounter);
            captions_.push_back(form_.ConvBtn->text());
            // Posted before the action runs, so that a run the action starts
            // is watched as well.
            post();
            // The due actions are moved out and erased before any of them runs. An action may add
            // others or start a nested event loop that enters this function again, which would
            // otherwise run it twice or upset the iteration.
            std::vector<std::function<void()>> due;
            const auto [first, last] = actions_.equal_range(form_.FrameCounter);
            for (auto a = first; a != last; ++a)
                due.push_back(std::move(a->second));
            actions_.erase(first, last);
            for (const auto& action : due)
                action();
        },
        Qt::QueuedConnection);
}

WindowRun::WindowRun()
{
    // Resolves links in the temporary path, so every path built from root_ is free of them.
    root_ = std::filesystem::canonical(tmp_.path());
    work_ = root_ / "work";
    avis_ = root_ / "avis";
    out_ = root_ / "out";
    for (const auto& dir : {work_, avis_, out_})
        std::filesystem::create_directories(dir);
    outText_ = QString::fromStdString(out_.string()) + "/";

    here_.emplace(QString::fromStdString(work_.string()));
    shell_.emplace();
    shell_->show();
    form().AVIDir->setText(QString::fromStdString(avis_.string()));
    form().NMBDir->setText(outText_);
}

void WindowRun::open(const std::string& name, const fixtures::FixtureSpec& spec)
{
    open(name, fixtures::makeAvi(spec));
}

void WindowRun::open(const std::string& name, const std::vector<uint8_t>& bytes)
{
    // The order matters: the list can select only a name it has read, and it can read only a file
    // already on disk. The click handler is then called directly, as selecting the entry here
    // stands in for the mouse.
    fixtures::writeFile((avis_ / name).string(), bytes);
    form().AVIFiles->reread();
    form().AVIFiles->selectEntry(QString::fromStdString(name));
    form().AVIFilesClick(form().AVIFiles);
    // A failed ASSERT leaves only this function, so the calling test goes on.
    ASSERT_TRUE(form().ConvBtn->isEnabled()) << name << " did not open";
}

void WindowRun::mark(int32_t in, int32_t out)
{
    // Each button takes the slider's current position, so the slider has to be moved before each
    // click.
    form().tb->setPosition(in);
    QTest::mouseClick(form().BIn, Qt::LeftButton);
    form().tb->setPosition(out);
    QTest::mouseClick(form().Bout, Qt::LeftButton);
    ASSERT_EQ(form().tb->SelStart(), in);
    ASSERT_EQ(form().tb->SelEnd(), out);
}

void WindowRun::press() { QTest::mouseClick(form().ConvBtn, Qt::LeftButton); }

void WindowRun::typeDigits(const QString& text)
{
    // Select and Backspace empty the field first, so an empty text leaves it empty. The keys pass
    // through the widget's own input handling, which setText would bypass.
    settings().Edit1->selectAll();
    QTest::keyClick(settings().Edit1, Qt::Key_Backspace);
    QTest::keyClicks(settings().Edit1, text);
}

std::vector<QString> WindowRun::state()
{
    return {form().ConvBtn->text(), form().sb->panelText(1), form().sb->panelText(2)};
}

void WindowRun::expectFiles(const fixtures::FixtureSpec& spec, const std::vector<ExpectedFile>& files, int quality)
{
    std::vector<std::string> names;
    for (const ExpectedFile& file : files)
        names.push_back(file.name);
    // A name may be listed more than once, for frames that overwrite or equal one another; the
    // folder holds it once, yet each entry's content is still checked.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    EXPECT_EQ(written(), names);
    for (const ExpectedFile& file : files)
        EXPECT_TRUE(ReadBytes(out_ / file.name) == ExpectedJpeg(spec, file.position, quality))
            << file.name << " does not hold position " << file.position << " at quality " << quality;
}

bool WindowRun::appears(const std::filesystem::path& file)
{
    // Waits up to 1000 * 10 ms, about ten seconds. Sleeping handles no events, so the file must
    // come from another thread or process, and its existence does not show that it is complete.
    for (int i = 0; i < 1000 && !std::filesystem::exists(file); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return std::filesystem::exists(file);
}

}  // namespace conversion_test
