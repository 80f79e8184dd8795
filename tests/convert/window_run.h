#pragma once

// The main window with its Output Settings dialog, an AVI folder, a frames
// folder and a working folder of its own, for tests of the conversion run: AVIs
// are made into the AVI folder and opened from the file list, ranges are marked
// with Mark In and Mark Out, and Convert is pressed with the mouse.

#include "tests/batch/clips.h"
#include "tests/browser/test_form.h"
#include "tests/support/fixtures/fixture_avi.h"
#include "tests/support/expected_files.h"
#include "tests/support/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QObject>
#include <QString>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace conversion_test {

// What SaveAsJPEG writes for the frame at a track position of a raw fixture.
std::vector<uint8_t> ExpectedJpeg(const fixtures::FixtureSpec& spec, int32_t position, int quality);

using batch_test::FileNames;  // sorted
using batch_test::ReadBytes;

// A file name written by the run and the track position it holds.
using testing_support::ExpectedFile;
using testing_support::NumberedFiles;
using testing_support::Positions;
using testing_support::operator+;

// Sees every pass of the message pump, nested ones included: a queued call that
// posts itself again each time it is delivered. Nothing but a pump delivers it,
// since a press of Convert runs to its end without returning to the event loop.
class PumpWatch {
public:
    explicit PumpWatch(TForm1& form);

    // Runs action once, at the first pass that sees FrameCounter == position,
    // that is, just after the frame at that position has been written. Actions
    // due at the same pass run in the order they were given, as events queued
    // one after the other.
    void at(int32_t position, std::function<void()> action);

    // FrameCounter at each pass, in order, and Convert's caption then.
    const std::vector<int32_t>& positions() const { return positions_; }
    const std::vector<QString>& captions() const { return captions_; }

private:
    void post();

    TForm1& form_;
    QObject context_;  // pending calls die with it
    std::multimap<int32_t, std::function<void()>> actions_;
    std::vector<int32_t> positions_;
    std::vector<QString> captions_;
};

// Names a parameterised case by its param's label.
struct ByLabel {
    template <typename Info>
    std::string operator()(const Info& p) const
    {
        return p.param.label;
    }
};

class WindowRun : public testing::Test {
protected:
    WindowRun();

    TForm1& form() { return shell_->form; }
    TJPEGSet& settings() { return shell_->jpegSet; }
    std::vector<testing_support::RecordingDialogs::Message>& messages() { return shell_->dialogs.messages; }

    // Writes the fixture into the AVI folder and opens it from the file list.
    void open(const std::string& name, const fixtures::FixtureSpec& spec);
    void open(const std::string& name, const std::vector<uint8_t>& bytes);
    // Mark In at position in, then Mark Out at position out.
    void mark(int32_t in, int32_t out);
    // A mouse click on Convert (Stop while a run goes on).
    void press();
    // Types text into the Digits edit of the Output Settings dialog, replacing it.
    void typeDigits(const QString& text);

    // The run's state as the user sees it: caption, status panels 1 and 2.
    std::vector<QString> state();

    std::vector<std::string> written() const { return FileNames(out_); }
    // Files are written on the run's own threads, a few frames behind the
    // window: waits (up to 10 s) until the file is there.
    static bool appears(const std::filesystem::path& file);
    // Each expected file exists with the bytes of its frame at quality.
    void expectFiles(const fixtures::FixtureSpec& spec, const std::vector<ExpectedFile>& files, int quality = 70);

    std::filesystem::path root_, work_, avis_, out_;
    QString outText_;  // the frames folder with a final separator

private:
    testing_support::TempDir tmp_;
    std::optional<testing_support::CurrentFolder> here_;
    std::optional<testing_support::Shell> shell_;
};

}  // namespace conversion_test
