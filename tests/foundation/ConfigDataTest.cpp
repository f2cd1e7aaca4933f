// The configuration store: defaults, folders, the singleton's life, the two voice file paths,
// the font list copies and a configuration file that cannot be read.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ConfigTestSupport.h"
#include "XmlWalkDump.h"
#include "foundation/ConfigData.h"
#include "foundation/Log.h"
#include "foundation/QorvException.h"
#include "foundation/TextEncoding.h"
#include "platform/CodePage.h"
#include "platform/Folders.h"
#include "platform/ProgramFolder.h"

using qorv::ConfigData;
using qorvtest::StoreFolder;
using qorvtest::Utf8;

namespace qorvtest {

namespace {
::testing::Environment *const g_environment =
    ::testing::AddGlobalTestEnvironment(new TestFontEnvironment);
} // namespace

// Dereferences TestFontEnvironment::Current(), so it needs the environment that g_environment
// registers above before main runs the tests. GoogleTest owns that environment and deletes it
// itself, so nothing here may delete it.
TestFontConfig &TestFonts() {
    return *TestFontEnvironment::Current();
}

} // namespace qorvtest

namespace {

// The step from a UTF-8 expectation to wide text; Sjis(Wide(x)) then gives the Shift-JIS bytes
// that FoldersOnThisSystem compares with.
std::wstring Wide(const std::string &utf8) {
    std::wstring wide;
    qorv::ConvertMultiByteToWide(utf8, wide, qorv::CODE_KIND_UTF8);
    return wide;
}

// For plain ASCII text the Shift-JIS bytes are the same as the UTF-8 ones, so the two can be told
// apart only with other characters.
std::string Sjis(const std::wstring &wide) {
    std::string narrow;
    qorv::ConvertWideToSjis(wide, narrow);
    return narrow;
}

} // namespace

// Builds the store in a folder where no configuration was written, so each value checked here
// comes from the store itself. A change of a default has to be made here as well.
TEST(ConfigData, DefaultsWithoutConfigurationFiles) {
    StoreFolder folder;
    ConfigData &c = folder.Build();
    // 4 is the value the other tests take as the sign that no file set the driver type. They write
    // 1 or 2 for that reason, so a value read from a file cannot pass for the default.
    EXPECT_EQ(c.GetDriverType(), 4);
    EXPECT_EQ(c.GetLogLevel(), 0);
    EXPECT_EQ(c.GetLanguage(), qorv::E_LANGUAGE_JAPANESE);
    EXPECT_TRUE(c.GetCharacterLighting());
    EXPECT_TRUE(c.GetSetLighting());
    EXPECT_TRUE(c.GetPropLighting());
    EXPECT_TRUE(c.GetLightIsAdjusted());
    EXPECT_FALSE(c.GetFPSDisplay());
    EXPECT_EQ(c.GetFPSColorRed(), 255);
    EXPECT_EQ(c.GetFPSColorGreen(), 255);
    EXPECT_EQ(c.GetFPSColorBlue(), 255);
    EXPECT_EQ(c.GetWaterMarkAdjustmentX(), 0);
    EXPECT_EQ(c.GetWaterMarkAdjustmentY(), 0);
    EXPECT_TRUE(c.GetFileNameToAsciiMakeBOM());
    EXPECT_FALSE(c.GetReadOnlyMode());
    EXPECT_EQ(c.GetExtractCount(), 0);
    EXPECT_EQ(c.GetPlayCount(), 0);
    // Status 1 stands for no VynConfig.xml at all; ConfigurationFileStatus below shows how 3 and 4
    // come about.
    EXPECT_EQ(c.GetConfigurationFileStatus(), 1);
    EXPECT_TRUE(c.GetFontDetailData().empty());
    EXPECT_STREQ(c.GetLogOutputPathW(), L"");
    EXPECT_STREQ(c.GetLogOutputPathA(), "");
    // Both rendering pointers are null until a setter is called, so code that asks for them early
    // has to expect null.
    EXPECT_EQ(c.GetVideoDriver(), nullptr);
    EXPECT_EQ(c.GetGUIEnvironment(), nullptr);
}

