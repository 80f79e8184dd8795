#pragma once

// The main window shown in a folder of fixture AVIs of the test's own, which is
// also its working folder, with the AVI library bound (frame_browser_main.cpp).
// Files are opened as the user opens them: by a click on their list entry.

#include "tests/browser/test_form.h"

#include "platform/imageview/image_view.h"
#include "platform/widgets/file_list_box.h"
#include "platform/widgets/track_bar.h"
#include "tests/support/fixtures/fixture_avi.h"
#include "tests/support/fixtures/reference_decode.h"
#include "tests/support/temp_dir.h"

#include <QImage>

#include <cstring>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace frame_browser_test {

// Frame n of a reference decode as the preview holds a frame: blue, green, red
// triples, top row first.
inline QImage referenceImage(const fixtures::ReferenceFrames& ref, int n)
{
    const std::vector<uint8_t>& bgr = ref.frames.at(size_t(n));
    const size_t stride = (size_t(ref.width) * 3 + 3) & ~size_t(3);
    QImage image(ref.width, ref.height, QImage::Format_BGR888);
    for (int y = 0; y < ref.height; ++y)
        std::memcpy(image.scanLine(y), bgr.data() + size_t(ref.height - 1 - y) * stride, size_t(ref.width) * 3);
    return image;
}

class FrameBrowser : public testing::Test {
protected:
    FrameBrowser()
        : folder_(QString::fromStdString(std::filesystem::canonical(dir_.path()).string())), here_(folder_)
    {
        shell_.show();
    }

    TForm1& form() { return shell_.form; }
    QStringList messages() const { return shell_.messageTexts(); }
    QString folder() const { return folder_; }
    QString path(const QString& name) const { return folder_ + "/" + name; }

    // Writes a fixture AVI into the folder the list shows.
    void addClip(const QString& name, const fixtures::FixtureSpec& spec)
    {
        fixtures::writeAvi(path(name).toStdString(), spec);
        form().AVIFiles->reread();
    }
    void addFile(const QString& name, const std::string& contents)
    {
        fixtures::writeFile(path(name).toStdString(), {contents.begin(), contents.end()});
        form().AVIFiles->reread();
    }

    fixtures::ReferenceFrames reference(const QString& name, const fixtures::FixtureSpec& spec) const
    {
        return fixtures::referenceDecode(path(name).toStdString(), spec.emptyChunks, spec.frames);
    }

    void clickEntry(const QString& name)
    {
        avi2orv::FileListBox& list = *form().AVIFiles;
        const QList<QListWidgetItem*> items = list.findItems(name, Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1) << name.toStdString();
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(items[0]).center());
    }

    // A key pressed on the focused track bar.
    void pressOnTrackBar(Qt::Key key)
    {
        form().tb->setFocus();
        QTest::keyClick(form().tb, key);
    }

    QImage shown() const { return shell_.form.Preview->picture(); }

    QStringList bitmapsInWorkDir() const
    {
        return QDir(shell_.form.WorkDir).entryList({"*.bmp"}, QDir::Files | QDir::Hidden);
    }

private:
    testing_support::TempDir dir_;
    QString folder_;
    testing_support::CurrentFolder here_;

protected:
    testing_support::Shell shell_;
};

}  // namespace frame_browser_test
