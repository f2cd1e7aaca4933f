// The skin without any window: reading skin.def, the button state choice and the slider
// arithmetic.
#include <gtest/gtest.h>

#include <string>

#include "QorvplTestHelpers.h"
#include "BinDir.h"
#include "TempDir.h"
#include "frontend/core/Exception.h"
#include "frontend/core/SkinControlRules.h"
#include "qorvpl/core/SkinTable.h"

using namespace qorvpl;
using qorvpltest::Wide;

namespace {

SkinTable ReadText(const std::string &text, const std::wstring &folder = L"/skins/a") {
    SkinTable table;
    table.Read(text, folder);
    return table;
}

} // namespace

TEST(Skin, LinesGiveTheirEntriesValues) {
    const SkinTable table = ReadText("# a comment line\r\n"
                                     "QORV_DIALOG,back.bmp\r\n"
                                     "EDIT_DIALOG,300,375\r\n"
                                     "QORV_PLAYER,10,20,480,360\r\n"
                                     "EDIT_AREA,5,6,290,330\r\n"
                                     "FILE_NAME,5,340\r\n"
                                     "START_BUTTON,12,400,play.bmp\r\n"
                                     "MUTE_BUTTON,60,400,mute.bmp\r\n"
                                     "CHANGE_BUTTON,1,2,change.bmp\r\n"
                                     "CHANGE_MODE,7,8,fil.bmp,script.bmp\r\n");
    const SkinImage &dialog = table.At(SKIN_QORV_DIALOG);
    EXPECT_EQ(dialog.image, L"/skins/a/back.bmp");
    EXPECT_EQ(dialog.width, 0);
    EXPECT_EQ(table.At(SKIN_EDIT_DIALOG).width, 300);
    EXPECT_EQ(table.At(SKIN_EDIT_DIALOG).height, 375);
    const SkinImage &player = table.At(SKIN_QORV_PLAYER);
    EXPECT_EQ(player.x, 10);
    EXPECT_EQ(player.y, 20);
    EXPECT_EQ(player.width, 480);
    EXPECT_EQ(player.height, 360);
    EXPECT_TRUE(player.image.empty());
    EXPECT_EQ(table.At(SKIN_EDIT_AREA).height, 330);
    EXPECT_EQ(table.At(SKIN_FILE_NAME).x, 5);
    EXPECT_EQ(table.At(SKIN_FILE_NAME).y, 340);
    const SkinImage &start = table.At(SKIN_START_BUTTON);
    EXPECT_EQ(start.x, 12);
    EXPECT_EQ(start.y, 400);
    EXPECT_EQ(start.image, L"/skins/a/play.bmp");
    EXPECT_EQ(start.kind, 1);
    EXPECT_EQ(table.At(SKIN_MUTE_BUTTON).kind, 2);
    EXPECT_EQ(table.At(SKIN_CHANGE_BUTTON).kind, 0);
    // Keys never read keep kind 0, even those that would be buttons.
    EXPECT_EQ(table.At(SKIN_STOP_BUTTON).kind, 0);
    EXPECT_TRUE(table.At(SKIN_STOP_BUTTON).image.empty());
    const SkinImage &mode = table.At(SKIN_CHANGE_MODE);
    EXPECT_EQ(mode.image, L"/skins/a/fil.bmp");
    EXPECT_EQ(mode.image2, L"/skins/a/script.bmp");
    EXPECT_EQ(mode.x, 7);
    EXPECT_EQ(mode.y, 8);
}

TEST(Skin, LineFormsReadAsTheyShould) {
    struct Case {
        const char *line;
        int x, y;
        const wchar_t *image;
    };
    const Case cases[] = {
        {"START_BUTTON,10,20,play.bmp", 10, 20, L"/s/play.bmp"},
        // several commas count as one
        {"START_BUTTON,,10,,,20,,play.bmp,", 10, 20, L"/s/play.bmp"},
        // quotes are removed from names
        {"START_BUTTON,10,20,\"play.bmp\"", 10, 20, L"/s/play.bmp"},
        {"START_BUTTON,10,20,\"my \"play\".bmp", 10, 20, L"/s/my play.bmp"},
        // blanks before numbers are skipped; what follows the digits is ignored
        {"START_BUTTON,  10,\t20px,play.bmp", 10, 20, L"/s/play.bmp"},
        // text that is no number reads 0; signs count
        {"START_BUTTON,ten,-5,play.bmp", 0, -5, L"/s/play.bmp"},
        // a line that stops early leaves the rest as it was
        {"START_BUTTON,10", 10, 0, L""},
        // a number too big for an int stays at the largest one
        {"START_BUTTON,99999999999,1,a.bmp", 2147483647, 1, L"/s/a.bmp"},
        // a Japanese file name in code page 932 ("ボタン")
        {"START_BUTTON,1,2,\x83\x7b\x83\x5e\x83\x93.bmp", 1, 2, L"/s/\u30dc\u30bf\u30f3.bmp"},
    };
    for (const Case &c : cases) {
        const SkinTable table = ReadText(std::string(c.line) + "\n", L"/s");
        const SkinImage &entry = table.At(SKIN_START_BUTTON);
        EXPECT_EQ(entry.x, c.x) << c.line;
        EXPECT_EQ(entry.y, c.y) << c.line;
        EXPECT_EQ(entry.image, c.image) << c.line;
    }
}

