/*
 * Exact byte strings are written into a fresh temporary folder, opened with TIniFile, and compared
 * with what its read calls return. StoredValue reads one stored text as string, integer and
 * boolean, and three tables feed it, so that the three reads are held to one set of rules. The
 * other tests cover how an entry is found, how lines end, and how defaults and overlong texts are
 * shortened. Tests that loop over cases rewrite a.ini and construct a new TIniFile for each one,
 * so no case can see contents kept from the one before.
 */
#include "platform/ini/ini_file.h"
#include "tests/platform/ini/ini_test_files.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace {

using avi2orv::TIniFile;
using ini_test::writeBytes;

// One stored line after "Key=", and what each kind of read makes of it.
struct StoredCase {
    // Goes into the file as it is, so its blanks and quotes are part of the case.
    std::string stored;
    std::string text;
    // No row stores -99 itself, so that result can only mean that the text was not taken as a
    // number.
    int integer;  // -99 stands for the default
    // Read together with the next field: equal values mean that the stored text decided, while
    // false here and true there mean that each default came back.
    bool boolFromFalse;
    bool boolFromTrue;
};

// GoogleTest finds this overload through the namespace of StoredCase and uses it to describe a
// failing row; without it the row would be shown as raw bytes.
void PrintTo(const StoredCase& c, std::ostream* os)
{
    *os << "Key=" << c.stored;
}

class StoredValue : public testing::TestWithParam<StoredCase> {};

TEST_P(StoredValue, ReadsByTheProfileRules)
{
    const StoredCase& c = GetParam();
    testing_support::TempDir dir;
    writeBytes(dir.file("a.ini"), "[Default]\nKey=" + c.stored + "\n");
    TIniFile ini(dir.file("a.ini"));

    // The same object serves all four reads, so none of them may change what the next one sees.
    EXPECT_EQ(ini.ReadString("Default", "Key", "fallback"), c.text);
    EXPECT_EQ(ini.ReadInteger("Default", "Key", -99), c.integer);
    EXPECT_EQ(ini.ReadBool("Default", "Key", false), c.boolFromFalse);
    EXPECT_EQ(ini.ReadBool("Default", "Key", true), c.boolFromTrue);
}

// None of these is a number, so the integer is -99 and the booleans follow their defaults. Outer
// blanks go first, then one pair of matching quotes: ""x"" still has a pair left, and a single or
// mismatched quote stays. Blanks inside the quotes survive because nothing is trimmed after the
// quotes are gone.
INSTANTIATE_TEST_SUITE_P(Texts, StoredValue, testing::Values(
    StoredCase{"plain", "plain", -99, false, true},
    StoredCase{"  padded\t ", "padded", -99, false, true},
    StoredCase{"\"double quoted\"", "double quoted", -99, false, true},
    StoredCase{"'single quoted'", "single quoted", -99, false, true},
    StoredCase{"\"  inner blanks kept  \"", "  inner blanks kept  ", -99, false, true},
    StoredCase{"\"\"x\"\"", "\"x\"", -99, false, true},
    StoredCase{"\"mismatched'", "\"mismatched'", -99, false, true},
    StoredCase{"\"", "\"", -99, false, true},
    StoredCase{"''", "", -99, false, true},
    StoredCase{"a=b", "a=b", -99, false, true},
    StoredCase{"/resource/TALVIRA", "/resource/TALVIRA", -99, false, true},
    StoredCase{"", "", -99, false, true},
    StoredCase{"   ", "", -99, false, true}));

