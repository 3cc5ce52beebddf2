// The INI reader follows the profile-string rules, and the upgrade settings
// read from it take their defaults where the file says nothing.

#include "ini_reader.h"
#include "upgrade_settings.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Table-driven checks of the INI reader and of the upgrade settings built on it. Each case parses
// its text into a fresh IniFile and asks getString or getUnsigned for one section and key, so
// cases never see each other's data. StringCase holds one lookup: the text, the names asked for
// and the value expected. Every lookup passes "default" as its fallback, so an expected "default"
// means the key was not found. The last test first reads settings from a reader that loaded
// nothing, then from parsed text that sets some values.
struct StringCase {
    const char *name;
    const char *text;
    const char *section;
    const char *key;
    std::string expected;
};

TEST(IniReader, StringLookups)
{
    // In the "first occurrence wins" row MAIN appears twice, and only the first key of the first
    // section counts.
    const StringCase cases[] = {
        {"plain", "[USB]\nFILEPATH=usb.bin\n", "USB", "FILEPATH", "usb.bin"},
        {"section and key ignore case", "[uSb]\nfilePath=usb.bin\n", "USB", "FILEPATH", "usb.bin"},
        {"blanks around names and value", "  [ MAIN ]  \r\n  FILEPATH  =  main.bin  \r\n", "main", "filepath",
         "main.bin"},
        {"blanks inside the value kept", "[MAIN]\nFILEPATH=my file.bin\n", "MAIN", "FILEPATH", "my file.bin"},
        {"double quotes dropped", "[MAIN]\nFILEPATH=\" a.bin \"\n", "MAIN", "FILEPATH", " a.bin "},
        {"single quotes dropped", "[MAIN]\nFILEPATH='a.bin'\n", "MAIN", "FILEPATH", "a.bin"},
        {"unmatched quote kept", "[MAIN]\nFILEPATH=\"a.bin\n", "MAIN", "FILEPATH", "\"a.bin"},
        {"first occurrence wins", "[MAIN]\nFILEPATH=one\nFILEPATH=two\n[MAIN]\nFILEPATH=three\n", "MAIN", "FILEPATH",
         "one"},
        {"only the named section", "[USB]\nFILEPATH=usb.bin\n[MAIN]\n", "MAIN", "FILEPATH", "default"},
        {"key before any section ignored", "FILEPATH=loose\n[MAIN]\n", "MAIN", "FILEPATH", "default"},
        {"comment line ignored", "[MAIN]\n;FILEPATH=commented\n", "MAIN", "FILEPATH", "default"},
        {"empty value is a value", "[MAIN]\nFILEPATH=\n", "MAIN", "FILEPATH", ""},
        {"value may contain '='", "[MAIN]\nFILEPATH=a=b\n", "MAIN", "FILEPATH", "a=b"},
        {"byte order mark skipped", "\xEF\xBB\xBF[MAIN]\nFILEPATH=m\n", "MAIN", "FILEPATH", "m"},
        {"no final line end", "[MAIN]\nFILEPATH=m", "MAIN", "FILEPATH", "m"},
        {"missing section", "", "MAIN", "FILEPATH", "default"},
    };
    for (const StringCase &c : cases) {
        SCOPED_TRACE(c.name);
        zylflash::IniFile ini;
        ini.parse(c.text);
        // truncated starts true, so the check below shows that getString clears it and does not
        // just leave it alone.
        bool truncated = true;
        EXPECT_EQ(ini.getString(c.section, c.key, "default", 259, &truncated), c.expected);
        EXPECT_FALSE(truncated);
    }
}

TEST(IniReader, LongValueIsCutAndReported)
{
    zylflash::IniFile ini;
    ini.parse("[MAIN]\nFILEPATH=" + std::string(259, 'a') + "\nOTHER=" + std::string(300, 'b') + "\n");
    bool truncated = true;
    // 259 characters fit the limit of 259 exactly, so they come back whole and truncated is
    // cleared; the 300 'b' characters are cut to 259 and truncated is set.
    EXPECT_EQ(ini.getString("MAIN", "FILEPATH", "", 259, &truncated), std::string(259, 'a'));
    EXPECT_FALSE(truncated);
    EXPECT_EQ(ini.getString("MAIN", "OTHER", "", 259, &truncated), std::string(259, 'b'));
    EXPECT_TRUE(truncated);
}

TEST(IniReader, UnsignedDecimalTimes)
{
    struct Case {
        const char *value;
        uint32_t expected;
    };
    // Leading blanks are skipped and reading stops at the first non-digit, so "12abc" gives 12 and
    // "0x10" gives 0. Text with no leading digit gives 0, and anything above 4294967295 stays at
    // that maximum.
    const Case cases[] = {
        {"5000", 5000},
        {"0", 0},
        {"  42  ", 42},
        {"12abc", 12},
        {"abc", 0},
        {"-5", 0},
        {"", 0},
        {"0x10", 0},
        {"4294967295", 4294967295u},
        {"4294967296", 4294967295u},
        {"99999999999999999999", 4294967295u},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        zylflash::IniFile ini;
        ini.parse(std::string("[time]\nmain_wait_time=") + c.value + "\n");
        EXPECT_EQ(ini.getUnsigned("TIME", "MAIN_WAIT_TIME", 777), c.expected);
    }
    // The fallback 777 comes back only when the key is absent; a value that is present but
    // unreadable gives 0.
    zylflash::IniFile empty;
    EXPECT_EQ(empty.getUnsigned("TIME", "MAIN_WAIT_TIME", 777), 777u);
}

TEST(UpgradeSettings, DefaultsAndValues)
{
    zylflash::IniFile none;
    EXPECT_FALSE(none.load("/nonexistent-dir/zylflash.ini"));
    const zylflash::UpgradeSettings defaults = zylflash::readSettings(none);
    // The waits are in milliseconds, in the order of the files array.
    const uint32_t defaultWaits[] = {30000, 60000, 30000, 10000};
    for (size_t i = 0; i < zylflash::kFirmwareCount; ++i) {
        EXPECT_EQ(defaults.files[i].path, "None");
        EXPECT_FALSE(defaults.files[i].wanted());
        EXPECT_EQ(defaults.files[i].waitMs, defaultWaits[i]);
    }
    EXPECT_EQ(defaults.displayWaitMs, 1000u);

    zylflash::IniFile ini;
    // The TABLE path has 260 characters, one over the 259 limit, so it is flagged as too long.
    // disp_wait_time=0 is taken as 0, not as the default of 1000.
    ini.parse("[main]\nfilepath=main.bin\n[dsp]\nFILEPATH=none\n[usb]\nFILEPATH=None\n"
              "[TABLE]\nFILEPATH=" +
              std::string(260, 't') +
              "\n"
              "[Time]\nMAIN_WAIT_TIME=5000\ndisp_wait_time=0\n");
    const zylflash::UpgradeSettings s = zylflash::readSettings(ini);
    EXPECT_EQ(s.files[zylflash::kMain].path, "main.bin");
    EXPECT_TRUE(s.files[zylflash::kMain].wanted());
    EXPECT_EQ(s.files[zylflash::kMain].waitMs, 5000u);
    // "None" compares with case: "none" names a file.
    EXPECT_TRUE(s.files[zylflash::kDsp].wanted());
    EXPECT_FALSE(s.files[zylflash::kUsb].wanted());
    EXPECT_TRUE(s.files[zylflash::kTable].pathTooLong);
    EXPECT_EQ(s.displayWaitMs, 0u);
}

}  // namespace
