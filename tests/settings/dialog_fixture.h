#pragma once

// The "Output Settings" dialog serving a fake main window with a temporary
// working folder; every error report is recorded.

#include "settings/jpegset.h"
#include "tests/settings/fake_host.h"
#include "tests/support/temp_dir.h"

#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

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
