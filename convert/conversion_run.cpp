// The conversion run: Convert writes the marked range (or every frame outside
// it) as numbered JPEG files; the same button reads "Stop" while a run goes on.
// Every control stays live: the loop pumps messages after each written frame,
// and a Stop is this handler running nested inside that pump.
//
// A run writes what the window said when it started: its frames, their
// numbers and their names are fixed then, so what the user changes while it
// goes on applies to the next run.

#include "browser/main_window.h"

#include "app/paths.h"
#include "convert/frame_writer.h"
#include "convert/naming.h"
#include "convert/save_as_jpeg.h"
#include "convert/still_file.h"
#include "platform/cores/usable_cores.h"
#include "platform/errors/errors.h"
#include "platform/imageview/image_view.h"
#include "platform/widgets/dialogs.h"
#include "platform/widgets/directory_edit.h"
#include "platform/widgets/picture_button.h"
#include "platform/widgets/shadow_label.h"
#include "platform/widgets/status_bar.h"
#include "platform/widgets/track_bar.h"
#include "settings/jpegset.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>

#include <algorithm>
#include <initializer_list>
#include <vector>

namespace {

const QString kStop = "Stop";
const QString kConvert = "Convert";

// While a run goes on, the controls that each frame changes are painted at
// most every kPaintIntervalMs: each frame is in the preview when its file is
// named, and the screen shows the latest of them, not a thousand a second.
// The rest of the window paints as it always does.
constexpr qint64 kPaintIntervalMs = 40;

class PaintPace {
public:
    explicit PaintPace(std::initializer_list<QWidget*> paced) : paced_(paced)
    {
        clock_.start();
        paint(false);
    }
    ~PaintPace() { paint(true); }
    PaintPace(const PaintPace&) = delete;
    PaintPace& operator=(const PaintPace&) = delete;

    // Before the pump: what the frames changed is painted in it when the time has come.
    void beforePump()
    {
        if (clock_.elapsed() < kPaintIntervalMs) return;
        clock_.restart();
        paint(true);
    }
    void afterPump() { paint(false); }

private:
    void paint(bool enabled)
    {
        for (QWidget* widget : paced_) widget->setUpdatesEnabled(enabled);
    }

    std::vector<QWidget*> paced_;
    QElapsedTimer clock_;
};

// A frame that gives no picture is a fault of the file, not of the program: it
// is told in words of its own, not through the exception report.
void tellUndecodable(avi2orv::Dialogs& dialogs, const avi2orv::UndecodableFrameError& error)
{
    dialogs.showMessage(avi2orv::MessageKind::Error, "Error", error.what());
}

}  // namespace

struct TForm1::ConversionPlan {
    avi2orv::RunPlan frames;
    std::string folder;  // ends with the separator
    std::string stem;
    uint16_t digits;
};

// A frame handed to the writer, as the window showed it then: should its file
// fail, the window goes back to it, as it stood when a write on the GUI thread
// would have failed.
struct TForm1::FrameInHand {
    uint64_t ticket;
    int32_t position;
    QString fileName;
    QString progress;
    QImage picture;
};

TForm1::FrameWriting::FrameWriting() = default;
TForm1::FrameWriting::~FrameWriting() = default;

void TForm1::ConvBtnClick(QObject*)
{
    // The frames folder of a running run was fixed at its start: no check of
    // the field may stand in the way of stopping it.
    if (RunGoing()) {
        StopRun();
        return;
    }
    if (!QFileInfo(HomeExpanded(NMBDir->text())).isDir()) {
        dialogs().showMessage(avi2orv::MessageKind::Error, "Error",
                              "Output Directory does not exist!\nSelect another in Frame(s) Dir...");
        return;
    }
    // A run started inside the pump of another starts after that one's files.
    finishWriting();
    frameWriting_.lastWritten.clear();
    CancelRequested = false;
    QString folder = NMBDir->text();
    WithTrailingBackslash(folder);
    NMBDir->setText(folder);
    // The dialog's Apply compresses the frame on show, which cannot be had.
    if (AviLoaded && !Preview->hasPicture()) {
        tellUndecodable(dialogs(), avi2orv::UndecodableFrameError(tb->Position()));
        return;
    }
    JPEGSet->OKBtnClick(nullptr);
    const ConversionPlan plan{
        avi2orv::RunPlan({tb->Min(), tb->Max(), tb->SelStart(), tb->SelEnd()}, InverseSel->isChecked(),
                         ZeroNum->isChecked()),
        HomeExpanded(folder).toStdString(), BaseName.toStdString(), DigitCount};
    // What the run writes reaches the disk when it ends, however it ends.
    avi2orv::StillRun stills(plan.folder);
    ConvBtn->setText(kStop);
    const uint64_t run = ++runsStarted_;
    try {
        if (!ConvertFrames(plan, run)) return;  // stopped: the Stop has already said so
        stills.finish();
    } catch (const avi2orv::UndecodableFrameError& e) {
        // The run ends at that frame, and the window says so.
        showFailed();
        tellUndecodable(dialogs(), e);
        return;
    } catch (...) {
        // An error ends the run; the report that follows says why.
        showFailed();
        throw;
    }
    ConvBtn->setText(kConvert);
    sb->setPanelText(1, "");
    sb->setPanelText(2, "OK");
}

