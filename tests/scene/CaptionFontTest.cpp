// The caption font (sizes, names through the font list, loading and attaching once, the
// default file chain, a failed load) and the 2-D draw helper's logic, on the null driver at
// 640x480 with the test's own fonts.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "BinDir.h"
#include "CaptionTestSupport.h"
#include "OpenDescriptors.h"
#include "RunProcess.h"
#include "TempDir.h"
#include "scene/CGUITTFace.h"
#include "scene/CGUITTFont.h"
#include "scene/CGUITTGlyph.h"
#include "scene/Draw2D.h"
#include "scene/Font.h"

using qorv::Draw2D;
using qorv::Font;
using qorv::FontSize;
using qorvtest::CaptionStage;

namespace qorvtest {

//! The test fonts, with a two-face collection (regular, bold) added before fontconfig starts.
class CaptionFontEnvironment : public TestFontEnvironment {
public:
    // The base SetUp runs first because Current()->Font() then supplies the path the script saves
    // to. Under python -c, argv[0] is "-c", so the three paths are argv[1] to argv[3]. The order
    // of the two sources fixes the pages: regular becomes page 0 and bold page 1, which the "Pair
    // Bold" entry of FontList relies on.
    void SetUp() override {
        TestFontEnvironment::SetUp();
        const ProcessResult made =
            RunProcess(qorvtest::Python(), {"-c",
                                            "import sys\n"
                                            "from fontTools.ttLib import TTFont, TTCollection\n"
                                            "c = TTCollection()\n"
                                            "c.fonts = [TTFont(sys.argv[1]), TTFont(sys.argv[2])]\n"
                                            "c.save(sys.argv[3])\n",
                                            "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                            "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
                                            Current()->Font("pair.ttc")});
        // Fails when Python, its fontTools module or a DejaVu file is missing. GoogleTest then
        // runs none of the tests, because a fatal failure in an environment's SetUp stops the run.
        ASSERT_EQ(made.exitCode, 0) << made.err;
    }
};

namespace {
::testing::Environment *const g_fonts =
    ::testing::AddGlobalTestEnvironment(new CaptionFontEnvironment);
} // namespace

// Dereferences the current environment, so it is for test bodies and the helpers they call, which
// run after SetUp, and not for static initialisers.
TestFontConfig &TestFonts() {
    return *TestFontEnvironment::Current();
}

} // namespace qorvtest

