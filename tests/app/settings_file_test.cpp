// The settings file as the real program uses it: the main window with its real
// load and save, shown and closed, over a settings file in a folder of the test.

#include "app/about_box.h"
#include "browser/main_window.h"
#include "platform/imageview/image_view.h"
#include "platform/ini/ini_file.h"
#include "platform/widgets/directory_edit.h"
#include "platform/widgets/file_list_box.h"
#include "platform/widgets/shadow_label.h"
#include "platform/widgets/track_bar.h"
#include "settings/jpegset.h"
#include "settings/radio_group.h"
#include "tests/browser/test_form.h"
#include "tests/platform/widgets/recording_dialogs.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

using testing_support::CurrentFolder;
namespace fs = std::filesystem;

namespace {

// The three windows as the program creates them, with the real settings hooks.
struct Program {
    Program() { form.attachWindows(jpegSet, aboutBox); }

    // Comes before form, which is constructed with it. Members are destroyed in reverse order, so
    // jpegSet also goes before form, as a host has to outlive the dialog it serves.
    testing_support::RecordingDialogs dialogs;
    TForm1 form{dialogs};
    TJPEGSet jpegSet;
    TAboutBox aboutBox;
    QSignalSpy closes{&form, &TForm1::closed};
};

// One key of the file together with the section it stands in, all as plain text.
struct Entry {
    std::string section, key, value;
};

// The entries of an INI text in file order.
std::vector<Entry> entriesOf(const std::string& text)
{
    std::vector<Entry> entries;
    std::istringstream in(text);
    std::string line, section;
    while (std::getline(in, line)) {
        // getline leaves the carriage return of a CRLF line end in place; without this it would
        // become part of the value.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.starts_with('[')) {
            // In "[Default]" the bracket is found at 8, so the 7 characters from position 1 are
            // taken.
            section = line.substr(1, line.find(']') - 1);
        } else if (auto eq = line.find('='); eq != std::string::npos) {
            // Splits at the first "=", so a value may itself contain one. Keys and values are not
            // trimmed, and a line without "=" is dropped.
            entries.push_back({section, line.substr(0, eq), line.substr(eq + 1)});
        }
    }
    return entries;
}