// Checks the wide and the narrow getter of each folder against one expected UTF-8 path, so the two
// forms cannot drift apart unnoticed.
TEST(ConfigData, FoldersOnThisSystem) {
    StoreFolder folder;
    ConfigData &c = folder.Build();
    const std::string execution = folder.path() + "/";
    // The slash is looked for in path(), which has no slash at its end, and not in execution,
    // whose last slash is the added one. For "/tmp/abc" the last slash is at 4, and substr(0, 5)
    // gives "/tmp/".
    const std::string parent = execution.substr(0, folder.path().rfind('/') + 1);
    // The data files beside the engine, found as the configuration is; then the program's.
    const std::string data = execution + "Datafiles/";
    // This folder hangs on where the program lies and not on the execution folder, so the two data
    // folders differ when the store is started elsewhere.
    const std::string programData = qorv::platform::ProgramFolder::Path() + "/Datafiles/";
    const std::string temporary = qorv::platform::TemporaryFolder();
    // Has to stop the test here, since back() at the end is undefined on an empty string.
    ASSERT_FALSE(temporary.empty());
    struct Case {
        const char *name;
        const wchar_t *wide;
        const char *narrow;
        std::string expected;
    };
    // The table keeps the pointers the getters return, not copies of the text, so it is read
    // before another store is built.
    const Case cases[] = {
        {"execution", c.GetExecutionPathW(), c.GetExecutionPathA(), execution},
        {"product", c.GetProductPathW(), c.GetProductPathA(), parent},
        {"default data", c.GetDefaultDataFolderPathW(), c.GetDefaultDataFolderPathA(), data},
        {"program data", c.GetProgramDataFolderPathW(), c.GetProgramDataFolderPathA(), programData},
        {"temporary", c.GetTemporaryPathW(), c.GetTemporaryPathA(), temporary},
        {"operating system", c.GetOperatingSystemPathW(), c.GetOperatingSystemPathA(), ""},
        {"fonts", c.GetFontsFolderPathW(), c.GetFontsFolderPathA(), ""},
    };
    for (const Case &k : cases) {
        EXPECT_EQ(Utf8(k.wide), k.expected) << k.name;
        // The expectation goes through Shift-JIS, which matches the narrow getter's UTF-8 form as
        // long as the folder names are ASCII. The test with the Japanese folder below covers names
        // where the two differ.
        EXPECT_EQ(std::string(k.narrow), Sjis(Wide(k.expected))) << k.name;
    }
    // The temporary folder is the private one, whatever TMP and TEMP say.
    EXPECT_EQ(temporary.back(), '/');
}

// The root is the edge case of the folder rules: its path already ends in a slash, so none is
// added, and it has no parent, so the product folder comes out empty instead of "/".
TEST(ConfigData, StartedInTheRootFolder) {
    StoreFolder folder("/");
    ConfigData &c = folder.Build();
    EXPECT_STREQ(c.GetExecutionPathW(), L"/");
    EXPECT_STREQ(c.GetExecutionPathA(), "/");
    EXPECT_STREQ(c.GetProductPathW(), L"");
    EXPECT_STREQ(c.GetProductPathA(), "");
    // The default data folder is the execution folder's, whatever the product folder is.
    EXPECT_STREQ(c.GetDefaultDataFolderPathW(), L"/Datafiles/");
    EXPECT_EQ(Utf8(c.GetProgramDataFolderPathW()),
              qorv::platform::ProgramFolder::Path() + "/Datafiles/");
}

TEST(ConfigData, NarrowFolderNamesAreTheirOwnUtf8Names) {
    qorvtest::TempDir dir;
    const std::string japanese = dir.path() + "/\xE8\xA1\xA8\xE7\xA4\xBA"; // 表示
    // Written before the store is built, so that reading 2 below shows that the folder name also
    // works for opening the file, not just for being reported. The default would be 4.
    dir.write("\xE8\xA1\xA8\xE7\xA4\xBA/VynConfig.xml",
              "<VynCoreConfig><Item name='DriverType' type='int'>2</Item></VynCoreConfig>");
    StoreFolder folder(japanese);
    ConfigData &c = folder.Build();
    EXPECT_EQ(Utf8(c.GetExecutionPathW()), japanese + "/");
    // Never through Shift-JIS (表 would be 95 5C there), which cannot spell most names.
    EXPECT_EQ(std::string(c.GetExecutionPathA()), japanese + "/");
    EXPECT_EQ(c.GetDriverType(), 2);
}