// A number must fill the whole text, apart from a leading blank inside quotes, and must fit 32
// bits. Hexadecimal may use all 32 bits, so $FFFFFFFF reads as -1, while $100000000 needs a 33rd
// and gives the default. Decimal stops at the signed limits. The lowest value is spelled
// -2147483647 - 1 because C++ applies the minus to 2147483648, which does not fit an int.
INSTANTIATE_TEST_SUITE_P(Integers, StoredValue, testing::Values(
    StoredCase{"42", "42", 42, true, true},
    StoredCase{"' 42'", " 42", 42, true, true},
    StoredCase{"-7", "-7", -7, true, true},
    StoredCase{"+3", "+3", 3, true, true},
    StoredCase{"007", "007", 7, true, true},
    StoredCase{"$1F", "$1F", 31, true, true},
    StoredCase{"0x32", "0x32", 50, true, true},
    StoredCase{"0X1f", "0X1f", 31, true, true},
    StoredCase{"-$1F", "-$1F", -31, true, true},
    StoredCase{"$FFFFFFFF", "$FFFFFFFF", -1, true, true},
    StoredCase{"$100000000", "$100000000", -99, false, true},
    StoredCase{"0x", "0x", -99, false, true},
    StoredCase{"$", "$", -99, false, true},
    StoredCase{"0xZ", "0xZ", -99, false, true},
    StoredCase{"12abc", "12abc", -99, false, true},
    StoredCase{"abc", "abc", -99, false, true},
    StoredCase{"1 2", "1 2", -99, false, true},
    StoredCase{"4.5", "4.5", -99, false, true},
    StoredCase{"+", "+", -99, false, true},
    StoredCase{"--1", "--1", -99, false, true},
    StoredCase{"2147483647", "2147483647", 2147483647, true, true},
    StoredCase{"2147483648", "2147483648", -99, false, true},
    StoredCase{"-2147483648", "-2147483648", -2147483647 - 1, true, true},
    StoredCase{"-2147483649", "-2147483649", -99, false, true},
    StoredCase{"99999999999999999999", "99999999999999999999", -99, false, true}));

// The boolean follows the integer: zero in either notation is false and other numbers, such as 2
// and -1, are true. Words are no numbers, so even "true" gives back the default.
INSTANTIATE_TEST_SUITE_P(Booleans, StoredValue, testing::Values(
    StoredCase{"1", "1", 1, true, true},
    StoredCase{"0", "0", 0, false, false},
    StoredCase{"2", "2", 2, true, true},
    StoredCase{"-1", "-1", -1, true, true},
    StoredCase{"0x0", "0x0", 0, false, false},
    StoredCase{"yes", "yes", -99, false, true},
    StoredCase{"true", "true", -99, false, true}));

TEST(IniRead, MissingFileGivesTheDefaultAndStaysMissing)
{
    testing_support::TempDir dir;
    TIniFile ini(dir.file("none.ini"));
    EXPECT_EQ(ini.ReadString("Default", "Key", "d"), "d");
    EXPECT_EQ(ini.ReadInteger("Default", "Key", 70), 70);
    EXPECT_TRUE(ini.ReadBool("Default", "Key", true));
    // Checked after the reads, since a read must not create the file it fails to find.
    EXPECT_FALSE(std::filesystem::exists(dir.file("none.ini")));
}

TEST(IniRead, FindsEntriesBySectionAndKey)
{
    struct Case {
        const char* name;
        std::string contents, section, key, expected;  // "default" when nothing is found
    };
    // The search ends at the first section of the wanted name: Later=1 stands under the second
    // [Default] and so is not found. Among repeated keys the first wins too, which is why Digits
    // reads 5 and not 7.
    const Case cases[] = {
        {"names match without regard to case", "[ default ]\n  compression = 150\n", "Default", "Compression", "150"},
        {"missing section", "[Default]\nKey=1\n", "Numbering", "Key", "default"},
        {"missing key", "[Default]\nOther=1\n[Numbering]\nKey=5\n", "Default", "Key", "default"},
        {"first of a repeated key", "[Default]\nDigits=5\nDigits=7\n", "Default", "Digits", "5"},
        {"first of a repeated section", "[Default]\nDigits=5\n[Default]\nDigits=9\nLater=1\n", "Default", "Later",
         "default"},
        {"entry before any section", "Key=outside\n[Default]\n", "Default", "Key", "default"},
        {"comments", "[Default]\n;Key=a\n#Key=b\n", "Default", "Key", "default"},
        {"line without equals sign", "[Default]\nKey\n", "Default", "Key", "default"},
    };
    testing_support::TempDir dir;
    for (const Case& c : cases) {
        writeBytes(dir.file("a.ini"), c.contents);
        EXPECT_EQ(TIniFile(dir.file("a.ini")).ReadString(c.section, c.key, "default"), c.expected) << c.name;
    }
}