namespace {

// Written as VynConfig.xml, this switches the default font names and the log to English. A test
// that leaves the file out gets Japanese.
const char *const kEnglish = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VynCoreConfig>"
                             "<Item name=\"Language\" type=\"char\">English</Item>"
                             "</VynCoreConfig>\n";

// A font list for Fonts.xml. "Pair Bold" has page 1 and ID 5, both different from the 0 that a
// failed lookup leaves, so a hit cannot be mistaken for a miss.
std::string FontList() {
    const qorvtest::TestFontConfig &fonts = qorvtest::TestFonts();
    (void)fonts;
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<FontList>"
           "<FontInfo Useful=\"YES\" Name=\"Pair Bold\" File=\"pair.ttc\" Page=\"1\" ID=\"5\"/>"
           "<FontInfo Useful=\"YES\" Name=\"Sans\" File=\"DejaVuSans.ttf\" Page=\"0\" ID=\"3\"/>"
           "<FontInfo Useful=\"YES\" Name=\"Gothic\" File=\"ipag.ttf\" Page=\"0\" ID=\"4\"/>"
           "</FontList>\n";
}

// The base counts only for kind 2, where value is a percentage of it. The other kinds tested here
// take value as pixels and pass 0 as the base.
FontSize Size(int kind, float base, float value) {
    FontSize size;
    size.kind = kind;
    size.base = base;
    size.value = value;
    return size;
}

// --- Caption font ------------------------------------------------------------------------------

TEST(CaptionFont, AutomaticSizesAndMarginAt640x480) {
    CaptionStage stage;
    Font font;
    // The quotients are 25.6, 30.72 and 51.2. Rounding to the nearest would give 26 and 31, so the
    // first two entries tell truncation from rounding.
    const int expected[] = {25, 30, 51, 51}; // trunc(480 / 18.75, / 15.625, / 9.375, / 9.375)
    for (int division = 0; division < 4; ++division) {
        font.SetFontDivision(division);
        EXPECT_EQ(font.GetSystemFontSize(), expected[division]) << division;
        // A default-built FontSize is the automatic kind, so the result follows the division set
        // just above.
        EXPECT_EQ(font.CalculateFontSizeReal(FontSize()), expected[division]);
    }
    EXPECT_EQ(font.GetSystemBoardMargin(), 6); // trunc(480 / 75)
}

TEST(CaptionFont, SizeKinds) {
    CaptionStage stage;
    Font font;
    EXPECT_EQ(font.GetPixelSize(), 25); // the default size: automatic, class 0
    struct Case {
        FontSize size;
        int pixels;
    };
    // Fractions are cut off and a result below 1 is raised to 1, so 33.9 gives 33 while 0.4 gives
    // 1 and not 0. For kind 2 the cut comes after the factor 0.85: 480 × 10 / 100 is 48, and 48 ×
    // 0.85 = 40.8 gives 40.
    const Case cases[] = {
        {Size(2, 240, 50), 102}, // 240 × 50 / 100 × 0.85
        {Size(2, 480, 10), 40},  // 48 × 0.85 = 40.8
        {Size(2, 240, 0), 1},    // 0 becomes 1
        {Size(1, 0, 0.4f), 1},   {Size(1, 0, 33.9f), 33},
        {Size(7, 0, 12.5f), 12}, // any other kind: pixels
    };
    for (const Case &c : cases) {
        EXPECT_EQ(font.CalculateFontSizeReal(c.size), c.pixels)
            << c.size.kind << " " << c.size.value;
        // Each size is checked twice: first worked out by CalculateFontSizeReal from the argument
        // alone, then stored and read back in pixels. The stored FontSize keeps its own kind and
        // is not rewritten as pixels.
        font.SetFontSize(c.size);
        EXPECT_EQ(font.GetPixelSize(), c.pixels);
        EXPECT_EQ(font.GetFontSize().kind, c.size.kind);
    }
}

TEST(CaptionFont, NamesByLanguageAndDefaults) {
    {
        // The inner block destroys this stage before the English one is built, so the two
        // configurations never exist at the same time.
        CaptionStage stage; // no configuration file: Japanese
        Font font;
        EXPECT_EQ(font.GetFontName(), L"\xFF2D\xFF33 \x30B4\x30B7\x30C3\x30AF");
    }
    CaptionStage stage(qorvtest::StageFiles{{"VynConfig.xml", kEnglish}});
    Font font;
    EXPECT_EQ(font.GetFontName(), L"Tahoma");
    // Defaults reach the current settings only through SetAttributeFromOriginal.
    font.SetFontNameOriginal("\x83\x65\x83\x58\x83\x67"); // "テスト" in Shift-JIS
    font.SetFontColorOriginal(200, 10, 20, 30);
    font.SetFontBorderOriginal(true, 3, 0xFF112233);
    font.SetFontSizeOriginal(Size(1, 0, 44));
    // The name and the colour stand for all the defaults set above: neither shows in the current
    // settings until SetAttributeFromOriginal copies them.
    EXPECT_EQ(font.GetFontName(), L"Tahoma");
    EXPECT_EQ(font.GetFontColor(0), 255);
    font.SetAttributeFromOriginal();
    // The name went in as Shift-JIS bytes and comes out as wide characters, so it is converted on
    // the way.
    EXPECT_EQ(font.GetFontName(), L"\x30C6\x30B9\x30C8");
    // Four components were set. The fifth entry is for index 4, which lies past them and answers
    // 0, just as index -1 does below.
    const int colour[] = {200, 10, 20, 30, 0};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(font.GetFontColor(i), colour[i]) << i;
    }
    EXPECT_EQ(font.GetFontColor(-1), 0);
    EXPECT_TRUE(font.GetFontBorder());
    EXPECT_EQ(font.GetFontBorderWidth(), 3u);
    EXPECT_EQ(font.GetFontBorderColor(), 0xFF112233u);
    EXPECT_EQ(font.GetFontSize().value, 44.0f);
    // A null name is ignored and does not clear the default, so applying the defaults again gives
    // the same name as before.
    font.SetFontNameOriginal(nullptr);
    font.SetAttributeFromOriginal();
    EXPECT_EQ(font.GetFontName(), L"\x30C6\x30B9\x30C8");
}

