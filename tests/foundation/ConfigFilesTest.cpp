// The two configuration files: value rules and positions of VynConfig.xml items, font entries
// of Fonts.xml, and config_dump run in fixture folders.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "BinDir.h"
#include "ConfigTestSupport.h"
#include "RunProcess.h"
#include "XmlWalkDump.h"
#include "foundation/ConfigData.h"
#include "foundation/Log.h"
#include "foundation/TextEncoding.h"
#include "platform/CodePage.h"
#include "TextLines.h"
#include "XmlBoundsCases.h"

using qorv::ConfigData;
using qorvtest::StoreFolder;
using qorvtest::Utf8;

namespace {

// The words are the ones the expectation table uses, and config_dump prints booleans in the same
// way.
const char *Bool(bool value) {
    return value ? "true" : "false";
}

// The narrow form of a path is its own UTF-8 name.
std::string Narrow(const char *narrow) {
    // A null pointer becomes an empty text, because building a std::string from null is undefined.
    // A getter that returned null then counts as an empty path in the comparisons below.
    return narrow != nullptr ? narrow : "";
}

//! One setting of the store as text, by its configuration name.
std::string Setting(ConfigData &c, const std::string &name) {
    // Lets the table in ValueRulesAndPositions name a setting by a text and compare any type as a
    // string. Language comes out as its number, 0 for Japanese and 1 for English. LogFolderPrivate
    // is not an item of its own but follows from LogOutputPath, and gives yes or no. A new setting
    // needs a branch here before a case can name it.
    if (name == "DriverType")
        return std::to_string(c.GetDriverType());
    if (name == "LogLevel")
        return std::to_string(c.GetLogLevel());
    if (name == "LogSizeLimit")
        return std::to_string(c.GetLogSizeLimit());
    if (name == "LogFolderPrivate")
        return c.GetLogOutputPathPrivate() ? "yes" : "no";
    if (name == "Language")
        return std::to_string(static_cast<int>(c.GetLanguage()));
    if (name == "ReadOnlyMode")
        return Bool(c.GetReadOnlyMode());
    if (name == "FPSDisplay")
        return Bool(c.GetFPSDisplay());
    if (name == "FPSColorRed")
        return std::to_string(c.GetFPSColorRed());
    if (name == "FPSColorGreen")
        return std::to_string(c.GetFPSColorGreen());
    if (name == "FPSColorBlue")
        return std::to_string(c.GetFPSColorBlue());
    if (name == "WaterMarkAdjustmentX")
        return std::to_string(c.GetWaterMarkAdjustmentX());
    if (name == "WaterMarkAdjustmentY")
        return std::to_string(c.GetWaterMarkAdjustmentY());
    if (name == "FileNameToAsciiMakeBOM")
        return Bool(c.GetFileNameToAsciiMakeBOM());
    if (name == "CharacterLighting")
        return Bool(c.GetCharacterLighting());
    if (name == "SetLighting")
        return Bool(c.GetSetLighting());
    if (name == "PropLighting")
        return Bool(c.GetPropLighting());
    if (name == "LightIsAdjusted")
        return Bool(c.GetLightIsAdjusted());
    if (name == "LogOutputPath") {
        // Both forms must agree; the narrow one is UTF-8.
        EXPECT_EQ(Utf8(c.GetLogOutputPathW()), Narrow(c.GetLogOutputPathA()));
        return Utf8(c.GetLogOutputPathW());
    }
    if (name == "DefaultDataPath") {
        EXPECT_EQ(Utf8(c.GetDefaultDataFolderPathW()), Narrow(c.GetDefaultDataFolderPathA()));
        return Utf8(c.GetDefaultDataFolderPathW());
    }
    // A misspelt name fails the test with that name instead of passing by chance against an empty
    // expectation.
    ADD_FAILURE() << "unknown setting " << name;
    return "";
}

// The value goes in without escaping, on purpose for the cases that pass a CDATA section or an XML
// comment. A value holding a bare "<" or "&" would make the file malformed.
std::string Item(const std::string &name, const std::string &type, const std::string &value) {
    return "<Item name='" + name + "' type='" + type + "'>" + value + "</Item>";
}

// Calls can be nested to put an item deeper. The table does so with "Log" inside "Outer" to show
// that a group counts just when it stands directly under VynCoreConfig.
std::string InGroup(const std::string &group, const std::string &items) {
    return "<Group name='" + group + "'>" + items + "</Group>";
}

// Works out the base of the USER_TEMP expectation: TMPDIR when it is set and not empty, else /tmp,
// with a slash added. An unset TMPDIR gives "/tmp/".
std::string TmpDir() {
    const char *tmpdir = std::getenv("TMPDIR");
    return std::string(tmpdir != nullptr && *tmpdir != 0 ? tmpdir : "/tmp") + "/";
}

std::string Fixture(const std::string &name) {
    return qorvtest::TestsDir() + "/foundation/fixtures/config/" + name;
}

//! Copies a fixture folder's files into `folder`.
void CopyFixture(const std::string &name, const std::string &folder) {
    // Copies one level and no subfolders. copy_file without options fails if the target exists, so
    // the destination has to be a fresh folder.
    for (const auto &entry : std::filesystem::directory_iterator(Fixture(name))) {
        std::filesystem::copy_file(entry.path(), folder + "/" + entry.path().filename().string());
    }
}

// Runs the real program with `folder` as both the current folder and the execution folder, so its
// files are the ones read. FONTCONFIG_FILE holds the run to the test fonts, since the fonts
// installed on the machine would otherwise change which entries are kept.
qorvtest::ProcessResult RunConfigDump(const std::string &folder) {
    qorvtest::ProcessOptions options;
    options.folder = folder;
    options.setEnv["FONTCONFIG_FILE"] = qorvtest::TestFonts().ConfigFile();
    options.setEnv[qorvtest::ExecutionFolder::Variable()] = folder;
    return qorvtest::RunProcess(qorvtest::BinDir() + "/config_dump", {}, options);
}

// Compares whole lines, so "LogLevel: 3" does not match "LogLevel: 30", and an expected voice line
// also proves that nothing follows its last field.
bool HasLine(const std::vector<std::string> &lines, const std::string &line) {
    for (const std::string &l : lines) {
        if (l == line) {
            return true;
        }
    }
    return false;
}

// Returns the first match, or an empty text when there is none. Several tests use the empty answer
// to show that a line is absent.
std::string LineStartingWith(const std::vector<std::string> &lines, const std::string &prefix) {
    for (const std::string &l : lines) {
        if (l.compare(0, prefix.size(), prefix) == 0) {
            return l;
        }
    }
    return "";
}

} // namespace