TEST(Skin, CommentsUnknownKeysAndRepeatedKeys) {
    const SkinTable table = ReadText("#START_BUTTON,1,1,comment.bmp\n"
                                     "\n"
                                     "SOMETHING_ELSE,4,4,x.bmp\n"
                                     " START_BUTTON,2,2,blank.bmp\n"
                                     "start_button,3,3,lower.bmp\n"
                                     "STOP_BUTTON,5,6,first.bmp\n"
                                     "STOP_BUTTON,7,8,second.bmp\n"
                                     "VOL_BACK,1,2,a.bmp\n"
                                     "VOL_BACK,9",
                                     L"/s");
    // Keys are matched as written: a leading blank or other case is another key.
    EXPECT_TRUE(table.At(SKIN_START_BUTTON).image.empty());
    EXPECT_EQ(table.At(SKIN_START_BUTTON).x, 0);
    const SkinImage &stop = table.At(SKIN_STOP_BUTTON);
    EXPECT_EQ(stop.x, 7);
    EXPECT_EQ(stop.y, 8);
    EXPECT_EQ(stop.image, L"/s/second.bmp");
    // The last line, without a line break, is read too.
    EXPECT_EQ(table.At(SKIN_VOL_BACK).x, 9);
    EXPECT_EQ(table.At(SKIN_VOL_BACK).y, 2);
    for (int i = 0; i < SKIN_ENTRY_COUNT; ++i)
        EXPECT_EQ(table.At(static_cast<E_SKIN_ENTRY>(i)).image.find(L"comment"),
                  std::wstring::npos);
}

TEST(Skin, KeysAreTheTablesOwn) {
    EXPECT_STREQ(SkinTable::KeyName(SKIN_QORV_DIALOG), "QORV_DIALOG");
    EXPECT_STREQ(SkinTable::KeyName(SKIN_VOL_SWITCH), "VOL_SWITCH");
    EXPECT_STREQ(SkinTable::KeyName(SKIN_CHANGE_MODE), "CHANGE_MODE");
    EXPECT_EQ(SkinTable::KeyName(SKIN_ENTRY_COUNT), nullptr);
    EXPECT_EQ(SkinTable::KeyName(-1), nullptr);
}

TEST(Skin, LoadUsesTheGivenFolderOrFallsBack) {
    qorvtest::TempDir dir;
    const std::wstring base = Wide(dir.path());
    dir.write("mine/skin.def", "START_BUTTON,1,1,mine.bmp\n");
    dir.write("Skin/Default(500x375)/skin.def", "START_BUTTON,2,2,default.bmp\n");
    dir.write("Skin/Small(320x240)/skin.def", "START_BUTTON,3,3,small.bmp\n");

    SkinTable table;
    // A relative folder is taken in the base folder, never the current one.
    EXPECT_EQ(table.Load(L"mine", base), 1);
    EXPECT_EQ(table.At(SKIN_START_BUTTON).image, base + L"/mine/mine.bmp");
    EXPECT_EQ(table.Folder(), base);
    // Written elsewhere: "\" separators and another case still find it.
    EXPECT_EQ(table.Load(L"Skin\\DEFAULT(500x375)", base), 1);
    EXPECT_EQ(table.At(SKIN_START_BUTTON).x, 2);
    // An absolute folder is taken as it is.
    EXPECT_EQ(table.Load(base + L"/mine", L"/nowhere"), 1);
    EXPECT_EQ(table.At(SKIN_START_BUTTON).x, 1);

    // A folder without skin.def falls back to the default skin and returns 0.
    dir.write("empty/readme.txt", "");
    EXPECT_EQ(table.Load(L"empty", base), 0);
    EXPECT_EQ(table.At(SKIN_START_BUTTON).image, base + L"/Skin/Default(500x375)/default.bmp");
    EXPECT_EQ(table.SkinFolder(), base + L"/Skin/Default(500x375)");
    EXPECT_EQ(table.Load(L"", base), 0);
    EXPECT_EQ(table.At(SKIN_START_BUTTON).x, 2);

    // Without the default skin the small one is next.
    std::remove(dir.file("Skin/Default(500x375)/skin.def").c_str());
    EXPECT_EQ(table.Load(L"missing", base), 0);
    EXPECT_EQ(table.At(SKIN_START_BUTTON).image, base + L"/Skin/Small(320x240)/small.bmp");
}