TEST(CaptionFont, ListedNameGivesItsFileAndPage) {
    CaptionStage stage(qorvtest::StageFiles{{"Fonts.xml", FontList()}});
    Font font;
    // Setting a listed name is enough to look it up: the path, page and ID below are filled in
    // before SetFont loads anything. The list holds a bare file name, and the path comes back
    // inside the test font folder.
    font.SetFontName(L"Pair Bold");
    EXPECT_EQ(font.GetFontName(), L"Pair Bold");
    EXPECT_EQ(font.GetFontFilePath(), qorvtest::TestFonts().Font("pair.ttc"));
    EXPECT_EQ(font.GetFaceIndex(), 1);
    EXPECT_EQ(font.GetFontID(), 5);
    font.SetFontSize(Size(1, 0, 30));
    // SetFont does the loading and attaching with the file, page and size chosen so far, so the
    // name and size have to be set before it.
    ASSERT_TRUE(font.SetFont());
    irr::gui::CGUITTFont *tt = font.GetFontLibrary();
    ASSERT_NE(tt, nullptr);
    // A new CGUITTFont has AntiAlias off, as FontsThroughTheHelper checks, so true here means that
    // it was switched on while the font was being set up.
    EXPECT_TRUE(tt->AntiAlias);
    EXPECT_EQ(tt->getSize(), 30u);
    // Face 1 of the collection is the bold face: "H" is 21 wide, 23 with its bearing.
    EXPECT_EQ(tt->advanceOf(L'H'), 23);

    // Names match exactly; an unlisted name leaves the default file.
    EXPECT_FALSE(font.GetFontFile(L"sans"));
    // The list has "Sans" with a capital, so "sans" misses. A miss also wipes what the earlier hit
    // stored: the path becomes empty, and the page and ID go back to 0.
    EXPECT_TRUE(font.GetFontFilePath().empty());
    EXPECT_EQ(font.GetFaceIndex(), 0);
    EXPECT_EQ(font.GetFontID(), 0);
    EXPECT_FALSE(font.GetFontFile(nullptr));
    font.SetFontName(nullptr);
    // Neither the failed lookups nor the null name touch the stored name, even though the path
    // that belonged to it has been cleared.
    EXPECT_EQ(font.GetFontName(), L"Pair Bold");
}

TEST(CaptionFont, SameFontAndSizeLoadAndAttachOnce) {
    CaptionStage stage(qorvtest::StageFiles{{"Fonts.xml", FontList()}});
    irr::video::IVideoDriver *driver = stage.driver();
    // Glyph pictures live in the driver as textures, so the texture count shows from outside
    // whether glyphs were made, kept or thrown away.
    const irr::u32 start = driver->getTextureCount();
    Font font;
    font.SetFontName(L"Sans");
    font.SetFontSize(Size(1, 0, 30));
    ASSERT_TRUE(font.SetFont());
    irr::gui::CGUITTFace *face = font.GetFontFace();
    ASSERT_NE(face, nullptr);
    // A std::wstring and not a literal, because Draw takes a writable buffer. DrawFont may put
    // line breaks into such a text.
    std::wstring text = L"Hello";
    EXPECT_TRUE(
        font.Draw(0, 0, 600, 100, 255, 255, 255, 255, 0, 0, 0, text.data(), 1, 0, false, 0, 0));
    const irr::u32 drawn = driver->getTextureCount();
    // The second l reuses the glyph of the first, so five letters give 4 × 2 = 8 textures and not
    // 10.
    EXPECT_EQ(drawn, start + 8); // H, e, l, o: two textures each

    // The same font and size again: no load (the face stays), no attach (the glyphs stay).
    font.SetFontName(L"Sans");
    font.SetFontSize(Size(1, 0, 30));
    EXPECT_TRUE(font.SetFont());
    EXPECT_EQ(font.GetFontFace(), face);
    EXPECT_EQ(driver->getTextureCount(), drawn);

    // Another size: attached again on the same face; the old glyphs go.
    font.SetFontSize(Size(1, 0, 40));
    EXPECT_TRUE(font.SetFont());
    EXPECT_EQ(font.GetFontFace(), face);
    EXPECT_EQ(font.GetFontLibrary()->getSize(), 40u);
    // The count falls by all 8 and nothing replaces them yet: attaching makes no glyph textures,
    // they come with drawing.
    EXPECT_EQ(driver->getTextureCount(), start);

    // Another listed font: the face is loaded again.
    font.SetFontName(L"Gothic");
    EXPECT_TRUE(font.SetFont());
    // The size was last set to 40, and changing the name leaves it alone, so the new face is
    // attached at 40 as well.
    EXPECT_EQ(font.GetFontLibrary()->getSize(), 40u);
    EXPECT_EQ(font.GetFontLibrary()->advanceOf(0x3000), 40); // IPAGothic has the em space
}