// A variable naming no folder is logged and the engine's own folder used; never the current one.
TEST(ConfigData, ExecutionFolderVariableNamingNoFolderIsLoggedAndIgnored) {
    // The log gets a folder apart from the current one, so that writing it cannot disturb the
    // folder whose configuration must stay unread.
    qorvtest::TempDir logs;
    StoreFolder current; // the current folder, with a configuration that must not be read
    current.WriteConfig("<Item name='DriverType' type='int'>1</Item>");
    const std::string missing = current.path() + "/missing";
    // Made after current, so that its value is the one in force when Build runs. The folder it
    // names is not created anywhere in the test.
    qorvtest::ExecutionFolder variable(missing);
    // The log has to be set up before Build, because the note is written while the store is being
    // made. Clear comes last, once the folder is set, so the file read below starts with this
    // test's lines.
    qorv::Log::SetLevel(5);
    qorv::Log::SetMode(qorv::E_LANGUAGE_ENGLISH);
    qorv::Log::SetDir(logs.path());
    qorv::Log::Clear();
    ConfigData &c = current.Build();
    // Logging is switched off again before logs goes out of scope, so later tests do not write to
    // this test's folder.
    qorv::Log::SetLevel(0);
    qorv::Log::SetDir("");
    EXPECT_EQ(Utf8(c.GetExecutionPathW()), qorv::platform::ProgramFolder::EngineFolder() + "/");
    // A 1 here would mean that the file in the current folder had been read.
    EXPECT_EQ(c.GetDriverType(), 4);
    const std::string note =
        "ConfigData: QORV_EXECUTION_FOLDER names no folder (" + missing + "); it is ignored.";
    EXPECT_EQ(c.GetExecutionFolderNote(), note);
    const std::string log = qorvtest::TempDir::read(logs.path() + "/VynPlayer.log");
    EXPECT_NE(log.find("[WARNING] "), std::string::npos) << log;
    EXPECT_NE(log.find(note), std::string::npos) << log;
    // A folder that exists leaves no note.
    qorvtest::ExecutionFolder existing(current.path());
    // Build makes a new store, which looks at the variable again, so the note belongs to one store
    // and is not carried over. The driver type of 1 on the next line shows that the named folder's
    // file is now read.
    EXPECT_EQ(current.Build().GetExecutionFolderNote(), "");
    EXPECT_EQ(current.Build().GetDriverType(), 1);
}

// A setter fills the wide and the narrow form together, and the narrow one is UTF-8: U+8868
// becomes the bytes E8 A1 A8.
TEST(ConfigData, VoiceFilePaths) {
    StoreFolder folder;
    ConfigData &c = folder.Build();
    EXPECT_TRUE(c.SetUserDictionaryFilePath(L"/dic/\u8868.dic"));
    EXPECT_STREQ(c.GetUserDictionaryFilePathW(), L"/dic/\u8868.dic");
    EXPECT_STREQ(c.GetUserDictionaryFilePathA(), "/dic/\xE8\xA1\xA8.dic");
    // Shift-JIS has no code for this accented letter, so the bytes C3 A9 below can only come from
    // a direct conversion to UTF-8.
    EXPECT_TRUE(c.SetUserDictionaryFilePath(L"/caf\u00E9/d.dic"));
    EXPECT_STREQ(c.GetUserDictionaryFilePathA(), "/caf\xC3\xA9/d.dic");
    // Null returns false but still empties both forms. A caller must not take false to mean that
    // the earlier path was kept.
    EXPECT_FALSE(c.SetUserDictionaryFilePath(nullptr));
    EXPECT_STREQ(c.GetUserDictionaryFilePathW(), L"");
    EXPECT_STREQ(c.GetUserDictionaryFilePathA(), "");

    EXPECT_TRUE(c.SetOptionalConfigurationFilePath(L"voice.cfg"));
    EXPECT_STREQ(c.GetOptionalConfigurationFilePathW(), L"voice.cfg");
    EXPECT_STREQ(c.GetOptionalConfigurationFilePathA(), "voice.cfg");
    EXPECT_FALSE(c.SetOptionalConfigurationFilePath(nullptr));
    EXPECT_STREQ(c.GetOptionalConfigurationFilePathW(), L"");
    EXPECT_STREQ(c.GetOptionalConfigurationFilePathA(), "");
}

TEST(ConfigData, CountersAndRenderingObjects) {
    StoreFolder folder;
    ConfigData &c = folder.Build();
    c.IncrementExtractCount();
    c.IncrementExtractCount();
    c.IncrementPlayCount();
    EXPECT_EQ(c.GetExtractCount(), 2);
    EXPECT_EQ(c.GetPlayCount(), 1);
    // The addresses of two ints serve as recognisable pointers. The test compares them and nothing
    // is drawn, so setters and getters must pass them through without touching what they point to.
    int driver = 0;
    int gui = 0;
    c.SetVideoDriver(reinterpret_cast<irr::video::IVideoDriver *>(&driver));
    c.SetGUIEnvironment(reinterpret_cast<irr::gui::IGUIEnvironment *>(&gui));
    EXPECT_EQ(static_cast<void *>(c.GetVideoDriver()), static_cast<void *>(&driver));
    EXPECT_EQ(static_cast<void *>(c.GetGUIEnvironment()), static_cast<void *>(&gui));
    // A new store starts over.
    ConfigData &again = folder.Build();
    // Counters and rendering pointers belong to one store and start again at zero and null. The
    // reference c is from the earlier store and is not used from here on.
    EXPECT_EQ(again.GetExtractCount(), 0);
    EXPECT_EQ(again.GetVideoDriver(), nullptr);
}