TEST(ConfigFiles, ValueRulesAndPositions) {
    // One row is one configuration file, the setting to look at and its value as Setting writes
    // it.
    struct Case {
        std::string body; // inside VynCoreConfig
        const char *setting;
        std::string expected;
    };
    const std::string log = "Log";
    // A number out of range sets the default again and does not keep the earlier value: 1 followed
    // by 9 gives 4. Language works the other way: an unknown word after English leaves English in
    // place. Numbers are read from the leading digits, so "3x" gives 3 and "abc" reads as 0, which
    // is refused because the text is not "0".
    const Case cases[] = {
        // DriverType: 0 to 5 kept; a text reading as 0 without being "0" is out of range.
        {Item("DriverType", "int", "0"), "DriverType", "0"},
        {Item("DriverType", "int", "00"), "DriverType", "4"},
        {Item("DriverType", "int", "3x"), "DriverType", "3"},
        {Item("DriverType", "int", "abc"), "DriverType", "4"},
        {Item("DriverType", "int", "7"), "DriverType", "4"},
        {Item("DriverType", "int", "-1"), "DriverType", "4"},
        {Item("DriverType", "int", "5"), "DriverType", "5"},
        {Item("DriverType", "int", " 2 \n"), "DriverType", "2"},
        {Item("DriverType", "int", "<![CDATA[1]]>"), "DriverType", "1"},
        {Item("DriverType", "int", "<!--c-->1"), "DriverType", "4"},
        {Item("DriverType", "int", ""), "DriverType", "4"},
        // Type word, position and name are exact.
        {Item("DriverType", "integer", "2"), "DriverType", "4"},
        {Item("drivertype", "int", "2"), "DriverType", "4"},
        {InGroup("Log", Item("DriverType", "int", "2")), "DriverType", "4"},
        {"<Item type='int' name='DriverType'>2</Item>", "DriverType", "2"},
        // The later item wins.
        {Item("DriverType", "int", "1") + Item("DriverType", "int", "2"), "DriverType", "2"},
        {Item("DriverType", "int", "1") + Item("DriverType", "int", "9"), "DriverType", "4"},
        // Colours 0 to 255, else 255; watermark 0 to 100, else 0.
        {InGroup("FPS", Item("FPSColorGreen", "int", "300")), "FPSColorGreen", "255"},
        {InGroup("FPS", Item("FPSColorGreen", "int", "-5")), "FPSColorGreen", "255"},
        {InGroup("FPS", Item("FPSColorRed", "int", "0")), "FPSColorRed", "0"},
        {InGroup("FPS", Item("FPSColorBlue", "int", "128")), "FPSColorBlue", "128"},
        {InGroup("WaterMark", Item("WaterMarkAdjustmentX", "int", "101")), "WaterMarkAdjustmentX",
         "0"},
        {InGroup("WaterMark", Item("WaterMarkAdjustmentX", "int", "100")), "WaterMarkAdjustmentX",
         "100"},
        {InGroup("WaterMark", Item("WaterMarkAdjustmentY", "int", "-1")), "WaterMarkAdjustmentY",
         "0"},
        {InGroup("WaterMark", Item("WaterMarkAdjustmentY", "int", "37")), "WaterMarkAdjustmentY",
         "37"},
        // Only "true" is true.
        {Item("ReadOnlyMode", "bool", "True"), "ReadOnlyMode", "false"},
        {Item("ReadOnlyMode", "bool", "1"), "ReadOnlyMode", "false"},
        {Item("ReadOnlyMode", "bool", "true"), "ReadOnlyMode", "true"},
        {InGroup("FPS", Item("FPSDisplay", "bool", "true")), "FPSDisplay", "true"},
        {InGroup("BOM", Item("FileNameToAsciiMakeBOM", "bool", "false")), "FileNameToAsciiMakeBOM",
         "false"},
        {InGroup("BOM", Item("FileNameToAsciiMakeBOM", "bool", "yes")), "FileNameToAsciiMakeBOM",
         "false"},
        {InGroup("Lighting", Item("CharacterLighting", "bool", "false")), "CharacterLighting",
         "false"},
        {InGroup("Lighting", Item("SetLighting", "bool", "no")), "SetLighting", "false"},
        {InGroup("Lighting", Item("PropLighting", "bool", "false")), "PropLighting", "false"},
        {InGroup("Lighting", Item("LightIsAdjusted", "bool", "false")), "LightIsAdjusted", "false"},
        {InGroup("Lighting", Item("LightIsAdjusted", "bool", "true")), "LightIsAdjusted", "true"},
        // Language words are exact; other texts change nothing.
        {Item("Language", "char", "English"), "Language", "1"},
        {Item("Language", "char", "english"), "Language", "0"},
        {Item("Language", "char", "English") + Item("Language", "char", "Klingon"), "Language",
         "1"},
        {Item("Language", "char", "English") + Item("Language", "char", "Japanese"), "Language",
         "0"},
        // LogLevel has no range check, and belongs in the "Log" group only.
        {InGroup(log, Item("LogLevel", "int", "9")), "LogLevel", "9"},
        {Item("LogLevel", "int", "3"), "LogLevel", "0"},
        {InGroup("FPS", Item("LogLevel", "int", "3")), "LogLevel", "0"},
        {InGroup("Outer", InGroup(log, Item("LogLevel", "int", "3"))), "LogLevel", "0"},
        // Folders get a trailing "/" unless they end in a separator; USER_TEMP is the user's
        // own folder in the system's temporary folder, which the log must check before use.
        {InGroup(log, Item("LogOutputPath", "path", "USER_TEMP")), "LogOutputPath",
         TmpDir() + "vynplayer-" + std::to_string(geteuid()) + "/"},
        {InGroup(log, Item("LogOutputPath", "path", "USER_TEMP")), "LogFolderPrivate", "yes"},
        {InGroup(log, Item("LogOutputPath", "path", "/tmp")), "LogFolderPrivate", "no"},
        {"", "LogFolderPrivate", "no"},
        // The bound of one play's log, in MiB: 1 to 4096, else the 16 it has without the item.
        {"", "LogSizeLimit", "16"},
        {InGroup(log, Item("LogSizeLimit", "int", "1")), "LogSizeLimit", "1"},
        {InGroup(log, Item("LogSizeLimit", "int", "4096")), "LogSizeLimit", "4096"},
        {InGroup(log, Item("LogSizeLimit", "int", "0")), "LogSizeLimit", "16"},
        {InGroup(log, Item("LogSizeLimit", "int", "4097")), "LogSizeLimit", "16"},
        {InGroup(log, Item("LogSizeLimit", "int", "-5")), "LogSizeLimit", "16"},
        {Item("LogSizeLimit", "int", "2"), "LogSizeLimit", "16"},
        {InGroup(log, Item("LogOutputPath", "path", "/var/log/qorv")), "LogOutputPath",
         "/var/log/qorv/"},
        {InGroup(log, Item("LogOutputPath", "path", "logs/")), "LogOutputPath", "logs/"},
        {InGroup(log, Item("LogOutputPath", "path", "C:\\logs\\")), "LogOutputPath", "C:\\logs\\"},
        {InGroup(log, Item("LogOutputPath", "path", "/\xE8\xA1\xA8")), "LogOutputPath",
         "/\xE8\xA1\xA8/"},
        {InGroup(log, Item("LogOutputPath", "path", "")), "LogOutputPath", ""},
        {Item("DefaultDataPath", "path", "/srv/data"), "DefaultDataPath", "/srv/data/"},
        {Item("DefaultDataPath", "path", "/srv/data/"), "DefaultDataPath", "/srv/data/"},
    };
    for (const Case &k : cases) {
        // A fresh folder and store for each row, so that no setting of one case can reach the
        // next.
        StoreFolder folder;
        folder.WriteConfig(k.body);
        ConfigData &c = folder.Build();
        // The body is printed on failure, since the setting's name alone does not tell which of
        // its many rows failed.
        EXPECT_EQ(Setting(c, k.setting), k.expected) << k.body;
    }
}