// Gives each test its own configuration, home and start folders below one temporary folder. A test
// writes the settings file if it needs one, then calls run(), whose show loads it, and
// closeMainWindow(), which has the settings written back. Writing the file after run() would come
// too late for the load.
class SettingsFile : public testing::Test {
protected:
    SettingsFile()
    {
        // The text is copied at once, because the pointer getenv returns may no longer hold the
        // old value after setenv.
        if (const char* old = std::getenv("XDG_CONFIG_HOME")) savedConfigHome_ = old;
        fs::create_directories(tmp_.path() / "config");
        fs::create_directories(tmp_.path() / "start");
        // A single file that tells this folder's list apart from that of any other folder.
        std::ofstream(tmp_.path() / "start" / "s.avi") << "x";
        // Symbolic links are resolved here, because the process's current folder is reported
        // without them and the tests compare the two as text.
        root_ = QString::fromStdString(fs::canonical(tmp_.path()).string());
        setenv("XDG_CONFIG_HOME", (root_ + "/config").toUtf8().constData(), 1);
        // The home folder is named but not created, so the default frames folder below it is
        // missing at first.
        home_.emplace("HOME", (root_ + "/home").toUtf8().constData());
        here_.emplace(start());
    }
    ~SettingsFile() override
    {
        // The program goes first, while the environment and the current folder are still those of
        // the test.
        program_.reset();
        // A variable that was not set is removed again, which differs from setting it to an empty
        // text.
        if (savedConfigHome_)
            setenv("XDG_CONFIG_HOME", savedConfigHome_->c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
    }

    QString start() const { return root_ + "/start"; }
    std::string iniPath() const { return (root_ + "/config/avi2orv.ini").toStdString(); }
    // The temporary stream is closed at the end of the statement, so the whole text is in the file
    // before the program reads it.
    void writeIni(const std::string& text) const { std::ofstream(iniPath(), std::ios::binary) << text; }
    std::string readIni() const
    {
        std::ifstream in(iniPath(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    // A stored value as the next run reads it; "(missing)" when there is none.
    static std::string stored(const std::string& section, const std::string& key)
    {
        // Opens the file by its bare name, so it is looked up in the configuration folder set by
        // the fixture. The default text keeps a missing key apart from one stored with an empty
        // value.
        return avi2orv::TIniFile("avi2orv.ini").ReadString(section, key, "(missing)");
    }

    // The first show loads the settings.
    Program& run()
    {
        // Constructs the windows only now, after the fixture has set up the environment and the
        // test has written its file.
        program_.emplace();
        program_->form.show();
        return *program_;
    }
    void closeMainWindow() { program_->form.close(); }

    // The texts of all messages so far, in order. They accumulate over the life of the program, so
    // a later check sees the earlier messages again.
    QStringList reports() const
    {
        QStringList texts;
        for (const auto& m : program_->dialogs.messages) texts << m.text;
        return texts;
    }

    // Declared first and so destroyed last, after the members that refer to folders inside it.
    testing_support::TempDir tmp_;
    QString root_;
    std::optional<std::string> savedConfigHome_;
    std::optional<testing_support::ScopedEnv> home_;
    std::optional<CurrentFolder> here_;
    std::optional<Program> program_;
};

TEST_F(SettingsFile, AFirstRunTakesTheDefaultsAndItsCloseWritesThemWithTheCopyright)
{
    // No settings file exists yet, so every value below is a default.
    Program& p = run();
    TJPEGSet& d = p.jpegSet;
    EXPECT_EQ(p.form.NMBDir->text(), "~/Orvanta-Link/frames/");
    EXPECT_EQ(p.form.AVIDir->text(), "/");
    EXPECT_EQ(p.form.AVIFiles->folder(), "/");
    EXPECT_EQ(QDir::currentPath(), "/");
    EXPECT_EQ(d.tbar->Position(), 70);
    EXPECT_EQ(d.RadioGroup1->ItemIndex(), 0);
    EXPECT_EQ(d.RadioGroup2->ItemIndex(), 1);
    EXPECT_FALSE(d.CheckBox1->isChecked());
    EXPECT_TRUE(d.CheckBox2->isChecked());
    EXPECT_EQ(d.resX->text(), "320");
    EXPECT_EQ(d.resY->text(), "240");
    EXPECT_FALSE(d.Stretch->isChecked());
    EXPECT_EQ(d.Edit1->text(), "5");
    EXPECT_TRUE(p.form.ZeroNum->isChecked());
    EXPECT_FALSE(p.form.InverseSel->isChecked());
    // Only the size fields' handlers ran: prev keeps its own options.
    EXPECT_EQ(d.RxLabel1->text(), "Compression");
    // RadioGroup2 shows item 1, yet prev keeps best quality: the handler that would pass on best
    // speed has not run.
    EXPECT_EQ(d.prev->JPEGPerformance(), avi2orv::JpegPerformance::jpBestQuality);
    EXPECT_FALSE(d.prev->JPEGSmoothing());
    EXPECT_EQ(d.prev->JPEGCompressionQuality(), 0);
    // The size fields went from their initial 384 and 288 to 320 and 240, and filterDigits enables
    // Apply on each change.
    EXPECT_TRUE(d.OKBtn->isEnabled());
    EXPECT_TRUE(reports().isEmpty());

    closeMainWindow();
    std::vector<std::string> written;
    for (Entry& e : entriesOf(readIni())) {
        // Only the length of these texts is compared. The loop keeps the returned vector alive, so
        // its entries can be changed in place.
        if (e.section == "Copyright") e.value = std::to_string(e.value.size()) + " characters";
        written.push_back(e.section + "/" + e.key + "=" + e.value);
    }
    // Comparing whole vectors checks the order of the keys as well, and that nothing else is
    // written.
    EXPECT_EQ(written, (std::vector<std::string>{
                           "Default/NMBDir=~/Orvanta-Link/frames/", "Default/AVIDir=/", "Default/Compression=70",
                           "Default/PixelFormat=0", "Default/Performance=1", "Default/GrayScale=0",
                           "Default/Smoth=1", "Default/StretchX=320", "Default/StretchY=240",
                           "Default/IsStretch=0", "Copyright/Author=21 characters",
                           "Copyright/Trademarks1=59 characters", "Numbering/Digits=5",
                           "Numbering/ZeroNum=1", "Numbering/InverseSel=0"}));
    EXPECT_EQ(p.closes.count(), 1);
    EXPECT_TRUE(reports().isEmpty());
}

// The first run's frames folder is the home folder's, never the file system's
// root: Convert reports it as missing until it is made, and takes it then.
TEST_F(SettingsFile, AFirstRunsFramesFolderIsTheHomeFoldersAndMissingUntilMade)
{
    Program& p = run();
    const QString missing = "Output Directory does not exist!\nSelect another in Frame(s) Dir...";
    // Called directly, with no sender, so the test does not depend on the button's state.
    p.form.ConvBtnClick(nullptr);
    EXPECT_EQ(reports(), QStringList{missing});
    // This is where "~/Orvanta-Link/frames/" leads with HOME set by the fixture.
    fs::create_directories((root_ + "/home/Orvanta-Link/frames").toStdString());
    p.form.ConvBtnClick(nullptr);
    // No AVI is open: the run it started has no frame to write.
    EXPECT_EQ(reports(), (QStringList{missing, "Frame 1 cannot be decoded."}));
    // The field keeps the "~" as typed; the expanded path is not put back into it.
    EXPECT_EQ(p.form.NMBDir->text(), "~/Orvanta-Link/frames/");
}

// One stored value: what the load makes of it, whether a handler of the dialog
// ran (every one of them enables Apply), and what the close writes back.
struct Value {
    const char* name;
    std::string defaultLines;  // ahead of the size fields' own initial texts
    std::string numberingLines;
    std::function<void(Program&)> check;
    // Checked through the state of Apply.
    bool handlerRuns;
    // The key read back after the close; its name also decides the section.
    std::string key;
    std::string writtenBack;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Value.
// Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const Value& v, std::ostream* out)
{
    *out << v.name;
}

class StoredValues : public SettingsFile, public testing::WithParamInterface<Value> {};

TEST_P(StoredValues, ReachTheirControlsAndComeBackAtTheClose)
{
    const Value& v = GetParam();
    // The size fields already read 384 and 288, so no handler runs unless a
    // value differs from its control. The first of two equal keys counts.
    writeIni("[Default]\n" + v.defaultLines + "StretchX=384\nStretchY=288\n[Numbering]\n" + v.numberingLines);
    Program& p = run();
    v.check(p);
    EXPECT_EQ(p.jpegSet.OKBtn->isEnabled(), v.handlerRuns);
    // The caption stays plain even where Compression is stored, because setting the bar's position
    // from code raises no changed() and tbarChange, which adds the number, does not run.
    EXPECT_EQ(p.jpegSet.RxLabel1->text(), "Compression");
    EXPECT_TRUE(reports().isEmpty()) << reports().join("|").toStdString();

    closeMainWindow();
    // These three keys are stored under "Numbering", the others under "Default". A new case for a
    // numbering key has to be added here too, or it would read "(missing)".
    const bool numbering = v.key == "Digits" || v.key == "ZeroNum" || v.key == "InverseSel";
    EXPECT_EQ(stored(numbering ? "Numbering" : "Default", v.key), v.writtenBack);
}

using avi2orv::JpegPerformance;
using avi2orv::JpegPixelFormat;

// Each case gives the stored lines, the expected controls, whether Apply ends enabled, and one key
// with its text after the close. The size cases follow filterDigits: "3a2b" becomes "32", and an
// empty text becomes "320", for the height too. The 1100 letters hold no digit, so the first pass
// writes an empty text, whose own change event then writes "320".
const Value kValues[] = {
    {"EqualToTheControls", "", "",
     [](Program& p) {
         EXPECT_EQ(p.jpegSet.tbar->Position(), 70);
         EXPECT_EQ(p.jpegSet.prev->JPEGPerformance(), JpegPerformance::jpBestQuality);
     },
     false, "Performance", "1"},
    {"CompressionAboveTheRange", "Compression=150\n", "",
     [](Program& p) {
         // The bar holds its position within its range, so 150 ends at 100, and that is what the
         // close writes.
         EXPECT_EQ(p.jpegSet.tbar->Position(), 100);
         EXPECT_EQ(p.jpegSet.prev->JPEGCompressionQuality(), 0);
     },
     false, "Compression", "100"},
    {"CompressionNotANumber", "Compression=abc\n", "",
     [](Program& p) { EXPECT_EQ(p.jpegSet.tbar->Position(), 70); }, false, "Compression", "70"},
    {"CompressionInHex", "Compression=0x32\n", "",
     [](Program& p) { EXPECT_EQ(p.jpegSet.tbar->Position(), 50); }, false, "Compression", "50"},
    {"KeyInOtherCase", "cOMPRESSION=12\n", "",
     [](Program& p) { EXPECT_EQ(p.jpegSet.tbar->Position(), 12); }, false, "Compression", "12"},
    {"PixelFormatAboveTheRange", "PixelFormat=7\n", "",
     [](Program& p) {
         // setItemIndex limits 7 to the last item, 1. Selecting it raises clicked(), so prev
         // changes its format and Apply is enabled.
         EXPECT_EQ(p.jpegSet.RadioGroup1->ItemIndex(), 1);
         EXPECT_EQ(p.jpegSet.prev->JPEGPixelFormat(), JpegPixelFormat::jf8Bit);
     },
     true, "PixelFormat", "1"},
    {"PixelFormatBelowTheRange", "PixelFormat=-5\n", "",
     [](Program& p) {
         // -5 is limited to -1, no selection. Unselecting raises nothing, so prev keeps its format
         // and Apply stays disabled.
         EXPECT_EQ(p.jpegSet.RadioGroup1->ItemIndex(), -1);
         EXPECT_EQ(p.jpegSet.prev->JPEGPixelFormat(), JpegPixelFormat::jf24Bit);
     },
     false, "PixelFormat", "-1"},
    {"PerformanceBestQuality", "Performance=0\n", "",
     [](Program& p) { EXPECT_EQ(p.jpegSet.RadioGroup2->ItemIndex(), 0); }, true, "Performance", "0"},
    {"GrayScaleYes", "GrayScale=yes\n", "",
     [](Program& p) { EXPECT_FALSE(p.jpegSet.CheckBox1->isChecked()); }, false, "GrayScale", "0"},
    {"GrayScaleTwo", "GrayScale=2\n", "",
     [](Program& p) {
         // 2 counts as checked but comes back as 1, because the close writes the state of the box
         // and not the text that was read.
         EXPECT_TRUE(p.jpegSet.CheckBox1->isChecked());
         EXPECT_TRUE(p.jpegSet.prev->JPEGGrayscale());
     },
     true, "GrayScale", "1"},
    {"SmothingOff", "Smoth=0\n", "",
     [](Program& p) { EXPECT_FALSE(p.jpegSet.CheckBox2->isChecked()); }, true, "Smoth", "0"},
    {"StretchedSize", "StretchX=640\nStretchY=480\nIsStretch=1\n", "",
     [](Program& p) {
         // Only StretchClick writes this text, from what the fields hold at that moment. Both
         // sizes therefore have to be loaded before the box is checked, or it would read
         // "384x288".
         EXPECT_EQ(p.jpegSet.currentres->text(), "640x480");
         EXPECT_TRUE(p.jpegSet.resX->isEnabled());
     },
     true, "IsStretch", "1"},
    {"WidthWithLetters", "StretchX=3a2b\n", "",
     [](Program& p) { EXPECT_EQ(p.jpegSet.resX->text(), "32"); }, true, "StretchX", "32"},
    {"HeightEmpty", "StretchY=\n", "",
     [](Program& p) { EXPECT_EQ(p.jpegSet.resY->text(), "320"); }, true, "StretchY", "320"},
    {"WidthOfTheLongestText", "StretchX=" + std::string(1100, 'x') + "\n", "",
     [](Program& p) { EXPECT_EQ(p.jpegSet.resX->text(), "320"); }, true, "StretchX", "320"},
    {"QuotedFramesFolder", "NMBDir=  \"/frames dir/\"  \n", "",
     [](Program& p) { EXPECT_EQ(p.form.NMBDir->text(), "/frames dir/"); }, false, "NMBDir", "/frames dir/"},
    {"DigitsZero", "", "Digits=0\n", [](Program& p) { EXPECT_EQ(p.form.DigitCount, 0); }, true, "Digits", "0"},
    {"DigitsEmpty", "", "Digits=\n",
     [](Program& p) {
         // Unlike the size fields, Edit1 is not refilled when empty. Edit1Change falls back to a
         // count of 5, while the empty text stays and is what the close stores.
         EXPECT_EQ(p.jpegSet.Edit1->text(), "");
         EXPECT_EQ(p.form.DigitCount, 5);
     },
     true, "Digits", ""},
    {"NumberingBoxes", "", "ZeroNum=0\nInverseSel=1\n",
     [](Program& p) {
         // Both boxes belong to the main window, so no handler of the dialog runs and Apply stays
         // disabled.
         EXPECT_FALSE(p.form.ZeroNum->isChecked());
         EXPECT_TRUE(p.form.InverseSel->isChecked());
     },
     false, "InverseSel", "1"},
};

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Keys, StoredValues, testing::ValuesIn(kValues),
                         [](const testing::TestParamInfo<Value>& param) { return std::string(param.param.name); });

TEST_F(SettingsFile, AStoredAviFolderIsShownAndEntered)
{
    fs::create_directories(tmp_.path() / "clips");
    // Named differently from the file in the start folder, so the list shows which folder was
    // read.
    std::ofstream(tmp_.path() / "clips" / "a.avi") << "x";
    const QString clips = root_ + "/clips";
    writeIni("[Default]\nAVIDir=" + clips.toStdString() + "\n");
    Program& p = run();
    EXPECT_EQ(p.form.AVIFiles->folder(), clips);
    EXPECT_EQ(p.form.AVIFiles->entries(), QStringList{"a.avi"});
    EXPECT_EQ(QDir::currentPath(), clips);
    EXPECT_TRUE(reports().isEmpty());
}

// A folder that cannot be entered is reported at the load, which goes on; the
// text stays for the close to write back. The field's own initial text is
// applied as well, though the field raises no change for it.
class UnenterableAviFolder : public SettingsFile, public testing::WithParamInterface<const char*> {};

TEST_P(UnenterableAviFolder, IsReportedAtTheLoadWhichGoesOn)
{
    // The temporary folder is not known when the parameters are listed, so "$TMP" stands for it
    // until the test runs.
    const QString aviDir = QString(GetParam()).replace("$TMP", root_);
    // On a machine where the folder exists it could be entered, and the test would prove nothing.
    if (QDir(aviDir).exists()) GTEST_SKIP() << aviDir.toStdString() << " exists here";
    writeIni("[Default]\nAVIDir=" + aviDir.toStdString() + "\nCompression=33\n[Numbering]\nInverseSel=1\n");
    Program& p = run();
    // Stops the test here on a wrong count, since the next line reads the first report.
    ASSERT_EQ(reports().size(), 1);
    EXPECT_TRUE(reports()[0].startsWith("Program has caused a exception\n")) << reports()[0].toStdString();
    EXPECT_EQ(p.form.AVIDir->text(), aviDir);
    // A failed applyPath leaves the list and the current folder as they were, so both are still
    // those of the start.
    EXPECT_EQ(p.form.AVIFiles->folder(), start());
    EXPECT_EQ(p.form.AVIFiles->entries(), QStringList{"s.avi"});
    EXPECT_EQ(QDir::currentPath(), start());
    // This value and the box below come from the same file as the bad folder, and show that the
    // load carried on past the error.
    EXPECT_EQ(p.jpegSet.tbar->Position(), 33);
    EXPECT_TRUE(p.form.InverseSel->isChecked());

    closeMainWindow();
    EXPECT_EQ(stored("Default", "AVIDir"), aviDir.toStdString());
    // Still the one report from the load: writing the folder back does not try to enter it again.
    EXPECT_EQ(reports().size(), 1);
}

INSTANTIATE_TEST_SUITE_P(Folders, UnenterableAviFolder, testing::Values("/resource/TALVIRA", "$TMP/gone"),
                         [](const testing::TestParamInfo<const char*>& param) {
                             // The index follows the order of the values above. A third folder
                             // would need a name of its own, as it would otherwise repeat the
                             // second.
                             return param.index == 0 ? "TheFieldsInitialText" : "AFolderNoLongerThere";
                         });

TEST_F(SettingsFile, AReadOnlyFileKeepsItsContentsAndTheCloseGoesOn)
{
    const std::string before = "[Default]\nCompression=40\n";
    writeIni(before);
    // Replaces all permissions, so the owner loses the right to write too. It has to follow
    // writeIni, which needs that right.
    fs::permissions(iniPath(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    Program& p = run();
    EXPECT_EQ(p.jpegSet.tbar->Position(), 40);
    // Makes the settings differ from the file, so a write that got through would show in the
    // contents.
    p.form.InverseSel->setChecked(true);
    closeMainWindow();
    EXPECT_EQ(p.closes.count(), 1);
    // The write that fails is passed over without a message.
    EXPECT_TRUE(reports().isEmpty());
    EXPECT_EQ(readIni(), before);
}

}  // namespace