bool TForm1::RunGoing() const
{
    return ConvBtn->text() == kStop;
}

// The progress panel names the last file the run wrote, not the one that
// failed: that one is not there.
void TForm1::showFailed()
{
    ConvBtn->setText(kConvert);
    sb->setPanelText(1, frameWriting_.lastWritten);
    sb->setPanelText(2, "Failed");
}

void TForm1::StopRun()
{
    CancelRequested = true;
    ConvBtn->setText(kConvert);
    sb->setPanelText(1, "");
    sb->setPanelText(2, "Canceled");
}

// Returns false when a Stop ended the run. A run started inside the pump after
// a Stop (a Convert pressed before this loop saw the Stop) takes over: this one
// then leaves as stopped, whatever that one did with the flag.
bool TForm1::ConvertFrames(const ConversionPlan& plan, uint64_t run)
{
    PaintPace pace({Preview, position, tb, sb});
    try {
        for (std::size_t i = 0; i < plan.frames.size(); ++i) {
            if (CancelRequested || run != runsStarted_) {
                finishWriting();
                return false;
            }
            SaveFrame(plan, plan.frames[i]);
            pace.beforePump();
            QCoreApplication::processEvents();
            pace.afterPump();
        }
    } catch (...) {
        // A file before this frame that failed came first.
        finishWriting();
        throw;
    }
    finishWriting();
    return true;
}

// Shows the frame's position and hands it to the writer under its number.
void TForm1::SaveFrame(const ConversionPlan& plan, avi2orv::NumberedFrame frame)
{
    const int32_t p = frame.position;
    FrameCounter = p;
    tb->setPosition(p);
    tbChange(nullptr);
    OutputFileName = QString::fromStdString(avi2orv::MakeOutputFileName(plan.folder, plan.stem, frame.number, plan.digits));
    sb->setPanelText(1, "Extracting Frame #" + QString::number(p) + " as " + FileNamePart(OutputFileName));
    if (!Preview->hasPicture()) throw avi2orv::UndecodableFrameError(p);
    writeFrame();
}

// SaveAsJPEG, its compression and file on the writer's threads. A file that
// has failed meanwhile ends the run at its frame.
void TForm1::writeFrame()
{
    FrameWriting& w = frameWriting_;
    // A third of the cores compress, as many decode ahead (see the AVI library):
    // more threads only crowd the GUI thread's caches, and its copies of each
    // frame are what the run waits for.
    if (!w.writer) w.writer = std::make_unique<avi2orv::FrameWriter>(std::clamp(platform::UsableCores() / 3, 1, 8));
    const uint64_t ticket = avi2orv::SaveAsJPEG(*Preview, OutputFileName.toStdString(), *w.writer);
    w.inHand.push_back({ticket, FrameCounter, OutputFileName, sb->panelText(1), Preview->picture()});
    // The frame before each one the writer may not have written yet is kept too.
    if (w.inHand.size() > w.writer->capacity() + 1) w.inHand.erase(w.inHand.begin());
    if (w.writer->failure()) finishWriting();
}

// Waits for the files handed over; when one failed, the window goes back to
// its frame and the error goes on from there.
void TForm1::finishWriting()
{
    FrameWriting& w = frameWriting_;
    if (!w.writer) return;
    const std::optional<avi2orv::FrameWriter::Failure> failure = w.writer->finish();
    const std::vector<FrameInHand> inHand = std::exchange(w.inHand, {});
    if (!failure) {
        if (!inHand.empty()) w.lastWritten = inHand.back().progress;
        return;
    }
    w.lastWritten.clear();
    for (const FrameInHand& frame : inHand) {
        if (frame.ticket + 1 == failure->ticket) w.lastWritten = frame.progress;
        if (frame.ticket != failure->ticket) continue;
        FrameCounter = frame.position;
        OutputFileName = frame.fileName;
        tb->setPosition(frame.position);
        showPosition(frame.position);
        Preview->setPicture(frame.picture);
    }
    std::rethrow_exception(failure->error);
}
