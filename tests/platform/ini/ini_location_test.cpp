/*
 * Checks which file the settings go to, from the environment alone and then through TIniFile. The
 * tests change the environment and the current folder, which belong to the whole process, so both
 * are put back and must not be changed by another thread meanwhile.
 */
#include "platform/ini/ini_file.h"
#include "tests/platform/ini/ini_test_files.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace {

using avi2orv::settingsFilePath;
using avi2orv::TIniFile;
using testing_support::ScopedEnv;

TEST(IniLocation, SettingsFileLivesInTheUserConfigurationFolder)
{
    struct Case {
        const char* configHome;
        std::string expected;
    };
    // Only an absolute folder counts; unset, empty and relative values fall back to .config under
    // HOME.
    const Case cases[] = {
        {"/xdg/conf", "/xdg/conf/avi2orv.ini"},
        {nullptr, "/home/u/.config/avi2orv.ini"},
        {"", "/home/u/.config/avi2orv.ini"},
        {"relative/conf", "/home/u/.config/avi2orv.ini"},
    };
    ScopedEnv home("HOME", "/home/u");
    for (const Case& c : cases) {
        ScopedEnv configHome("XDG_CONFIG_HOME", c.configHome);
        EXPECT_EQ(settingsFilePath().string(), c.expected) << (c.configHome ? c.configHome : "(unset)");
    }
}

TEST(IniLocation, NameWithoutFolderIsTheSameFileWhateverTheCurrentFolder)
{
    testing_support::TempDir dir;
    ScopedEnv configHome("XDG_CONFIG_HOME", dir.file("conf").c_str());
    const auto startFolder = std::filesystem::current_path();

    std::filesystem::current_path(dir.path());
    // The temporary object is gone at the end of the statement, before the folder changes, so the
    // value read later has to come from the file.
    TIniFile("avi2orv.ini").WriteString("Default", "AVIDir", "/resource/TALVIRA");
    std::filesystem::current_path("/");
    TIniFile ini("avi2orv.ini");
    const std::string stored = ini.ReadString("Default", "AVIDir", "");
    // Goes back before the checks, so that later tests start where this one did.
    std::filesystem::current_path(startFolder);

    EXPECT_EQ(ini.FileName(), settingsFilePath().string());
    EXPECT_EQ(stored, "/resource/TALVIRA");
    EXPECT_EQ(ini_test::readBytes(dir.file("conf/avi2orv.ini")), "[Default]\nAVIDir=/resource/TALVIRA\n");
    EXPECT_FALSE(std::filesystem::exists(dir.file("avi2orv.ini")));
}

}  // namespace