// What counts is the name of the element directly around the item, not its depth: under Other the
// item is ignored and the default 4 stays, while under a VynCoreConfig inside Outer it is taken.
TEST(ConfigFiles, RootMustBeTheParent) {
    StoreFolder folder;
    folder.Write("VynConfig.xml", "<Other>" + Item("DriverType", "int", "2") + "</Other>");
    EXPECT_EQ(folder.Build().GetDriverType(), 4);
    // The root need not be the document element's only name: any VynCoreConfig parent counts.
    folder.Write("VynConfig.xml", "<Outer><VynCoreConfig>" + Item("DriverType", "int", "2") +
                                      "</VynCoreConfig></Outer>");
    // Build makes a new store, so the file that has just been overwritten is read again.
    EXPECT_EQ(folder.Build().GetDriverType(), 2);
}

// Runs a mixed list through the store to show which entries are kept and how their numbers and
// files are worked out. Entries are kept in document order, at any depth, and duplicates stay
// separate.
TEST(ConfigFiles, FontEntries) {
    StoreFolder folder;
    // Page and ID are read as floats and cut towards zero: Page 2.9 becomes 2 and ID -3.7 becomes
    // -3. File names are matched without regard to case, so IPAG.TTF finds ipag.ttf.
    folder.Write("Fonts.xml",
                 "<FontList><Group>"
                 // Kept: the file itself, then the Japanese default standing for IPA Gothic.
                 "<FontInfo Useful='YES' Name='Gothic' File='ipag.ttf' Page='2.9' ID='-3.7'/>"
                 "<FontInfo Useful='YES' Name='MS Gothic' File='msgothic.ttc' Page='4' ID='1'/>"
                 // Kept: an unknown file whose name is an installed family.
                 "<FontInfo Useful='YES' Name='DejaVu Sans' File='arial.ttf' Page='0' ID='2'/>"
                 // Dropped: unknown file and name, YES in lower case, Useful missing, ID or Page
                 // missing or empty, no File.
                 "<FontInfo Useful='YES' Name='Nothing' File='nothing.ttf' Page='0' ID='3'/>"
                 "<FontInfo Useful='yes' Name='Gothic' File='ipag.ttf' Page='0' ID='4'/>"
                 "<FontInfo Name='Gothic' File='ipag.ttf' Page='0' ID='5'/>"
                 "<FontInfo Useful='YES' Name='Gothic' File='ipag.ttf' Page='0'/>"
                 "<FontInfo Useful='YES' Name='Gothic' File='ipag.ttf' Page='0' ID=''/>"
                 "<FontInfo Useful='YES' Name='Gothic' File='ipag.ttf' ID='6'/>"
                 "<FontInfo Useful='YES' Name='IPAGothic' Page='0' ID='7'/>"
                 "</Group>"
                 // Kept at any depth, duplicates included; no Name gives an empty name.
                 "<FontInfo Useful='YES' Name='Gothic' File='IPAG.TTF' Page='1' ID='8'/>"
                 "<FontInfo Useful='YES' File='ipam.ttf' Page='0' ID='9'/>"
                 "</FontList>");
    const std::vector<qorv::FontDetailData> fonts = folder.Build().GetFontDetailData();
    // One path for three of the entries: two name the file itself, in different case, and MS
    // Gothic gets it as a substitute.
    const std::string gothic = qorvtest::TestFonts().Font("ipag.ttf");
    struct Expected {
        int id;
        const wchar_t *name;
        std::string file;
        int page;
    };
    const Expected expected[] = {
        {-3, L"Gothic", gothic, 2},
        {1, L"MS Gothic", gothic, 0}, // a substitute's own face, not Page
        {2, L"DejaVu Sans", qorvtest::TestFonts().Font("DejaVuSans.ttf"), 0},
        {8, L"Gothic", gothic, 1},
        {9, L"", qorvtest::TestFonts().Font("ipam.ttf"), 0},
    };
    // Must stop the test on a mismatch, because the loop indexes expected by the position in fonts
    // and would read past its end.
    ASSERT_EQ(fonts.size(), sizeof expected / sizeof expected[0]);
    for (std::size_t i = 0; i < fonts.size(); ++i) {
        EXPECT_TRUE(fonts[i].valid) << i;
        EXPECT_EQ(fonts[i].ID, expected[i].id) << i;
        EXPECT_EQ(fonts[i].name, expected[i].name) << i;
        EXPECT_EQ(fonts[i].file, expected[i].file) << i;
        EXPECT_EQ(fonts[i].page, expected[i].page) << i;
    }
}

// The log lines of the configuration reader while `build` runs, without their prefixes.
template <class Build>
std::vector<std::string> ConfigLogLines(Build build, const char *from = "XmlParser: ") {
    // `build` has to make the store itself, because the lines are written while the files are
    // being read. Messages of the XML reader begin with "XmlParser: " and those about the limits
    // with "ConfigData: ", so `from` picks which kind is returned.
    qorvtest::TempDir logs;
    // Level 5 lets the messages through, and English is set because the tests compare against
    // English sentences. Clear follows SetDir so that it acts on the folder of this call.
    qorv::Log::SetLevel(5);
    qorv::Log::SetMode(qorv::E_LANGUAGE_ENGLISH);
    qorv::Log::SetDir(logs.path());
    qorv::Log::Clear();
    build();
    // Logging goes off before the file is read and before logs is destroyed, so nothing more is
    // written there.
    qorv::Log::SetLevel(0);
    qorv::Log::SetDir("");
    std::vector<std::string> lines;
    for (const std::string &line :
         qorvtest::Lines(qorvtest::TempDir::read(logs.path() + "/VynPlayer.log"))) {
        // Cuts off what stands before `from`, such as the level mark, so that tests can compare
        // lines exactly. Lines without it are left out.
        const std::size_t at = line.find(from);
        if (at != std::string::npos)
            lines.push_back(line.substr(at));
    }
    return lines;
}