TEST(ConfigData, SingletonLife) {
    StoreFolder folder;
    // Deleting with no store must do nothing, and the doubled call further down repeats this after
    // a real deletion.
    ConfigData::DeleteInstance(); // nothing to delete
    ConfigData *first = ConfigData::GetInstance();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(ConfigData::GetInstance(), first);
    EXPECT_EQ(first->GetDriverType(), 4);
    // A new store reads the files again.
    folder.WriteConfig("<Item name='DriverType' type='int'>1</Item>");
    // Still 4 although the file now says 1: the files are read when the store is made, so a change
    // on disk shows up only after DeleteInstance and a new GetInstance.
    EXPECT_EQ(ConfigData::GetInstance()->GetDriverType(), 4);
    ConfigData::DeleteInstance();
    ConfigData::DeleteInstance();
    EXPECT_EQ(ConfigData::GetInstance()->GetDriverType(), 1);
}

// First calls on many threads at once (reads ahead ask on their workers): one store, made once.
TEST(ConfigData, FirstCallsOnManyThreadsMakeOneStore) {
    StoreFolder folder;
    for (int round = 0; round < 4; ++round) {
        // Without this the rounds after the first would find a finished store and would not test a
        // first call.
        ConfigData::DeleteInstance();
        std::atomic<bool> go{false};
        ConfigData *seen[8] = {};
        std::vector<std::thread> threads;
        // The loop variable is a reference, so each thread's capture leads to its own element of
        // seen and stays valid after the loop has moved on.
        for (ConfigData *&slot : seen) {
            threads.emplace_back([&go, &slot] {
                // The threads wait here until all eight have been started; otherwise the first
                // could make the store before the last one exists.
                while (!go)
                    std::this_thread::yield();
                slot = ConfigData::GetInstance();
            });
        }
        go = true;
        // Joining first makes the threads' writes to seen visible here. A slot left null would
        // fail the comparison below.
        for (std::thread &thread : threads)
            thread.join();
        for (ConfigData *store : seen)
            EXPECT_EQ(store, ConfigData::GetInstance());
    }
}

TEST(ConfigData, FontListCopiesAreIndependent) {
    StoreFolder folder;
    // The entry needs a file that the test fonts can supply, since an entry whose font is not
    // found is dropped and there would be no list to copy.
    folder.Write("Fonts.xml", "<Fonts><FontInfo Useful='YES' Name='IPAGothic' File='ipag.ttf' "
                              "Page='0' ID='7'/></Fonts>");
    ConfigData &c = folder.Build();
    std::vector<qorv::FontDetailData> copy = c.GetFontDetailData();
    ASSERT_EQ(copy.size(), 1u);
    // Changes an element and then the list itself, so both a shared element and a shared list
    // would show in the second answer.
    copy[0].name = L"changed";
    copy.clear();
    const std::vector<qorv::FontDetailData> again = c.GetFontDetailData();
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].name, L"IPAGothic");
    EXPECT_EQ(again[0].ID, 7);
}

