#pragma once

// The "Output Settings" dialog serving a fake main window: its AVI state, frame
// size, working folder (a temporary one), Preview and the digit count it was
// given; every error report is recorded.

#include "platform/imageview/image_view.h"
#include "settings/jpegset.h"
#include "settings/jpegset_host.h"
#include "tests/support/temp_dir.h"

#include <QImage>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

class FakeHost : public avi2orv::JPEGSetHost {
public:
    bool aviLoaded() const override { return AviLoaded; }
    uint16_t frameWidth() const override { return FrameWidth; }
    uint16_t frameHeight() const override { return FrameHeight; }
    QString workDir() const override { return WorkDir; }
    avi2orv::ImageView& preview() override { return Preview; }
    void setDigitCount(uint16_t value) override { DigitCount = value; }

    bool AviLoaded = false;
    uint16_t FrameWidth = 320, FrameHeight = 240;
    QString WorkDir;
    avi2orv::ImageView Preview;
    int DigitCount = -1;  // never set
};

// A frame with detail everywhere, so that every decoding choice shows in its pixels.
inline QImage TestFrame(int width = 96, int height = 72)
{
    QImage frame(width, height, QImage::Format_RGB888);
    uint32_t seed = 12345;
    for (int y = 0; y < height; ++y) {
        uint8_t* row = frame.scanLine(y);
        for (int x = 0; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int noise = int(seed >> 27);
            row[3 * x] = uint8_t(x * 255 / width ^ noise);
            row[3 * x + 1] = uint8_t(y * 255 / height + noise);
            row[3 * x + 2] = uint8_t((x + y) * 2 - noise);
        }
    }
    return frame;
}

struct DialogBench {
    DialogBench()
    {
        host.WorkDir = QString::fromStdString(tmp.path().string()) + "/";
        dialog.setHost(&host);
        dialog.setErrorReport([this](QObject*, const std::exception& e) { reports.emplace_back(e.what()); });
    }

    // An AVI open, its frame in Preview.
    void openAvi(const QImage& frame = TestFrame())
    {
        host.AviLoaded = true;
        host.Preview.setPicture(frame);
    }

    void showDialog()
    {
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    }

    void clickApply() { QTest::mouseClick(dialog.OKBtn, Qt::LeftButton); }

    // Replaces the edit's text by typing, as the user does.
    static void retype(QWidget* edit, const QString& text)
    {
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        if (text.isEmpty())
            QTest::keyClick(edit, Qt::Key_Backspace);
        else
            QTest::keyClicks(edit, text);
    }

    std::string samplePath() const { return tmp.file("swap.jpg"); }
    bool sampleWritten() const { return std::filesystem::exists(samplePath()); }

    TempDir tmp;
    FakeHost host;
    TJPEGSet dialog;
    std::vector<std::string> reports;
};

struct DialogTest : ::testing::Test, DialogBench {};

}  // namespace testing_support
