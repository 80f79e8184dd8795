// Test entry for tests that drive widgets: one QApplication for the whole binary,
// on the offscreen platform unless the caller chose another (the real-window tests
// run under Xvfb with QT_QPA_PLATFORM=xcb).
#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // No test plays into the sound server of the machine it runs on: those that
    // take sound give the player a port of their own, and the one test that
    // needs a sound server starts its own.
    setenv("PULSE_SERVER", "unix:/nonexistent/avi2orv-tests", 1);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