TEST(CaptionFont, DrawWithoutTrueTypeFontOrEnvironment) {
    CaptionStage stage(qorvtest::StageFiles(), false); // the player has not handed the driver over
    Font font;
    // Without a driver SetFont fails and leaves no TrueType font behind. Draw has to cope with
    // that and report false.
    EXPECT_FALSE(font.SetFont());
    EXPECT_EQ(font.GetFontLibrary(), nullptr);
    std::wstring text = L"Hi";
    EXPECT_FALSE(font.Draw(0, 0, 100, 100, 255, 0, 0, 0, 0, 0, 0, text.data(), 0, 0, false, 0, 0));
    // Sizes and margins stop at 1 when there is no screen height to divide, so a caller does not
    // get 0 pixels.
    EXPECT_EQ(font.GetSystemFontSize(), 1); // no screen
    EXPECT_EQ(font.GetSystemBoardMargin(), 1);
}

// One process a font folder: fontconfig reads its configuration once a process.
struct ChainCase {
    // Also serves as the GoogleTest name suffix through the lambda at the end of the
    // instantiation, so it must be unique and hold only letters, digits and underscores.
    const char *name;
    // GoogleTest finds this by argument-dependent lookup and prints the name in its messages;
    // without it a case would be shown as raw bytes.
    friend void PrintTo(const ChainCase &c, std::ostream *out) { *out << c.name; }
    // True writes VynConfig.xml with the English setting; false writes no configuration, which
    // means Japanese.
    bool english;
    // Pairs of source file and the name it gets in the case's font folder. The name is what the
    // default chain goes by.
    std::vector<std::pair<std::string, std::string>> fonts;
    // Whether some default file is found. The family and style are compared only when this is
    // true.
    bool loads;
    std::string family;
    std::string style;
};

class CaptionFontChain : public ::testing::TestWithParam<ChainCase> {};

// Runs the probe with the test's folder as its working folder, where it finds VynConfig.xml and
// Fonts.xml and where its log is read afterwards. FONTCONFIG_FILE goes in through the options, so
// fontconfig in the child reads the case's own font folder and the setting of the test process
// stays as it is.
qorvtest::ProcessResult RunProbe(const qorvtest::TempDir &dir, const std::string &config,
                                 const std::vector<std::string> &args) {
    qorvtest::ProcessOptions options;
    options.folder = dir.path();
    options.setEnv["FONTCONFIG_FILE"] = config;
    return qorvtest::RunProcess(qorvtest::BinDir() + "/caption_font_probe", args, options);
}