TEST(Skin, NoFolderWithSkinDefThrowsTheProgramException) {
    qorvtest::TempDir dir;
    SkinTable table;
    try {
        table.Load(L"missing", Wide(dir.path()));
        FAIL() << "no exception";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), L"It failed from the specified folder to reading [skin.def].");
        ASSERT_FALSE(e.Trail().empty());
        EXPECT_STREQ(e.Trail()[0].sourceFile, L"SkinData");
    }
}

TEST(Skin, ButtonStateChoice) {
    struct Case {
        bool disabled, toggle, on, held, hover, focus;
        E_BUTTON_STATE state;
    };
    const Case cases[] = {
        {false, false, false, false, false, false, BUTTON_NORMAL},
        {false, false, false, false, true, false, BUTTON_HOVER},
        {false, false, false, true, true, false, BUTTON_PRESSED},
        {false, false, false, false, false, true, BUTTON_FOCUSED},
        {false, false, false, false, true, true, BUTTON_HOVER}, // hover wins over focus
        {false, false, false, true, false, true, BUTTON_PRESSED},
        {true, false, false, true, true, true, BUTTON_DISABLED},
        {true, true, true, false, false, false, BUTTON_DISABLED},
        // a toggle that is on: pressed look, and normal while held down
        {false, true, true, false, false, false, BUTTON_PRESSED},
        {false, true, true, false, true, true, BUTTON_PRESSED},
        {false, true, true, true, true, false, BUTTON_NORMAL},
        // a toggle that is off behaves like a push button
        {false, true, false, false, true, false, BUTTON_HOVER},
        {false, true, false, true, false, false, BUTTON_PRESSED},
    };
    int row = 0;
    for (const Case &c : cases) {
        ButtonLook look;
        look.disabled = c.disabled;
        look.toggle = c.toggle;
        look.on = c.on;
        look.held = c.held;
        look.hover = c.hover;
        look.focus = c.focus;
        EXPECT_EQ(ChooseButtonState(look), c.state) << "row " << row;
        ++row;
    }
}

TEST(Skin, AButtonImageOf60By100GivesA60By20Button) {
    EXPECT_EQ(ButtonStateHeight(100), 20);
    EXPECT_EQ(ButtonStateHeight(104), 20);
    EXPECT_EQ(ButtonStateHeight(4), 0);
}

TEST(Skin, SliderLayout) {
    // Track 100x10 at (50, 200), thumb 10x20 at (50, 195).
    const SliderLayout layout = LayOutSlider(50, 200, 100, 10, 50, 195, 10, 20);
    EXPECT_EQ(layout.rect.left, 50);
    EXPECT_EQ(layout.rect.top, 195);
    EXPECT_EQ(layout.rect.right, 150);
    EXPECT_EQ(layout.rect.bottom, 215);
    EXPECT_EQ(layout.travelStart, 50);
    EXPECT_EQ(layout.travelEnd, 140);
    // A thumb inside the track's height leaves the track's rectangle.
    const SliderLayout flat = LayOutSlider(0, 10, 60, 20, 0, 12, 6, 4);
    EXPECT_EQ(flat.rect.top, 10);
    EXPECT_EQ(flat.rect.bottom, 30);
}

