/*
 * Places the in and out marks of the main window at a row of track bar positions and checks the
 * labels, the info line and the selection after each one.
 */
#include "tests/browser/test_form.h"

#include "platform/widgets/file_list_box.h"
#include "platform/widgets/picture_button.h"
#include "platform/widgets/shadow_label.h"
#include "platform/widgets/track_bar.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>

using testing_support::CurrentFolder;
using testing_support::Shell;

namespace {

struct Step {
    bool markIn;
    int32_t position;
    QString in, out, info;
};

TEST(Marking, KeepsTheInPointBeforeTheOutPointAndShowsTheRange)
{
    testing_support::TempDir tmp;
    std::ofstream(tmp.file("clip.avi")) << "x";
    CurrentFolder here(QString::fromStdString(tmp.path().string()));
    Shell shell;
    TForm1& f = shell.form;
    f.tb->setMax(250);
    f.tb->setSelEnd(250);
    f.AVIFiles->selectEntry("clip.avi");

    // The rows build on each other. With out at 250, in at 100 gives 250 - 100 = 150. Out at 40
    // lies before that in point and pulls both marks to 40; in at 120 then pulls both to 120.
    const Step steps[] = {
        {true, 100, "100", "250", "clip.avi Frames: 150/250"},
        {false, 40, "40", "40", "clip.avi Frames: 0/40"},
        {true, 120, "120", "120", "clip.avi Frames: 0/120"},
        {true, 120, "120", "120", "clip.avi Frames: 0/120"},
    };
    for (const Step& step : steps) {
        f.tb->setPosition(step.position);
        step.markIn ? f.BInClick(f.BIn) : f.BoutClick(f.Bout);
        EXPECT_EQ(f.lIn->text(), step.in);
        EXPECT_EQ(f.LOut->text(), step.out);
        EXPECT_EQ(f.finfo->text(), step.info);
        EXPECT_LE(f.tb->SelStart(), f.tb->SelEnd());
    }
    EXPECT_EQ(f.tb->Position(), 120);
}

}  // namespace