TEST_P(CaptionFontChain, UnlistedNameTakesTheDefaultFile) {
    const ChainCase &c = GetParam();
    qorvtest::TempDir dir;
    const std::string config = qorvtest::MakeFontFolder(dir, c.fonts);
    if (c.english) {
        dir.write("VynConfig.xml", kEnglish);
    }
    // No Fonts.xml is written for these cases, so whatever name the probe asks for is unlisted and
    // the default chain decides.
    const qorvtest::ProcessResult result = RunProbe(dir, config, {"chain"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // A run that logs nothing may leave no log file, so a missing file counts as an empty log. The
    // failing cases still need the message and cannot pass on an empty one.
    const std::string log = std::filesystem::exists(dir.file("VynPlayer.log"))
                                ? qorvtest::TempDir::read(dir.file("VynPlayer.log"))
                                : std::string();
    if (c.loads) {
        // The family and style come from inside the font, not from its file name, so they tell
        // which of the copied files was really opened.
        EXPECT_NE(result.out.find("setfont=1 attached=1 family=" + c.family + " style=" + c.style +
                                  " lines=1"),
                  std::string::npos)
            << result.out;
        EXPECT_EQ(log.find("Font: "), std::string::npos) << log;
    } else {
        EXPECT_NE(result.out.find("setfont=0 attached=0 family=- style=- lines=0"),
                  std::string::npos)
            << result.out;
        // Message (8, 0), once, naming the last file tried.
        const std::string text = c.english ? "Font: Cannot find default font file." : "arial.ttf";
        // Each search starts one past the last hit, so a message logged a second time would be
        // counted too.
        size_t count = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) {
            ++count;
        }
        EXPECT_EQ(count, 1u) << log;
        EXPECT_NE(log.find("[ERROR"), std::string::npos) << log;
    }
}

// The cases copy these files under other names, so the name the chain looks for and the face
// inside the file can be told apart. DejaVu Sans stored as Arial.ttf still reports its own family.
const std::string kIpa = qorvtest::TestFontConfig::kGothicSource;
const std::string kDejaVu = qorvtest::TestFontConfig::kSansSource;
// Same family as kDejaVu but another style. When a folder holds both Tahoma.ttf and Arial.ttf,
// "Bold" means that Tahoma.ttf was taken and "Book" that Arial.ttf was.
const std::string kDejaVuBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// The cases fix the order of the default chain by what lies in the folder. With Tahoma.ttf and
// Arial.ttf both there, English takes the first and Japanese the second. A lone ipag.ttf serves
// both languages, and an empty folder loads nothing and logs one error.
INSTANTIATE_TEST_SUITE_P(
    CaptionFont, CaptionFontChain,
    ::testing::Values(
        ChainCase{"JapaneseIpa", false, {{kIpa, "ipag.ttf"}}, true, "IPAGothic", "Regular"},
        ChainCase{"EnglishIpa", true, {{kIpa, "ipag.ttf"}}, true, "IPAGothic", "Regular"},
        ChainCase{
            "JapaneseArialCopy", false, {{kDejaVu, "Arial.ttf"}}, true, "DejaVu Sans", "Book"},
        ChainCase{"EnglishTahomaFirst",
                  true,
                  {{kDejaVuBold, "Tahoma.ttf"}, {kDejaVu, "Arial.ttf"}},
                  true,
                  "DejaVu Sans",
                  "Bold"},
        ChainCase{"JapaneseSkipsTahoma",
                  false,
                  {{kDejaVuBold, "Tahoma.ttf"}, {kDejaVu, "Arial.ttf"}},
                  true,
                  "DejaVu Sans",
                  "Book"},
        ChainCase{"EnglishEmpty", true, {}, false, "", ""},
        ChainCase{"JapaneseEmpty", false, {}, false, "", ""}),
    [](const ::testing::TestParamInfo<ChainCase> &info) { return std::string(info.param.name); });

// A failed load must not leave the TrueType font drawing with the face that went.
TEST(CaptionFont, FailedLoadDetachesTheFont) {
    qorvtest::TempDir dir;
    // One regular and one bold file, so the style in the probe's output shows which of them is
    // attached.
    const std::string config =
        qorvtest::MakeFontFolder(dir, {{kDejaVu, "first.ttf"}, {kDejaVuBold, "second.ttf"}});
    dir.write("VynConfig.xml", kEnglish);
    dir.write("Fonts.xml",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<FontList>"
              "<FontInfo Useful=\"YES\" Name=\"First\" File=\"first.ttf\" Page=\"0\" ID=\"1\"/>"
              "<FontInfo Useful=\"YES\" Name=\"Second\" File=\"second.ttf\" Page=\"0\" ID=\"2\"/>"
              "</FontList>\n");
    // The probe gets the two listed names and, besides them, the full path of the second file,
    // which lies in the fonts folder made above. The load of that second font is the one expected
    // to fail.
    const qorvtest::ProcessResult result =
        RunProbe(dir, config, {"mend", "First", "Second", dir.file("fonts/second.ttf")});
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("first setfont=1 attached=1 family=DejaVu Sans style=Book lines=1 "
                              "textures=8"),
              std::string::npos)
        << result.out;
    // No font attached and no textures left: the 8 glyph textures of the first font must go
    // together with its face, although nothing took its place.
    EXPECT_NE(result.out.find("second setfont=0 attached=0 family=- style=- lines=0 textures=0"),
              std::string::npos)
        << result.out;
    const std::string log = qorvtest::TempDir::read(dir.file("VynPlayer.log"));
    const std::string text = "Font: Cannot find default font file.";
    const size_t first = log.find(text);
    EXPECT_NE(first, std::string::npos) << log;
    // The second search begins after the first hit and must find nothing, so the message is logged
    // exactly once.
    EXPECT_EQ(log.find(text, first + 1), std::string::npos) << log;
}

// --- 2-D draw helper ---------------------------------------------------------------------------

