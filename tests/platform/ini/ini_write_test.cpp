/*
 * Values are written through TIniFile and the whole file is compared byte for byte, so a change
 * outside the addressed entry shows up. The tests go from a file that does not exist yet, through
 * edits of given contents, to values read back and names or values that are refused. Bytes are
 * read from the disk while the writing object may still be alive, so a write has to reach the file
 * before the call returns.
 */
#include "platform/ini/ini_file.h"
#include "tests/platform/ini/ini_test_files.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace {

using avi2orv::IniFileError;
using avi2orv::TIniFile;
using ini_test::readBytes;
using ini_test::writeBytes;

TEST(IniWrite, FirstSaveLaysOutSectionsInTheOrderOfFirstWrites)
{
    testing_support::TempDir dir;
    TIniFile ini(dir.file("avi2orv.ini"));
    ini.WriteString("Default", "NMBDir", "/");
    ini.WriteString("Default", "AVIDir", "/");
    ini.WriteInteger("Default", "Compression", 70);
    ini.WriteInteger("Default", "PixelFormat", -1);
    ini.WriteBool("Default", "GrayScale", false);
    ini.WriteString("Copyright", "Author", "me");
    // Comes after a write to another section, yet must join the earlier [Default] instead of
    // opening a second one.
    ini.WriteBool("Default", "Smoth", true);
    ini.WriteString("Numbering", "Digits", "");
    ini.WriteBool("Numbering", "ZeroNum", true);

    EXPECT_EQ(readBytes(dir.file("avi2orv.ini")),
              "[Default]\nNMBDir=/\nAVIDir=/\nCompression=70\nPixelFormat=-1\nGrayScale=0\nSmoth=1\n"
              "\n[Copyright]\nAuthor=me\n"
              "\n[Numbering]\nDigits=\nZeroNum=1\n");
    EXPECT_EQ(ini.ReadInteger("Default", "PixelFormat", 0), -1);
    // An empty stored value counts as found, so the default 5 is not used.
    EXPECT_EQ(ini.ReadString("Numbering", "Digits", "5"), "");
}

TEST(IniWrite, EditsTouchOnlyTheirOwnLine)
{
    struct Case {
        const char* name;
        std::string before;
        std::string section, key, value;
        std::string after;
    };
    // Holds what a careless edit would disturb: an indented lower-case key, an unknown entry, and
    // a blank line and comment that lead into the next section.
    const std::string body = "; avi2orv\n[Default]\n  compression = 70\nUnknown=kept\n\n; next\n[Numbering]\nDigits=5\n";
    // Only the value is replaced: emptying "K = old  " drops its trailing blanks but keeps the one
    // after the equals sign. Added lines take the line end the file already uses, and a new
    // section gets a blank line before it. Adding B after an unfinished "A=1" ends that line
    // first, while rewriting A leaves it unfinished.
    const Case cases[] = {
        {"rewrite keeps the key's spelling and spacing", body, "Default", "Compression", "100",
         "; avi2orv\n[Default]\n  compression = 100\nUnknown=kept\n\n; next\n[Numbering]\nDigits=5\n"},
        {"new key ends its section, before the blank and the comment", body, "Default", "Smoth", "1",
         "; avi2orv\n[Default]\n  compression = 70\nUnknown=kept\nSmoth=1\n\n; next\n[Numbering]\nDigits=5\n"},
        {"new key in the last section", body, "numbering", "ZeroNum", "1",
         "; avi2orv\n[Default]\n  compression = 70\nUnknown=kept\n\n; next\n[Numbering]\nDigits=5\nZeroNum=1\n"},
        {"new section ends the file", body, "Copyright", "Author", "me", body + "\n[Copyright]\nAuthor=me\n"},
        {"empty value rewritten", "[S]\nK=\n", "S", "K", "v", "[S]\nK=v\n"},
        {"value emptied", "[S]\nK = old  \n", "S", "K", "", "[S]\nK = \n"},
        {"key into an empty section", "[S]\n[T]\n", "S", "K", "v", "[S]\nK=v\n[T]\n"},
        {"last line without a line end", "[S]\nA=1", "S", "B", "2", "[S]\nA=1\nB=2\n"},
        {"rewrite of a last line without a line end", "[S]\nA=1", "S", "A", "2", "[S]\nA=2"},
        {"Windows file keeps its line ends and mark", "\xEF\xBB\xBF[S]\r\nA=1\r\n", "T", "B", "2",
         "\xEF\xBB\xBF[S]\r\nA=1\r\n\r\n[T]\r\nB=2\r\n"},
        {"mixed line ends each kept", "[S]\r\nA=1\nC=3\r\n", "S", "A", "9", "[S]\r\nA=9\nC=3\r\n"},
        {"file with lone CRs keeps them", "[S]\rA=1\r", "S", "B", "2", "[S]\rA=1\rB=2\r"},
        {"into a file without sections", "; only a comment\n", "S", "K", "v", "; only a comment\n\n[S]\nK=v\n"},
    };
    testing_support::TempDir dir;
    for (const Case& c : cases) {
        writeBytes(dir.file("a.ini"), c.before);
        TIniFile(dir.file("a.ini")).WriteString(c.section, c.key, c.value);
        EXPECT_EQ(readBytes(dir.file("a.ini")), c.after) << c.name;
    }
}

TEST(IniWrite, ValuesReadBackByTheirForms)
{
    testing_support::TempDir dir;
    TIniFile ini(dir.file("a.ini"));
    ini.WriteInteger("S", "Min", -2147483647 - 1);
    ini.WriteBool("S", "Off", false);
    ini.WriteString("S", "Dir", "/Orvanta-Link/frames/");
    // Outer blanks do not survive the round trip: this reads back as "x".
    ini.WriteString("S", "Padded", "  x  ");
    // The defaults of these reads differ from the values written, so a lost entry cannot pass.
    EXPECT_EQ(ini.ReadInteger("S", "Min", 0), -2147483647 - 1);
    EXPECT_FALSE(ini.ReadBool("S", "Off", true));
    EXPECT_EQ(ini.ReadString("S", "Dir", ""), "/Orvanta-Link/frames/");
    EXPECT_EQ(ini.ReadString("S", "Padded", ""), "x");
}

TEST(IniWrite, WhatHasNoFormInTheFileIsRefused)
{
    struct Case {
        std::string section, key, value;
    };
    // Each of these would read back as something else. A line end in a value starts a new line;
    // the key "K=" would give "K==v", which is key K with the value "=v"; a key starting with "["
    // looks like a section; and "]" closes a section name early.
    const Case cases[] = {
        {"S", "K", "two\nlines"}, {"S", "K", "cr\r"}, {"S", "K=", "v"},  {"S", "", "v"},
        {"S", "[K", "v"},         {"S]", "K", "v"},  {"", "K", "v"},     {"S\n[T", "K", "v"},
    };
    testing_support::TempDir dir;
    writeBytes(dir.file("a.ini"), "[S]\nK=old\n");
    TIniFile ini(dir.file("a.ini"));
    for (const Case& c : cases)
        EXPECT_THROW(ini.WriteString(c.section, c.key, c.value), IniFileError) << c.section << "/" << c.key;
    // Checked once after all the refusals: none of them may have touched the old entry.
    EXPECT_EQ(readBytes(dir.file("a.ini")), "[S]\nK=old\n");
}

}  // namespace
