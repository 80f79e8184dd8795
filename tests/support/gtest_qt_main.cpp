// Test entry for tests that drive widgets: one QApplication for the whole binary,
// on the offscreen platform unless the caller chose another (the real-window tests
// run under Xvfb with QT_QPA_PLATFORM=xcb).
#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