// A configuration file that is not well-formed stops the store with the file, the line the
// XML library stopped at and the cause in words, then the library's own words, in the store's
// language: VynConfig.xml is told in Japanese (its language is in the file), Fonts.xml in the
// language VynConfig.xml gave.
TEST(ConfigData, MalformedConfigurationFileStopsTheStoreWithFileLineAndCause) {
    struct Case {
        const char *file;
        const char *text;
        const char *language; // VynConfig.xml's Language when Fonts.xml is the case
        const char *message;  // after the file's path, UTF-8
    };
    const Case cases[] = {
        {"VynConfig.xml", "<VynCoreConfig><Item>", nullptr,
         "]の 1 行目が XML として読めません: 閉じていない要素のままファイルが終わっています"
         "（input ended before all started tags were ended; last tag started is 'Item'）。"},
        {"VynConfig.xml", "", nullptr,
         "]の 1 行目が XML として読めません: ルート要素で始まっていません（空のファイルなど）"
         "（invalid document structure）。"},
        {"VynConfig.xml",
         "<VynCoreConfig>\n<Item name=\"LogLevel\" type=\"int\">1</Itm>\n"
         "</VynCoreConfig>",
         nullptr,
         "]の 2 行目が XML として読めません: 終了タグが開いている要素と合っていません"
         "（expected end of tag 'Item'）。"},
        {"Fonts.xml", "<Fonts>\n\n<FontInfo Name=IPAGothic/></Fonts>", "English",
         "] cannot be read as XML at line 3: an attribute is not written as name=\"value\" or is "
         "given twice (attribute value expected)."},
        {"Fonts.xml", "<Fonts><FontInfo></Fonts>", "Japanese",
         "]の 1 行目が XML として読めません: 終了タグが開いている要素と合っていません"
         "（expected end of tag 'FontInfo'）。"},
        {"Fonts.xml", "<Fonts/>\n<!-- -->\n<Fonts/>", "English",
         "] cannot be read as XML at line 3: something follows the end of the root element "
         "(comment or processing instruction expected)."},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(std::string(k.file) + ": " + k.text);
        StoreFolder folder;
        // A language is given just for the Fonts.xml cases. For VynConfig.xml the broken text
        // itself takes the file's place, and the message falls back to Japanese.
        if (k.language != nullptr) {
            folder.WriteConfig(std::string("<Item name=\"Language\" type=\"char\">") + k.language +
                               "</Item>");
        }
        folder.Write(k.file, k.text);
        const bool english = k.language != nullptr && std::strcmp(k.language, "English") == 0;
        try {
            // Called directly and not through Build, so that the exception leaves GetInstance
            // within this try block.
            ConfigData::GetInstance();
            ADD_FAILURE() << k.file << ": no exception";
        } catch (const qorv::QorvException &e) {
            ASSERT_NE(e.GetMessage(), nullptr);
            const std::string expected = std::string(english ? "XmlParser: Configuration file ["
                                                             : "XmlParser: 設定ファイル[") +
                                         folder.path() + "/" + k.file + k.message;
            // The message is in Shift-JIS, so it goes through wide text to UTF-8 before it is
            // compared with the UTF-8 literals above.
            std::wstring wide;
            qorv::platform::CodePage::ToWide(qorv::platform::CodePage::kShiftJis, e.GetMessage(),
                                             std::strlen(e.GetMessage()), wide);
            std::string utf8;
            qorv::platform::CodePage::FromWide(qorv::platform::CodePage::kUtf8, wide.data(),
                                               wide.size(), utf8);
            EXPECT_EQ(utf8, expected);
            // Where it was told, the reading method, the constructor, GetInstance.
            int locations = 0;
            // The trail is a linked list with one entry for each place the exception passed. A new
            // function between the parser call and GetInstance that adds its own entry changes the
            // count of 4 below.
            for (const qorv::ExceptionLocation *at = e.GetTrail(); at != nullptr; at = at->next) {
                EXPECT_NE(std::strstr(at->file, "ConfigData.cpp"), nullptr);
                ++locations;
            }
            EXPECT_EQ(locations, 4) << k.file;
        }
        // No store was left behind; once the file is mended, the store builds.
        folder.Write(k.file,
                     std::strcmp(k.file, "Fonts.xml") == 0 ? "<Fonts/>" : "<VynCoreConfig/>");
        // Shows that a constructor that threw leaves the singleton able to try again, with no
        // half-made store returned.
        ConfigData &c = folder.Build();
        EXPECT_EQ(c.GetDriverType(), 4);
    }
}

TEST(ConfigData, ConfigurationFileStatus) {
    struct Case {
        const char *text; // null: no file
        int status;
    };
    // 1 means no file, 3 a file without an accepted Language, and 4 a file with one. The
    // lower-case "english" is not accepted and counts like no Language at all, so it gives 3.
    const Case cases[] = {
        {nullptr, 1},
        {"<VynCoreConfig/>", 3},
        {"<VynCoreConfig><Item name='Language' type='char'>english</Item></VynCoreConfig>", 3},
        {"<VynCoreConfig><Item name='LogLevel' type='int'>2</Item></VynCoreConfig>", 3},
        {"<VynCoreConfig><Item name='Language' type='char'>English</Item></VynCoreConfig>", 4},
    };
    for (const Case &k : cases) {
        StoreFolder folder;
        if (k.text != nullptr) {
            folder.Write("VynConfig.xml", k.text);
        }
        EXPECT_EQ(folder.Build().GetConfigurationFileStatus(), k.status)
            << (k.text ? k.text : "(none)");
    }
}