TEST(Skin, SliderMaths) {
    // Track 100 wide at x 50, thumb 10 wide: travel 50..140, slider 100 wide.
    const SliderLayout layout = LayOutSlider(50, 200, 100, 10, 50, 195, 10, 20);
    struct Case {
        int pointer;
        int thumbX;
        int position;
    };
    const Case cases[] = {
        {0, 50, 0},     // far left
        {4, 50, 0},     // within half a thumb of the left edge
        {5, 50, 0},     // centred on the pointer: exactly the start
        {99, 140, 100}, // far right
        {96, 140, 100}, // past width - half
        {95, 140, 100}, // exactly width - half
        {50, 95, 50},   // middle
        {32, 77, 30},   // (77-50)/90*100 = 30
        {14, 59, 10},   // (59-50)/90*100 = 10
        {15, 60, 11},   // 11.11 cut to 11
    };
    for (const Case &c : cases) {
        const int x = ThumbXForPointer(layout, c.pointer, 10, 50);
        EXPECT_EQ(x, c.thumbX) << "pointer " << c.pointer;
        EXPECT_EQ(PositionOfThumb(layout, x), c.position) << "pointer " << c.pointer;
    }
    EXPECT_EQ(ThumbXForPosition(layout, 0, 0, 100), 50);
    EXPECT_EQ(ThumbXForPosition(layout, 100, 0, 100), 140);
    EXPECT_EQ(ThumbXForPosition(layout, 50, 0, 100), 95);
    EXPECT_EQ(ThumbXForPosition(layout, 33, 0, 100), 79); // 0.33*90 = 29.7 cut to 29

    // A track exactly as wide as the thumb: no travel, position 0 and the thumb stays.
    const SliderLayout equal = LayOutSlider(10, 0, 12, 8, 10, 0, 12, 8);
    EXPECT_EQ(equal.travelStart, equal.travelEnd);
    for (int pointer : {0, 6, 11}) {
        const int x = ThumbXForPointer(equal, pointer, 12, 10);
        EXPECT_EQ(x, 10) << pointer;
        EXPECT_EQ(PositionOfThumb(equal, x), 0) << pointer;
    }
    EXPECT_EQ(ThumbXForPosition(equal, 70, 0, 100), 10);
}

namespace {

// Width, height and bit depth from a BMP file's header; false when it is no BMP.
bool BmpSize(const std::string &path, int &width, int &height, int &bits) {
    const std::string bytes = qorvtest::TempDir::read(path);
    if (bytes.size() < 54 || bytes.compare(0, 2, "BM") != 0)
        return false;
    auto u32 = [&](std::size_t at) {
        return static_cast<int>(static_cast<unsigned char>(bytes[at]) |
                                static_cast<unsigned char>(bytes[at + 1]) << 8 |
                                static_cast<unsigned char>(bytes[at + 2]) << 16 |
                                static_cast<unsigned char>(bytes[at + 3]) << 24);
    };
    width = u32(18);
    height = u32(22);
    bits = static_cast<unsigned char>(bytes[28]);
    return true;
}

} // namespace

TEST(Skin, TheProgramsOwnSkinsHaveEveryEntry) {
    struct Case {
        const wchar_t *folder;
        int playerWidth, playerHeight;
    };
    const Case cases[] = {{L"Skin/Default(500x375)", 500, 375}, {L"Skin/Small(320x240)", 320, 240}};
    const std::wstring bin = Wide(qorvtest::BinDir());
    for (const Case &c : cases) {
        SkinTable table;
        ASSERT_EQ(table.Load(c.folder, bin), 1) << qorvpltest::Utf8(c.folder);
        const std::string def = qorvtest::TempDir::read(
            qorvtest::BinDir() + "/" + qorvpltest::Utf8(c.folder) + "/skin.def");
        // Every key is written, and the one comment line comes first.
        EXPECT_EQ(def.compare(0, 1, "#"), 0);
        for (int i = 0; i < SKIN_ENTRY_COUNT; ++i)
            EXPECT_NE(def.find(std::string("\n") + SkinTable::KeyName(i) + ","),
                      std::string::npos)
                << SkinTable::KeyName(i);
        EXPECT_EQ(table.At(SKIN_QORV_PLAYER).width, c.playerWidth);
        EXPECT_EQ(table.At(SKIN_QORV_PLAYER).height, c.playerHeight);
        EXPECT_GT(table.At(SKIN_EDIT_DIALOG).width, 0);
        EXPECT_GT(table.At(SKIN_EDIT_AREA).width, 0);
        // Every image is a 24-bit BMP; button strips hold five equal pictures.
        for (int i = 0; i < SKIN_ENTRY_COUNT; ++i) {
            const SkinImage &entry = table.At(static_cast<E_SKIN_ENTRY>(i));
            for (const std::wstring *image : {&entry.image, &entry.image2}) {
                if (image->empty())
                    continue;
                int width = 0, height = 0, bits = 0;
                ASSERT_TRUE(BmpSize(qorvpltest::Utf8(*image), width, height, bits))
                    << qorvpltest::Utf8(*image);
                EXPECT_EQ(bits, 24) << qorvpltest::Utf8(*image);
                const bool button = i >= SKIN_START_BUTTON && i <= SKIN_QUESTION_BUTTON;
                if (button) {
                    EXPECT_EQ(height % 5, 0) << qorvpltest::Utf8(*image);
                }
            }
        }
        EXPECT_EQ(table.At(SKIN_QORV_DIALOG).image.empty(), false);
        EXPECT_EQ(table.At(SKIN_CHANGE_MODE).image2.empty(), false);
    }
}