TEST(Draw2DLogic, WithoutDriverEverythingFails) {
    CaptionStage stage(qorvtest::StageFiles(), false);
    Draw2D helper;
    // The constructor itself reports the missing driver. The same count at the end of the test
    // shows that the failing calls in between add no lines of their own.
    EXPECT_EQ(stage.CountLog("Draw2D: The driver is NULL."), 1);
    EXPECT_EQ(helper.GetScreenSizeWidth(), 0u);
    EXPECT_EQ(helper.GetScreenSizeHeight(), 0u);
    EXPECT_EQ(helper.GetEnvironment(), nullptr);
    EXPECT_FALSE(helper.Draw(true, false, 128, 0, 0, 0, 0));
    EXPECT_FALSE(helper.Draw(100, 50));
    EXPECT_FALSE(helper.CreateTexture(320, 240, "movie"));
    // A valid picture, so that only the missing driver can make the two texture calls below fail.
    const std::string bmp = qorvtest::MakeBmp(4, 4, [](int, int) { return 0xFFFFFFu; });
    stage.folder().Write("pic.bmp", bmp);
    EXPECT_FALSE(helper.SetTextureFromFile("pic.bmp", false));
    // A copy, because SetTextureFromData wants a writable pointer and bmp is const.
    std::string bytes = bmp;
    EXPECT_FALSE(helper.SetTextureFromData(bytes.data(), static_cast<qorv::uLONG32>(bytes.size()),
                                           "pic", false));
    EXPECT_EQ(helper.GetTexture(), nullptr);
    std::wstring text = L"x";
    EXPECT_FALSE(helper.DrawFont(nullptr, 0, 0, 10, 10, {0xFFFFFFFFu}, 2, 2, true, text.data(), 0,
                                 0, false, 0, 0, 5));
    EXPECT_EQ(stage.CountLog("Draw2D: The driver is NULL."), 1);
}

TEST(Draw2DLogic, CreateTextureRefusesEmptySidesBeforeTouchingFlags) {
    CaptionStage stage;
    irr::video::IVideoDriver *driver = stage.driver();
    // Both flags start as the opposite of what CreateTexture sets. A refused call that had already
    // touched them would show in the two flag checks after the refusals.
    driver->setTextureCreationFlag(irr::video::ETCF_ALWAYS_32_BIT, false);
    driver->setTextureCreationFlag(irr::video::ETCF_CREATE_MIP_MAPS, true);
    Draw2D helper;
    EXPECT_EQ(helper.GetScreenSizeWidth(), 640u);
    EXPECT_EQ(helper.GetScreenSizeHeight(), 480u);
    EXPECT_FALSE(helper.CreateTexture(0, 240, "x"));
    EXPECT_FALSE(helper.CreateTexture(320, 0, "x"));
    EXPECT_FALSE(helper.CreateTexture(320, 240, nullptr));
    EXPECT_FALSE(driver->getTextureCreationFlag(irr::video::ETCF_ALWAYS_32_BIT));
    EXPECT_TRUE(driver->getTextureCreationFlag(irr::video::ETCF_CREATE_MIP_MAPS));
    EXPECT_EQ(helper.GetTexture(), nullptr);

    const irr::u32 start = driver->getTextureCount();
    ASSERT_TRUE(helper.CreateTexture(320, 240, "movie frame"));
    irr::video::ITexture *first = helper.GetTexture();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(std::string(first->getName().getPath().c_str()), "movie frame");
    // A successful call sets the flags on the driver and leaves them set, so textures created
    // later are affected as well.
    EXPECT_TRUE(driver->getTextureCreationFlag(irr::video::ETCF_ALWAYS_32_BIT));
    EXPECT_FALSE(driver->getTextureCreationFlag(irr::video::ETCF_CREATE_MIP_MAPS));
    EXPECT_TRUE(helper.Draw(100, 50));
    // A second one replaces the pointer; the first stays in the driver for whoever shows it.
    ASSERT_TRUE(helper.CreateTexture(64, 64, "next frame"));
    EXPECT_NE(helper.GetTexture(), first);
    // Replacing the helper's pointer removes nothing from the driver, so both textures are
    // counted.
    EXPECT_EQ(driver->getTextureCount(), start + 2);
    EXPECT_EQ(driver->findTexture("movie frame"), first);
}