// Puts the same text into adjustLpf and pitch, because a refusal has a different outcome for an
// item with a default and for one without.
TEST(ConfigFiles, VoiceNumbersNoFloatHoldsAreRefusedWithTheirItems) {
    // `logged` is the value as the message quotes it, with the blanks around it removed: " NAN(7)
    // " is told as "NAN(7)". `read` is the float the item should hold afterwards.
    struct Case {
        const char *value;
        const char *logged; // null: taken
        // The largest float is about 3.4028e38, so 3.4e38 is taken and 1e39 is not. 1e-50 is too
        // small for a float, yet is taken as 0 without a message, and so is the word "fast".
        float read;
    } cases[] = {
        {"1e39", "1e39", 0.0f},       {"-3.5e38", "-3.5e38", 0.0f},
        {"inf", "inf", 0.0f},         {"-INFINITY", "-INFINITY", 0.0f},
        {"nan", "nan", 0.0f},         {" NAN(7) ", "NAN(7)", 0.0f},
        {"3.4e38", nullptr, 3.4e38f}, {"-2.5", nullptr, -2.5f},
        {"1e-50", nullptr, 0.0f},     {"fast", nullptr, 0.0f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        StoreFolder folder;
        folder.WriteConfig(
            InGroup("Voice", InGroup("man_ja", Item("engineName", "char", "OpenJTalk") +
                                                   Item("voiceName", "char", "mei") +
                                                   Item("adjustLevel", "float", "1.5") +
                                                   Item("adjustLpf", "float", c.value) +
                                                   Item("pitch", "float", c.value))));
        // Set inside the callback but used after it; the store lives on as the singleton until it
        // is deleted.
        ConfigData *config = nullptr;
        const std::vector<std::string> lines = ConfigLogLines([&] { config = &folder.Build(); });
        const qorv::VoiceTypeInfo *man = config->GetVoiceTypeInfo(L"man_ja");
        const bool refused = c.logged != nullptr;
        std::vector<std::string> expected;
        // Two messages per refused value, in the order the items stand in the file.
        if (refused) {
            for (const char *item : {"adjustLpf", "pitch"})
                // The items stand on line 2, after the XML declaration.
                expected.push_back("XmlParser: Configuration file [" + folder.path() +
                                   "/VynConfig.xml], line 2: item " + item +
                                   " is not used, since no float holds its value " + c.logged +
                                   ".");
        }
        // The whole list is compared, so a message about a value that was taken fails the test
        // too.
        EXPECT_EQ(lines, expected);
        // A refused adjustLpf stands for its default (0.75) and the type stays usable; a
        // refused pitch stays unset; the other items stay taken.
        EXPECT_TRUE(man->valid);
        // True even after a refusal, because the default then counts as given. That keeps the type
        // valid, while pitch has no such default and shows as not set.
        EXPECT_TRUE(man->hasAdjustLpf);
        EXPECT_EQ(man->hasPitch, !refused);
        EXPECT_TRUE(man->hasAdjustLevel);
        // Exact comparison works here, since 1.5, like 0.75 below, has an exact binary form.
        EXPECT_EQ(man->adjustLevel, 1.5f);
        EXPECT_EQ(man->adjustLpf, refused ? 0.75f : c.read);
        EXPECT_EQ(man->pitch, c.read);
    }
}

TEST(ConfigFiles, FontEntriesWithANumberNoFloatHoldsAreRefused) {
    StoreFolder folder;
    // The third entry has two bad numbers but leads to one message, about Page: the entry is given
    // up at the first number refused. The two kept entries lie outside an int but inside a float,
    // so they are not refused.
    folder.Write("Fonts.xml",
                 "<FontList>"
                 "<FontInfo Useful='YES' Name='Gothic' File='ipag.ttf' Page='1e39' ID='1'/>"
                 "<FontInfo Useful='YES' Name='Gothic' File='ipag.ttf' Page='0' ID='-inf'/>"
                 "<FontInfo Useful='YES' Name='Gothic' File='ipag.ttf' Page='nan' ID='nan'/>"
                 // Kept: past an int but within a float, held to the int's range.
                 "<FontInfo Useful='YES' Name='Gothic' File='ipag.ttf' Page='0' ID='-1e20'/>"
                 "<FontInfo Useful='YES' Name='Gothic' File='ipag.ttf' Page='3' ID='1e20'/>"
                 "</FontList>");
    std::vector<qorv::FontDetailData> fonts;
    const std::vector<std::string> lines =
        ConfigLogLines([&] { fonts = folder.Build().GetFontDetailData(); });
    // The whole list stands on line 1.
    const std::string head =
        "XmlParser: Configuration file [" + folder.path() + "/Fonts.xml], line 1: item ";
    // Comparing the whole list shows that the two clamped entries are kept without a message.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         head + "Page is not used, since no float holds its value 1e39.",
                         head + "ID is not used, since no float holds its value -inf.",
                         head + "Page is not used, since no float holds its value nan.",
                     }));
    ASSERT_EQ(fonts.size(), 2u);
    // -1e20 is held to the smallest int. It is written as a subtraction because 2147483648 does
    // not fit an int, so the plain negative literal would have a wider type.
    EXPECT_EQ(fonts[0].ID, -2147483647 - 1);
    EXPECT_EQ(fonts[0].page, 0);
    EXPECT_EQ(fonts[1].ID, 2147483647);
    EXPECT_EQ(fonts[1].page, 3);
}

TEST(ConfigFiles, FontListPastItsEntryLimitIsToldOnceAndReadNoFurther) {
    // Exactly at the limit, one past it, and far past it. 25000 entries still give one message,
    // not one for each of the 15000 left over.
    const struct {
        int entries;
        std::size_t kept;
        bool told;
    } cases[] = {{10000, 10000, false}, {10001, 10000, true}, {25000, 10000, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.entries);
        StoreFolder folder;
        std::string list = "<FontList>";
        // The ID is the position in the list, which lets the test see below which entries were
        // kept.
        for (int i = 0; i < c.entries; ++i)
            list += "<FontInfo Useful='YES' Name='Gothic' File='ipag.ttf' Page='0' ID='" +
                    std::to_string(i) + "'/>";
        folder.Write("Fonts.xml", list + "</FontList>");
        std::vector<qorv::FontDetailData> fonts;
        const std::vector<std::string> lines =
            ConfigLogLines([&] { fonts = folder.Build().GetFontDetailData(); }, "ConfigData: ");
        std::vector<std::string> expected;
        if (c.told)
            expected.push_back("ConfigData: " + folder.path() +
                               "/Fonts.xml holds more than 10000 font entries; the entries after "
                               "the first 10000 are not read.");
        EXPECT_EQ(lines, expected);
        // front() and back() need a list that is not empty, so the size is asserted first. IDs 0
        // and 9999 then show that the first 10000 entries were kept and not the last ones.
        ASSERT_EQ(fonts.size(), c.kept);
        EXPECT_EQ(fonts.front().ID, 0);
        EXPECT_EQ(fonts.back().ID, 9999);
    }
}