// CR LF, LF and a lone CR (old Mac editors) all end a line.
TEST(IniRead, EveryKindOfLineEndAndByteOrderMarkReadTheSame)
{
    // Each body holds the same three entries. The last one mixes all three line ends, has an empty
    // line between two CRs, and stops without a line end after Smoth=0.
    const std::string bodies[] = {
        "\xEF\xBB\xBF[Default]\r\nAVIDir=/resource/TALVIRA\r\nCompression=0x32\r\nSmoth=0\r\n",
        "[Default]\rAVIDir=/resource/TALVIRA\rCompression=0x32\rSmoth=0\r",
        "[Default]\nAVIDir=/resource/TALVIRA\r\rCompression=0x32\r\nSmoth=0",
    };
    testing_support::TempDir dir;
    for (const std::string& body : bodies) {
        SCOPED_TRACE(testing::PrintToString(body));
        writeBytes(dir.file("a.ini"), body);
        TIniFile ini(dir.file("a.ini"));
        EXPECT_EQ(ini.ReadString("Default", "AVIDir", ""), "/resource/TALVIRA");
        // 0x32 is 50. The defaults 70 and true differ from the stored values, so an entry that was
        // missed cannot pass.
        EXPECT_EQ(ini.ReadInteger("Default", "Compression", 70), 50);
        EXPECT_FALSE(ini.ReadBool("Default", "Smoth", true));
    }
}

// The private-profile functions return a default without its trailing blanks.
TEST(IniRead, DefaultTextLosesItsTrailingBlanks)
{
    // Only the right side is trimmed and quotes stay, unlike in a stored text. A default is cut to
    // 1023 characters as well: 1030 letters come back as 1023.
    const std::pair<std::string, std::string> cases[] = {
        {"320  ", "320"}, {"  /frames/ \t", "  /frames/"}, {"   ", ""}, {"\"x \"", "\"x \""}, {"", ""},
        {std::string(1030, 'd'), std::string(1023, 'd')}};
    testing_support::TempDir dir;
    // The section exists but the key does not, so each read takes the default.
    writeBytes(dir.file("a.ini"), "[Default]\nOther=1\n");
    for (const auto& [fallback, expected] : cases)
        EXPECT_EQ(TIniFile(dir.file("a.ini")).ReadString("Default", "Key", fallback), expected) << fallback;
}

TEST(IniRead, TextIsCutAt1023Characters)
{
    struct Case {
        std::string stored;
        std::string expected;
    };
    const std::string a1023(1023, 'a');
    // One character of three UTF-8 bytes. The limit counts characters: 1023 of these take 3069
    // bytes and are kept whole, and only the 1024th is dropped.
    const std::string euro = "\xE2\x82\xAC";
    std::string euros1023;
    for (int i = 0; i < 1023; ++i)
        euros1023 += euro;
    // In the quoted row the quotes have to go before the cut. Cutting first would lose the closing
    // quote and leave the opening one in the result.
    const Case cases[] = {
        {a1023, a1023},
        {a1023 + "b", a1023},
        {"\"" + a1023 + "bc\"", a1023},
        {euros1023 + euro, euros1023},
    };
    testing_support::TempDir dir;
    for (const Case& c : cases) {
        writeBytes(dir.file("a.ini"), "[S]\nK=" + c.stored + "\n");
        EXPECT_EQ(TIniFile(dir.file("a.ini")).ReadString("S", "K", ""), c.expected) << c.stored.size() << " bytes";
    }
}

}  // namespace