TEST(Draw2DLogic, TextureFromFileOfTheExecutionFolder) {
    CaptionStage stage;
    const std::string bmp =
        qorvtest::MakeBmp(8, 4, [](int x, int) { return x < 4 ? 0u : 0xFF0000u; });
    stage.folder().Write("pic.bmp", bmp);
    stage.folder().Write("other.bmp", bmp);
    // This file exists but cannot be decoded, which is a different failure from a missing file:
    // only the undecodable one is logged.
    stage.folder().Write("garbage.bmp", "not a picture at all, just text");
    {
        Draw2D helper;
        EXPECT_FALSE(helper.SetTextureFromFile(nullptr, false));
        EXPECT_FALSE(helper.SetTextureFromFile("missing.bmp", false));
        EXPECT_EQ(stage.CountLog("Draw2D: The texture (image) cannot be acquired."), 0);
        ASSERT_TRUE(helper.SetTextureFromFile("pic.bmp", true));
        irr::video::ITexture *texture = helper.GetTexture();
        ASSERT_NE(texture, nullptr);
        // A helper that already holds a texture refuses another file, even a good one, and keeps
        // the first. CreateTexture behaves differently and replaces it.
        EXPECT_FALSE(helper.SetTextureFromFile("other.bmp", false));
        EXPECT_EQ(helper.GetTexture(), texture);
        EXPECT_TRUE(helper.Draw(true, true, 255, 0, 0, 0, 0));
        EXPECT_TRUE(helper.Draw(false, true, 128, 85, 45, 0, 0));
        EXPECT_TRUE(helper.Draw(true, false, 128, 0, 0, 0, 0));
    }
    // A fresh helper is needed here: one that holds a texture would refuse the file for that
    // reason, and the decoding error would not be tested.
    Draw2D broken;
    EXPECT_FALSE(broken.SetTextureFromFile("garbage.bmp", false));
    EXPECT_EQ(broken.GetTexture(), nullptr);
    EXPECT_EQ(stage.CountLog("Draw2D: The texture (image) cannot be acquired."), 1);
}

TEST(Draw2DLogic, TextureFromDataAndTheDriversCache) {
    CaptionStage stage;
    std::string white = qorvtest::MakeBmp(128, 64, [](int, int) { return 0xFFFFFFu; });
    std::string black = qorvtest::MakeBmp(128, 64, [](int, int) { return 0u; });
    Draw2D helper;
    // Null data and a length of 0 are refused before anything is stored, so the same helper can
    // still take the real picture below.
    EXPECT_FALSE(helper.SetTextureFromData(nullptr, 10, "mark", false));
    EXPECT_FALSE(helper.SetTextureFromData(white.data(), 0, "mark", false));
    ASSERT_TRUE(helper.SetTextureFromData(white.data(), static_cast<qorv::uLONG32>(white.size()),
                                          "mark.bmp", true));
    irr::video::ITexture *texture = helper.GetTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_FALSE(helper.SetTextureFromData(black.data(), static_cast<qorv::uLONG32>(black.size()),
                                           "other.bmp", false));
    EXPECT_EQ(helper.GetTexture(), texture);
    // The driver answers a name it holds with its own picture.
    Draw2D second;
    // The bytes are the black picture, but the driver already holds "mark.bmp", so the call
    // succeeds with the white texture. A new picture therefore needs a name of its own.
    ASSERT_TRUE(second.SetTextureFromData(black.data(), static_cast<qorv::uLONG32>(black.size()),
                                          "mark.bmp", false));
    EXPECT_EQ(second.GetTexture(), texture);
    // Unnamed data is recognised by its content.
    Draw2D unnamed;
    EXPECT_TRUE(unnamed.SetTextureFromData(black.data(), static_cast<qorv::uLONG32>(black.size()),
                                           nullptr, false));
    std::string garbage = "no picture here";
    Draw2D broken;
    EXPECT_FALSE(broken.SetTextureFromData(
        garbage.data(), static_cast<qorv::uLONG32>(garbage.size()), "garbage.bmp", false));
    // Only the undecodable data is logged; the null, empty and already-filled refusals above add
    // no line.
    EXPECT_EQ(stage.CountLog("Draw2D: The texture (image) cannot be acquired."), 1);
}