TEST(ConfigFiles, VoiceGroupsPastTheirLimitAreToldOnceAndTheFileReadNoFurther) {
    // The groups share the name man_ja, so the last one read decides the voice. With 10001 groups
    // the last is v10000, and seeing v9999 shows that it was not read.
    const struct {
        int groups;
        const wchar_t *voice; // man_ja's voice: the last group read
        int logLevel;         // from the group after the voices; 0 unread
        bool told;
    } cases[] = {{10000, L"v9999", 5, false}, {10001, L"v9999", 0, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.groups);
        StoreFolder folder;
        std::string voices;
        for (int i = 0; i < c.groups; ++i)
            voices += InGroup("man_ja", Item("engineName", "char", "sapi5") +
                                            Item("voiceName", "char", "v" + std::to_string(i)) +
                                            Item("adjustLevel", "float", "1") +
                                            Item("adjustLpf", "float", "0.5"));
        // The Log group has to follow the voices: its level stays 0 when reading ends at the
        // limit, and becomes 5 when the file is read to its end.
        folder.WriteConfig(InGroup("Voice", voices) + InGroup("Log", Item("LogLevel", "int", "5")));
        std::wstring voice;
        int logLevel = 0;
        const std::vector<std::string> lines = ConfigLogLines(
            [&] {
                ConfigData &store = folder.Build();
                // Copied out while the store is at hand, so that the checks below do not depend on
                // its lifetime.
                voice = store.GetVoiceTypeInfo(L"man_ja")->voiceName;
                logLevel = store.GetLogLevel();
            },
            "ConfigData: ");
        std::vector<std::string> expected;
        if (c.told)
            expected.push_back("ConfigData: " + folder.path() +
                               "/VynConfig.xml holds more than 10000 voice groups; the file is "
                               "not read past the first 10000.");
        EXPECT_EQ(lines, expected);
        EXPECT_EQ(voice, c.voice);
        EXPECT_EQ(logLevel, c.logLevel);
    }
}

// Starts config_dump in an empty folder and checks the printed lines. These are the defaults that
// DefaultsWithoutConfigurationFiles checks through the getters, here as a user of the program sees
// them.
TEST(ConfigFiles, DumpWithoutFilesShowsEveryDefault) {
    qorvtest::TempDir dir;
    const qorvtest::ProcessResult run = RunConfigDump(dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<std::string> lines = qorvtest::Lines(run.out);
    // The part of the folder up to and including its last slash: "/tmp/abc" gives "/tmp/".
    const std::string parent = dir.path().substr(0, dir.path().rfind('/') + 1);
    const std::string data = dir.path() + "/Datafiles/";
    const std::string expected[] = {
        "DriverType: 4",
        "LogLevel: 0",
        "Language: 0",
        "ReadOnlyMode: false",
        "FileNameToAsciiMakeBOM: true",
        "FPSDisplay: false",
        "FPSColor: 255 255 255",
        "WaterMarkAdjustment: 0 0",
        "CharacterLighting: true",
        "SetLighting: true",
        "PropLighting: true",
        "LightIsAdjusted: true",
        "ExtractCount: 0",
        "ConfigurationFileStatus: 1",
        "ExecutionPathW: " + dir.path() + "/",
        "ExecutionPathA: " + dir.path() + "/",
        "ProductPathW: " + parent,
        "ProductPathA: " + parent,
        "OperatingSystemPathW: ",
        "FontsFolderPathW: ",
        "DefaultDataFolderPathW: " + data,
        "DefaultDataFolderPathA: " + data,
        "LogOutputPathW: ",
        "LogOutputPathA: ",
    };
    // Lines are looked up one by one, so their order and other lines of the dump do not matter. A
    // setting without a value still prints its name, colon and blank, which the expectation has to
    // include.
    for (const std::string &line : expected) {
        EXPECT_TRUE(HasLine(lines, line)) << "missing: " << line << "\n" << run.out;
    }
    // Without Fonts.xml the font list is empty, so the dump has no font line.
    EXPECT_EQ(LineStartingWith(lines, "Font "), "");
    int voiceTypes = 0;
    for (const std::string &line : lines) {
        // The prefix is ten characters long with its blank, which is the 10 passed to compare.
        if (line.compare(0, 10, "VoiceType ") == 0) {
            ++voiceTypes;
            EXPECT_NE(line.find("valid=false"), std::string::npos) << line;
        }
    }
    // The number of voice types the dump lists, valid or not. Adding or removing a type means
    // changing it.
    EXPECT_EQ(voiceTypes, 92);
}

// Repeats some DriverType rows of ValueRulesAndPositions through the program, so that a fault in
// how the dump reads or prints the value shows as well.
TEST(ConfigFiles, DumpDriverTypes) {
    const std::pair<const char *, const char *> cases[] = {
        {"0", "0"}, {"00", "4"}, {"3x", "3"}, {"abc", "4"}, {"7", "4"}, {"5", "5"},
    };
    for (const auto &k : cases) {
        qorvtest::TempDir dir;
        dir.write("VynConfig.xml", std::string("<VynCoreConfig><Item name=\"DriverType\" "
                                               "type=\"int\">") +
                                       k.first + "</Item></VynCoreConfig>");
        const qorvtest::ProcessResult run = RunConfigDump(dir.path());
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_TRUE(HasLine(qorvtest::Lines(run.out), std::string("DriverType: ") + k.second))
            << k.first << "\n"
            << run.out;
    }
}

// The expected values differ from the defaults in many places, for example driver type 2 against 4
// and ReadOnlyMode true against false, so a dump that read nothing would fail here.
TEST(ConfigFiles, DumpOfTheSettingsFixture) {
    qorvtest::TempDir dir;
    CopyFixture("settings", dir.path());
    const qorvtest::ProcessResult run = RunConfigDump(dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<std::string> lines = qorvtest::Lines(run.out);
    // The log folder has a blank in its name and the data folder is Japanese. Both must come out
    // unchanged, apart from ending in a slash. Status 4 follows from the known Language.
    const std::string expected[] = {
        "DriverType: 2",
        "LogLevel: 5",
        "Language: 1",
        "ReadOnlyMode: true",
        "FileNameToAsciiMakeBOM: false",
        "FPSDisplay: true",
        "FPSColor: 10 255 30",
        "WaterMarkAdjustment: 0 100",
        "CharacterLighting: false",
        "SetLighting: false",
        "PropLighting: true",
        "LightIsAdjusted: false",
        "ConfigurationFileStatus: 4",
        "LogOutputPathW: /var/tmp/qorv logs/",
        "DefaultDataFolderPathW: /srv/\xE8\xA1\xA8/",
        "DefaultDataFolderPathA: /srv/\xE8\xA1\xA8/",
    };
    for (const std::string &line : expected) {
        EXPECT_TRUE(HasLine(lines, line)) << "missing: " << line << "\n" << run.out;
    }
}

TEST(ConfigFiles, DumpOfAConfiguredVoiceType) {
    qorvtest::TempDir dir;
    CopyFixture("voice-man-ja", dir.path());
    const qorvtest::ProcessResult run = RunConfigDump(dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<std::string> lines = qorvtest::Lines(run.out);
    // `given` has one digit for each of the ten values before it, in the same order. In 1111101000
    // the first five and the seventh are set, so speed and pitch were in the file, while the 0 of
    // alpha just means that it was not.
    const std::string values = ": valid=true engineName=\"OpenJTalk\" voiceName=\"mei\" "
                               "adjustLevel=1.5 adjustLpf=0.25 speed=1 alpha=0 pitch=-2 "
                               "intonation=0 volume=0 stretch=0 given=1111101000";
    EXPECT_TRUE(HasLine(lines, "VoiceType 0 man_ja" + values)) << run.out;
    // The settings of man_ja are passed on to its twin man_j, so both lines carry the same values.
    // man_en has none of them and stays empty.
    EXPECT_TRUE(HasLine(lines, "VoiceType 1 man_j" + values)) << run.out;
    EXPECT_TRUE(HasLine(lines, "VoiceType 18 man_en: valid=false engineName=\"\" voiceName=\"\" "
                               "adjustLevel=0 adjustLpf=0 speed=0 alpha=0 pitch=0 intonation=0 "
                               "volume=0 stretch=0 given=0000000000"))
        << run.out;
}

// The Japanese engine's voice controls: read in any place of the group, passed to the twin,
// no part of validity, and a type without them has none.
TEST(ConfigFiles, DumpOfTheJapaneseVoiceControls) {
    qorvtest::TempDir dir;
    // halfTone stands first in man_ja to show that the order of items is free. boy_ja has no
    // engine or voice, so it stays invalid, and its allPass is of type int where float is needed,
    // so it is not taken.
    dir.write("VynConfig.xml", "<VynCoreConfig><Group name=\"Voice\">"
                               "<Group name=\"man_ja\">"
                               "<Item name=\"halfTone\" type=\"float\">-12</Item>"
                               "<Item name=\"engineName\" type=\"char\">openjtalk</Item>"
                               "<Item name=\"voiceName\" type=\"char\">OpenJTalk1</Item>"
                               "<Item name=\"adjustLevel\" type=\"float\">1.0</Item>"
                               "<Item name=\"adjustLpf\" type=\"float\">0.5</Item>"
                               "<Item name=\"allPass\" type=\"float\">0.58</Item>"
                               "</Group>"
                               "<Group name=\"boy_ja\">"
                               "<Item name=\"halfTone\" type=\"float\">-7.5</Item>"
                               "<Item name=\"allPass\" type=\"int\">1</Item>"
                               "</Group>"
                               "<Group name=\"woman_ja\">"
                               "<Item name=\"engineName\" type=\"char\">openjtalk</Item>"
                               "<Item name=\"voiceName\" type=\"char\">OpenJTalk1</Item>"
                               "<Item name=\"adjustLevel\" type=\"float\">1.0</Item>"
                               "<Item name=\"adjustLpf\" type=\"float\">0.5</Item>"
                               "</Group>"
                               "</Group></VynCoreConfig>");
    const qorvtest::ProcessResult run = RunConfigDump(dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<std::string> lines = qorvtest::Lines(run.out);
    // halfTone and allPass are printed after `given` and have no digit in it. They appear just
    // where they were set, so the woman_ja line below has to end with its digits.
    const std::string man = ": valid=true engineName=\"openjtalk\" voiceName=\"OpenJTalk1\" "
                            "adjustLevel=1 adjustLpf=0.5 speed=0 alpha=0 pitch=0 intonation=0 "
                            "volume=0 stretch=0 given=1111000000 halfTone=-12 allPass=0.58";
    const std::string expected[] = {
        "VoiceType 0 man_ja" + man,
        "VoiceType 1 man_j" + man,
        // Given but not valid: the items are kept, the wrong type word is not.
        "VoiceType 12 boy_ja: valid=false engineName=\"\" voiceName=\"\" adjustLevel=0 "
        "adjustLpf=0 speed=0 alpha=0 pitch=0 intonation=0 volume=0 stretch=0 "
        "given=0000000000 halfTone=-7.5",
        "VoiceType 6 woman_ja: valid=true engineName=\"openjtalk\" voiceName=\"OpenJTalk1\" "
        "adjustLevel=1 adjustLpf=0.5 speed=0 alpha=0 pitch=0 intonation=0 volume=0 stretch=0 "
        "given=1111000000",
    };
    for (const std::string &line : expected) {
        EXPECT_TRUE(HasLine(lines, line)) << "missing: " << line << "\n" << run.out;
    }
}

// A file that is not well-formed is told with the file, the line the library stopped at and the
// cause in words (in Japanese, the language of a store without a readable VynConfig.xml).
TEST(ConfigFiles, DumpOfMalformedFilesFails) {
    // Pairs a fixture folder with the end of the message, from the file name on. The start depends
    // on the temporary folder and is put together in the loop.
    const std::pair<const char *, const char *> cases[] = {
        {"malformed-config",
         "/VynConfig.xml]の 4 行目が XML として読めません: 閉じていない要素のままファイルが終わって"
         "います（input ended before all started tags were ended; last tag started is "
         "'VynCoreConfig'）。"},
        {"malformed-fonts",
         "/Fonts.xml]の 4 行目が XML として読めません: 終了タグが開いている要素と合っていません"
         "（expected end of tag 'FontInfo'）。"},
    };
    for (const auto &k : cases) {
        qorvtest::TempDir dir;
        CopyFixture(k.first, dir.path());
        const qorvtest::ProcessResult run = RunConfigDump(dir.path());
        EXPECT_NE(run.exitCode, 0) << k.first;
        std::wstring wide;
        // The program writes its error in Shift-JIS, so the bytes are turned into UTF-8 by way of
        // wide text before the search.
        qorv::platform::CodePage::ToWide(qorv::platform::CodePage::kShiftJis, run.err.data(),
                                         run.err.size(), wide);
        std::string told;
        qorv::platform::CodePage::FromWide(qorv::platform::CodePage::kUtf8, wide.data(),
                                           wide.size(), told);
        // The program puts its own name before the store's message, and the full path has to show
        // which file is meant.
        EXPECT_NE(told.find("config_dump: XmlParser: 設定ファイル[" + dir.path() + k.second),
                  std::string::npos)
            << k.first << "\n"
            << told;
        // The store fails before anything is printed, so a caller never gets part of a dump along
        // with an error.
        EXPECT_EQ(run.out, "") << k.first;
    }
}

// A configuration file the XML reader refuses is told, with the file, its line and why, as the
// store's failure: never taken silently as the defaults.
TEST(ConfigFiles, RefusedFilesAreToldNotDefaulted) {
    // Both files get the same documents, with VynCoreConfig as the name handed to XmlBoundsCases.
    // The expected reason is the same for both, so a refusal does not hang on which file is being
    // read.
    for (const char *file : {"VynConfig.xml", "Fonts.xml"}) {
        for (const qorvtest::XmlBoundsCase &c :
             qorvtest::XmlBoundsCases("VynCoreConfig", {64, 64u << 10})) {
            qorvtest::TempDir dir;
            const std::string path = dir.write(file, c.document);
            const qorvtest::ProcessResult run = RunConfigDump(dir.path());
            EXPECT_EQ(run.exitCode, 1) << file << ": " << c.name;
            // Joined from the path, the line and the reason of the case, as in "<path>:3: the
            // document ...". This is a different form from the messages about text that is not
            // well-formed.
            const std::string line =
                path + ":" + std::to_string(c.line) + ": the document " + c.why;
            EXPECT_NE(run.err.find(line), std::string::npos) << c.name << "\n" << run.err;
            EXPECT_EQ(run.out, "") << c.name;
        }
    }
}

TEST(ConfigFiles, DumpOfTheFontsFixture) {
    qorvtest::TempDir dir;
    CopyFixture("fonts", dir.path());
    const qorvtest::ProcessResult run = RunConfigDump(dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // fc-match has to see the same font configuration as config_dump, or the two could settle on
    // different files.
    qorvtest::ProcessOptions options;
    options.setEnv["FONTCONFIG_FILE"] = qorvtest::TestFonts().ConfigFile();
    // Asks fontconfig itself which file stands for the family, so the test needs no fixed path.
    // The format prints the path without a line end, so it can go straight into the expected
    // lines.
    const qorvtest::ProcessResult match =
        qorvtest::RunProcess("fc-match", {"-f", "%{file}", "IPAGothic"}, options);
    ASSERT_EQ(match.exitCode, 0) << match.err;
    ASSERT_FALSE(match.out.empty());
    const std::vector<std::string> lines = qorvtest::Lines(run.out);
    // The MS Gothic entry is expected with the IPAGothic file, as its substitute.
    const std::string expected[] = {
        "Font 0: valid=true ID=0 name=\"IPAGothic\" file=\"" + match.out + "\" page=0",
        "Font 1: valid=true ID=1 name=\"MS Gothic\" file=\"" + match.out + "\" page=0",
    };
    for (const std::string &line : expected) {
        EXPECT_TRUE(HasLine(lines, line)) << "missing: " << line << "\n" << run.out;
    }
    // The unknown file with an unknown name, "yes" and the missing ID are gone.
    EXPECT_EQ(LineStartingWith(lines, "Font 2"), "") << run.out;
}

// Checks the two files that lie beside the built programs, first as XML and then by what the
// program makes of them.
TEST(ConfigFiles, DefaultFilesBesideTheProgram) {
    const std::string config = qorvtest::BinDir() + "/VynConfig.xml";
    const std::string fonts = qorvtest::BinDir() + "/Fonts.xml";
    // A missing xmllint skips just this check; the rest of the test still runs.
    if (qorvtest::HaveProgram("xmllint")) {
        const qorvtest::ProcessResult lint =
            qorvtest::RunProcess("xmllint", {"--noout", config, fonts});
        EXPECT_EQ(lint.exitCode, 0) << lint.err;
    }
    // The default configuration holds the built-in values, but for the log, which it turns on
    // at warnings in the user's own folder of the system's temporary folder; the font list the IPA
    // fonts (the test's font configuration has IPA Gothic and IPA Mincho, not the proportional
    // ones).
    qorvtest::TempDir dir;
    // Copied into a fresh folder, so that the execution folder, and with it the expected data
    // folder, is known.
    std::filesystem::copy_file(config, dir.file("VynConfig.xml"));
    std::filesystem::copy_file(fonts, dir.file("Fonts.xml"));
    const qorvtest::ProcessResult run = RunConfigDump(dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<std::string> lines = qorvtest::Lines(run.out);
    qorvtest::TempDir empty;
    // The comparison is with a second run that has no files, not with fixed values, so a changed
    // default is noticed if the default file still holds the old one.
    const std::vector<std::string> defaults = qorvtest::Lines(RunConfigDump(empty.path()).out);
    for (const char *setting :
         {"DriverType: ", "Language: ", "ReadOnlyMode: ", "FileNameToAsciiMakeBOM: ",
          "FPSDisplay: ", "FPSColor: ", "WaterMarkAdjustment: ", "CharacterLighting: ",
          "SetLighting: ", "PropLighting: ", "LightIsAdjusted: "}) {
        EXPECT_EQ(LineStartingWith(lines, setting), LineStartingWith(defaults, setting));
    }
    // The log settings are left out of the comparison above because they are meant to differ: the
    // level is 0 without a file and 3 with this one.
    EXPECT_TRUE(HasLine(lines, "LogLevel: 3")) << run.out;
    // USER_TEMP: the user's own folder in the shared temporary folder.
    EXPECT_TRUE(HasLine(lines, "LogOutputPathW: " + TmpDir() + "vynplayer-" +
                                   std::to_string(geteuid()) + "/"))
        << run.out;
    // No DefaultDataPath: the data folder is the one beside the configuration.
    EXPECT_TRUE(HasLine(lines, "DefaultDataFolderPathW: " + dir.path() + "/Datafiles/")) << run.out;
    EXPECT_TRUE(HasLine(lines, "ConfigurationFileStatus: 4"));
    EXPECT_TRUE(HasLine(lines, "Font 0: valid=true ID=0 name=\"IPAGothic\" file=\"" +
                                   qorvtest::TestFonts().Font("ipag.ttf") + "\" page=0"))
        << run.out;
    // The number after "Font" counts the kept entries, while ID is the one from the file. The two
    // part ways when an entry in between is dropped because its font is not installed, so 1 goes
    // with 2 here.
    EXPECT_TRUE(HasLine(lines, "Font 1: valid=true ID=2 name=\"IPAMincho\" file=\"" +
                                   qorvtest::TestFonts().Font("ipam.ttf") + "\" page=0"))
        << run.out;
    EXPECT_EQ(LineStartingWith(lines, "Font 2"), "");
}

// Has a second XML reader judge the fixtures, so that the tests on malformed files fail for the
// reason they are meant to, and the others rest on well-formed files.
TEST(ConfigFiles, FixturesAgreeWithXmllint) {
    if (!qorvtest::HaveProgram("xmllint")) {
        GTEST_SKIP() << "xmllint is not installed";
    }
    const std::pair<const char *, bool> cases[] = {
        {"settings/VynConfig.xml", true},
        {"voice-man-ja/VynConfig.xml", true},
        {"fonts/Fonts.xml", true},
        {"malformed-config/VynConfig.xml", false},
        {"malformed-fonts/Fonts.xml", false},
    };
    for (const auto &k : cases) {
        const qorvtest::ProcessResult lint =
            qorvtest::RunProcess("xmllint", {"--noout", Fixture(k.first)});
        // Compares success with the expected verdict, so a malformed fixture that somebody repairs
        // by accident fails here too.
        EXPECT_EQ(lint.exitCode == 0, k.second) << k.first << ": " << lint.err;
    }
}

// The configuration shipped beside the program is read wherever the program is started from;
// QORV_EXECUTION_FOLDER naming a folder wins over it; naming no folder it is ignored.
TEST(ConfigFiles, ExecutionFolderIsTheProgramsNotTheCurrentOne) {
    // Three folders take part: the one holding the program, the current one and the one the
    // variable names. Each gets a configuration with its own log level, so the level printed tells
    // which was read.
    qorvtest::TempDir installed;
    qorvtest::TempDir current;
    qorvtest::TempDir named;
    const std::string program = installed.path() + "/config_dump";
    // The program has to be copied, since its own location is what decides the folder when the
    // variable does not. Running it from the build folder would read the files there.
    std::filesystem::copy_file(qorvtest::BinDir() + "/config_dump", program);
    // The XML module is installed beside the engine, which this program holds.
    std::filesystem::copy_file(qorvtest::BinDir() + "/libqorvxml.so",
                               installed.path() + "/libqorvxml.so");
    const auto config = [](int level) {
        return "<?xml version='1.0'?><VynCoreConfig>" +
               InGroup("Log", Item("LogLevel", "int", std::to_string(level))) + "</VynCoreConfig>";
    };
    // Level 4 is the program's folder, 2 the current one and 3 the named one. No case below
    // expects 2, since the current folder must not be read.
    installed.write("VynConfig.xml", config(4));
    current.write("VynConfig.xml", config(2));
    named.write("VynConfig.xml", config(3));
    const std::string variable = qorvtest::ExecutionFolder::Variable();
    const std::string missing = installed.path() + "/missing";
    // A null value and an empty one are separate cases: the first removes the variable, the second
    // sets it to nothing. Both must lead back to the program's folder, as must a folder that does
    // not exist.
    struct Case {
        const char *label;
        const char *value; // null: unset
        std::string folder;
        const char *level;
    };
    const Case cases[] = {
        {"unset", nullptr, installed.path(), "LogLevel: 4"},
        {"empty", "", installed.path(), "LogLevel: 4"},
        {"a folder", named.path().c_str(), named.path(), "LogLevel: 3"},
        {"a missing folder", missing.c_str(), installed.path(), "LogLevel: 4"},
    };
    for (const Case &c : cases) {
        // Built by hand instead of through RunConfigDump, which would set the variable and make
        // the current folder the same as the named one.
        qorvtest::ProcessOptions options;
        options.folder = current.path();
        options.setEnv["FONTCONFIG_FILE"] = qorvtest::TestFonts().ConfigFile();
        if (c.value != nullptr) {
            options.setEnv[variable] = c.value;
        } else {
            // Leaving the variable out of setEnv would not be enough, as the program could still
            // inherit it from the test's own environment.
            options.unsetEnv.push_back(variable);
        }
        const qorvtest::ProcessResult run = qorvtest::RunProcess(program, {}, options);
        ASSERT_EQ(run.exitCode, 0) << c.label << ": " << run.err;
        const std::vector<std::string> lines = qorvtest::Lines(run.out);
        EXPECT_TRUE(HasLine(lines, c.level)) << c.label << "\n" << run.out;
        // Checks the reported folder besides the level, so that the right file read from a wrongly
        // reported folder also fails.
        EXPECT_TRUE(HasLine(lines, "ExecutionPathW: " + c.folder + "/")) << c.label << "\n"
                                                                         << run.out;
    }
}

// The encodings the XML library reads are read; bytes it cannot read in the encoding it takes
// are told with the file, the line where they stand and why (a Shift-JIS file that declares
// nothing is told as one), never as a bare failure of the store.
TEST(ConfigFiles, AnEncodingTheReaderCannotReadIsToldWithFileLineAndCause) {
    // "設定" (settings) in a comment on line 3, in each case's bytes.
    const std::string body = "<VynCoreConfig>\n<!-- \xE8\xA8\xAD\xE5\xAE\x9A -->\n"
                             "<Item name=\"Language\" type=\"char\">English</Item>\n"
                             "</VynCoreConfig>\n";
    // The same two characters as 90 DD 92 E8. The byte 90 cannot begin a character in UTF-8, so a
    // reader that takes the file as UTF-8 has to stop on that line.
    const std::string sjisBody = "<VynCoreConfig>\n<!-- \x90\xDD\x92\xE8 -->\n"
                                 "<Item name=\"Language\" type=\"char\">English</Item>\n"
                                 "</VynCoreConfig>\n";
    const std::string hint = " (a Shift-JIS file begins <?xml version=\"1.0\" "
                             "encoding=\"Shift_JIS\"?>)";
    // The loop goes by whether `where` is null: a null marks a file that must be read, anything
    // else a file that must be refused, with its text taken from expected.
    struct Case {
        const char *label;
        std::string bytes;
        const char *where; // ":LINE: the document WHY", empty when the file is read
    };
    const Case cases[] = {
        {"Shift-JIS, nothing declared", "<?xml version=\"1.0\"?>\n" + sjisBody, ""}, // filled below
        {"Shift-JIS without a declaration at all", sjisBody, ""},
        {"Shift-JIS declared as UTF-8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + sjisBody,
         ""},
        {"the UTF-8 mark with Shift_JIS declared",
         "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\n" + body, ""},
        {"Shift-JIS declared so", "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\n" + sjisBody,
         nullptr},
        {"UTF-8 with its mark", "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + body,
         nullptr},
    };
    const std::string expected[] = {
        ":3: the document is in Shift-JIS but declares no encoding, so it is read as UTF-8" + hint,
        ":2: the document is in Shift-JIS but declares no encoding, so it is read as UTF-8" + hint,
        ":3: the document is in Shift-JIS but declares UTF-8" + hint,
        ":1: the document begins with the UTF-8 byte-order mark but declares the encoding "
        "Shift_JIS",
    };
    // Counts the cases and also picks the entry of expected, so the refused cases have to stay
    // first and in the same order as the four texts.
    int index = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        qorvtest::TempDir dir;
        const std::string path = dir.write("VynConfig.xml", c.bytes);
        const qorvtest::ProcessResult run = RunConfigDump(dir.path());
        if (c.where == nullptr) {
            EXPECT_EQ(run.exitCode, 0) << run.err;
            // A file that can be read must pass without a word, so a mere warning fails the test
            // as well.
            EXPECT_EQ(run.err, "");
        } else {
            EXPECT_EQ(run.exitCode, 1);
            // The ending is part of the search, which shows that the hint closes the reason and
            // that nothing else stands between them.
            EXPECT_NE(run.err.find(path + expected[index] + "; it is not read."), std::string::npos)
                << run.err;
            EXPECT_EQ(run.out, "");
        }
        ++index;
    }
}