// A FIFO with no writer, a folder or a device where a font file is named: FreeType never opens
// the name (it would wait for the FIFO's writer); the face is refused at once, told as what it
// is, and nothing stays open.
TEST(Draw2DLogic, AFontNameThatIsNoFileIsRefusedAtOnce) {
    CaptionStage stage;
    qorvtest::TempDir dir;
    // Opening a FIFO for reading blocks until a writer comes, and none ever does here.
    ASSERT_EQ(mkfifo(dir.file("pipe.ttf").c_str(), 0600), 0);
    ASSERT_EQ(mkdir(dir.file("folder.ttf").c_str(), 0700), 0);
    // A link to a device, so the check has to judge what the name leads to and not the link
    // itself. Reading /dev/zero would never reach an end.
    ASSERT_EQ(symlink("/dev/zero", dir.file("zero.ttf").c_str()), 0);
    // The stage's log is in its configuration's language: the line is found by its reader and
    // the file it names (the player's tests read the English words).
    for (const char *name : {"pipe.ttf", "folder.ttf", "zero.ttf"}) {
        SCOPED_TRACE(name);
        irr::gui::CGUITTFace *face = new irr::gui::CGUITTFace();
        const std::string told = "Font: ";
        // Counts the log lines that hold both the reader's prefix and the full path of this file,
        // so lines about the other two names do not add to it.
        const auto count = [&stage, &told, &dir, name] {
            int n = 0;
            for (const std::string &line : stage.LogLines())
                n += line.find(told) != std::string::npos &&
                     line.find(dir.file(name)) != std::string::npos;
            return n;
        };
        // Comparing with the count before the call ties the one new line to this very
        // openSystemFile.
        const int before = count();
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(face->openSystemFile(dir.file(name), 0));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
        EXPECT_FALSE(face->isLoaded());
        EXPECT_EQ(count(), before + 1);
        // The face is reference-counted and was made with new, so drop ends it. The descriptor
        // check follows, when nothing should hold the folder any more.
        face->drop();
        EXPECT_EQ(qorvtest::OpenDescriptorsOn(dir.path()), 0);
    }
}

TEST(Draw2DLogic, FontsThroughTheHelper) {
    CaptionStage stage;
    Draw2D helper;
    irr::gui::CGUITTFace *face = new irr::gui::CGUITTFace();
    irr::gui::CGUITTFont *font = new irr::gui::CGUITTFont(helper.GetEnvironment());
    EXPECT_FALSE(helper.LoadFont(nullptr, "x", 0));
    EXPECT_FALSE(helper.LoadFont(face, nullptr, 0));
    // A face must be loaded before it can be attached, so the order is LoadFont, then AttachFont.
    EXPECT_FALSE(helper.AttachFont(font, face, 30)); // not loaded
    EXPECT_FALSE(helper.LoadFont(face, "/nonexistent.ttf", 0));
    // The same face is used again: a failed load leaves it fit for a later good one.
    ASSERT_TRUE(helper.LoadFont(face, qorvtest::TestFonts().Font("DejaVuSans.ttf").c_str(), 0));
    EXPECT_FALSE(helper.AttachFont(nullptr, face, 30));
    EXPECT_FALSE(helper.AttachFont(font, nullptr, 30));
    EXPECT_FALSE(font->AntiAlias);
    ASSERT_TRUE(helper.AttachFont(font, face, 30));
    EXPECT_TRUE(font->AntiAlias);

    // DrawFont sets the kerning and transparency and word-wraps an ASCII text in place under a
    // wrapping mode; an overflow mode out of range is clip, which does not wrap.
    const int room = 2 * (font->advanceOf(L'H') + 2) + font->advanceOf(L' ') + 4;
    // The room fits "HH" with its kerning and the space, but not a second "HH". If H advanced 22
    // and the space 10, the room would be 2 × 24 + 10 + 4 = 62, while four H alone need 96. The
    // break replaces the space, so the text keeps its length and fits the same buffer.
    std::wstring text = L"HH HH";
    EXPECT_TRUE(helper.DrawFont(font, 10, 10, room, 200, {0xFFFFFFFFu}, 2, 3, true, text.data(), 1,
                                1, false, 0, 0, 5));
    EXPECT_EQ(text, L"HH\nHH");
    // Width and height get different values, 2 and 3, so swapped arguments would be noticed.
    EXPECT_EQ(font->getKerningWidth(), 2);
    EXPECT_EQ(font->getKerningHeight(), 3);
    EXPECT_TRUE(font->Transparency);
    std::wstring clipped = L"HH HH";
    EXPECT_TRUE(helper.DrawFont(font, 10, 10, room, 200, {0xFFFFFFFFu}, 2, 2, false, clipped.data(),
                                12, 9, true, 0, 0xFF000000u, 5));
    // The room is the same as before, so the text stays whole because of the mode and not because
    // it fits.
    EXPECT_EQ(clipped, L"HH HH");
    // Transparency follows the argument of each call; the true from the first draw does not stick.
    EXPECT_FALSE(font->Transparency);
    // The font goes before the face it is attached to, so it is never left with a face that has
    // gone.
    font->drop();
    face->drop();
}

} // namespace
