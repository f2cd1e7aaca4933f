// The TrueType font's layout on the null driver: widths from FreeType's bitmap metrics (read
// independently through python3-freetype), line ends, wrapping and hanging punctuation,
// reference positions, the ASCII word wrap, face indexes and the glyph textures' lifetime.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BinDir.h"
#include "ChildTest.h"
#include "RunProcess.h"
#include "SceneTestSupport.h"
#include "TempDir.h"
#include "TestFontConfig.h"
#include "TextLines.h"
#include "foundation/Log.h"
#include "scene/CGUITTFace.h"
#include "scene/CGUITTFont.h"
#include "scene/CGUITTGlyph.h"

using irr::core::rect;
using irr::gui::CGUITTFace;
using irr::gui::CGUITTFont;
using irr::gui::CGUITTGlyph;
using qorvtest::GlyphMetrics;

namespace {

::testing::Environment *const g_fonts =
    ::testing::AddGlobalTestEnvironment(new qorvtest::TestFontEnvironment);

constexpr int kSize = 30;
constexpr int kKerning = 2;

std::string Sans() {
    return qorvtest::TestFontEnvironment::Current()->Font("DejaVuSans.ttf");
}
std::string Gothic() {
    return qorvtest::TestFontEnvironment::Current()->Font("ipag.ttf");
}

// Width of one character by the rules: bitmap width + left when above 0, else half an em
// below U+2000 and a full em from there.
int Width(const std::map<wchar_t, GlyphMetrics> &m, wchar_t c) {
    const GlyphMetrics &g = m.at(c);
    if (g.index != 0 && g.width + g.left > 0) {
        return g.width + g.left;
    }
    return static_cast<unsigned>(c) < 0x2000 ? kSize / 2 : kSize;
}

class TTFontLayout : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(device_.ok());
        sans_ = Attach(Sans(), 0, kSize);
        gothic_ = Attach(Gothic(), 0, kSize);
        ASSERT_NE(sans_, nullptr);
        ASSERT_NE(gothic_, nullptr);
        sansM_ = qorvtest::ReadMetrics(Sans(), 0, kSize, L"HAe \x0F00\x3000\U0001F600\U00020B9F,.");
        gothicM_ =
            qorvtest::ReadMetrics(Gothic(), 0, kSize, L"\x3042\x3002\x3001\x3000 \U00020B9F\x5B57");
    }
    void TearDown() override {
        for (CGUITTFont *font : fonts_) {
            font->drop();
        }
        for (CGUITTFace *face : faces_) {
            face->drop();
        }
    }
    CGUITTFont *Attach(const std::string &file, unsigned index, unsigned size) {
        CGUITTFace *face = new CGUITTFace();
        faces_.push_back(face);
        if (!face->openFile(file.c_str(), index)) {
            return nullptr;
        }
        CGUITTFont *font = new CGUITTFont(device_.gui());
        fonts_.push_back(font);
        if (!font->bindFace(face, size)) {
            return nullptr;
        }
        font->setKerningWidth(kKerning);
        return font;
    }
    std::vector<int> Widths(CGUITTFont *font, const wchar_t *text, const rect<irr::s32> &box,
                            int mode) {
        const irr::u32 n = font->getLineCount(text, box, mode);
        std::vector<int> widths(n, -1);
        font->getLineBreaks(text, box, mode, widths.data(), n);
        return widths;
    }
    int S(wchar_t c) { return Width(sansM_, c) + kKerning; }
    int G(wchar_t c) { return Width(gothicM_, c) + kKerning; }

    qorvtest::SceneDevice device_;
    std::vector<CGUITTFace *> faces_;
    std::vector<CGUITTFont *> fonts_;
    CGUITTFont *sans_ = nullptr;
    CGUITTFont *gothic_ = nullptr;
    std::map<wchar_t, GlyphMetrics> sansM_;
    std::map<wchar_t, GlyphMetrics> gothicM_;
};

TEST_F(TTFontLayout, CharacterWidthsFollowBitmapMetrics) {
    struct Case {
        bool gothic;
        wchar_t c;
        int expected;
    };
    const Case cases[] = {
        {false, L'H', sansM_.at(L'H').width + sansM_.at(L'H').left},
        {false, L'e', sansM_.at(L'e').width + sansM_.at(L'e').left},
        {false, L' ', 15},   // no pixels: half an em
        {false, 0x0F00, 15}, // missing below U+2000
        {false, 0x3000, 30}, // missing from U+2000
        {false, 0x1F600, sansM_.at(0x1F600).width + sansM_.at(0x1F600).left}, // above U+FFFF
        // Missing above U+FFFF: IPA Gothic, which has it, draws it for DejaVu Sans.
        {false, 0x20B9F, gothicM_.at(0x20B9F).width + gothicM_.at(0x20B9F).left},
        {true, 0x3000, 30}, // ideographic space: no pixels, a full em
        {true, L' ', 15},
        {true, 0x20B9F, gothicM_.at(0x20B9F).width + gothicM_.at(0x20B9F).left},
        {true, 0x3002, gothicM_.at(0x3002).width + gothicM_.at(0x3002).left},
    };
    for (const Case &c : cases) {
        CGUITTFont *font = c.gothic ? gothic_ : sans_;
        EXPECT_EQ(font->advanceOf(c.c), c.expected) << std::hex << static_cast<unsigned>(c.c);
    }
    EXPECT_EQ(sansM_.at(L'H').width, 18);
    EXPECT_EQ(sansM_.at(0x1F600).index, sans_->glyphIndexFor(0x1F600));
    EXPECT_EQ(sans_->glyphIndexFor(0x0F00), 0u);
}

TEST_F(TTFontLayout, GlyphTableAndTextureSides) {
    const irr::u32 e = sans_->glyphIndexFor(L'e');
    ASSERT_EQ(e, sansM_.at(L'e').index);
    const CGUITTGlyph *glyph = sans_->glyph(e);
    ASSERT_NE(glyph, nullptr);
    EXPECT_TRUE(glyph->isCached());
    const GlyphMetrics &m = sansM_.at(L'e');
    EXPECT_EQ(static_cast<int>(glyph->antiAliased().width), m.width);
    EXPECT_EQ(static_cast<int>(glyph->antiAliased().rows), m.rows);
    EXPECT_EQ(glyph->antiAliased().left, m.left);
    EXPECT_EQ(glyph->antiAliased().top, m.top);
    EXPECT_EQ(static_cast<int>(glyph->monochrome().width), m.monoWidth);
    EXPECT_EQ(static_cast<int>(glyph->monochrome().rows), m.monoRows);
    EXPECT_EQ(glyph->grey().size(), static_cast<size_t>(m.width * m.rows));
    // "e" at 30 px: 16 × 18 grey (next power above: 32), 15 × 17 monochrome (not below: 16
    // and 32, square 32).
    ASSERT_EQ(m.width, 16);
    EXPECT_EQ(glyph->antiAliased().textureWidth, 32u);
    EXPECT_EQ(glyph->antiAliased().textureHeight, 32u);
    EXPECT_EQ(glyph->monochrome().textureWidth, 32u);
    EXPECT_NE(glyph->antiAliased().texture, nullptr);
    EXPECT_NE(glyph->monochrome().texture, nullptr);

    struct Side {
        irr::u32 side, above, notBelow;
    };
    for (const Side &s :
         {Side{0, 1, 1}, Side{1, 2, 1}, Side{15, 16, 16}, Side{16, 32, 16}, Side{17, 32, 32},
          Side{64, 128, 64},
          // No u32 holds a power of two above these: none is made.
          Side{0x7FFFFFFFu, 0x80000000u, 0x80000000u}, Side{0x80000000u, 0, 0x80000000u},
          Side{0x80000001u, 0, 0}, Side{0xFFFFFFFFu, 0, 0}}) {
        EXPECT_EQ(CGUITTGlyph::powerAbove(s.side), s.above) << s.side;
        EXPECT_EQ(CGUITTGlyph::powerNotBelow(s.side), s.notBelow) << s.side;
    }
    // Element i stands for glyph index i + 1; index 0 has none.
    EXPECT_EQ(sans_->glyph(0), nullptr);
    EXPECT_EQ(sans_->glyph(100000), nullptr);
}

TEST_F(TTFontLayout, SizesThatMakeNoGlyphAreRefused) {
    struct Case {
        irr::u32 size;
        bool taken;
    };
    // 0 pixels draws nothing; above 4096 no glyph fits a texture; a negative size as the
    // caption code once passed it is a size of four thousand million.
    for (const Case &c : {Case{0, false}, Case{1, true}, Case{4096, true}, Case{4097, false},
                          Case{65535, false}, Case{static_cast<irr::u32>(-10), false}}) {
        EXPECT_EQ(Attach(Sans(), 0, c.size) != nullptr, c.taken) << c.size;
    }
}

TEST_F(TTFontLayout, GlyphTooLargeForATextureIsRefusedOnce) {
    CGUITTFont *largest = Attach(Sans(), 0, 4096);
    ASSERT_NE(largest, nullptr);
    // At 4096 pixels FreeType draws U+2031 6658 × 3098: wider than the largest texture side.
    const irr::u32 index = largest->glyphIndexFor(0x2031);
    ASSERT_NE(index, 0u);
    const CGUITTGlyph *glyph = largest->glyph(index);
    ASSERT_NE(glyph, nullptr);
    EXPECT_TRUE(glyph->isRefused());
    EXPECT_FALSE(glyph->isCached());
    EXPECT_EQ(glyph->antiAliased().texture, nullptr);
    EXPECT_EQ(glyph->monochrome().texture, nullptr);
    // It takes the room of a full em and draws nothing, however often it is asked for.
    EXPECT_EQ(largest->advanceOf(0x2031), 4096);
    EXPECT_EQ(largest->glyphIndexFor(0x2031), index);
    EXPECT_TRUE(glyph->isRefused());
    // The full stop at the same size (422 × 508, in a 512 square) is drawn.
    const CGUITTGlyph *stop = largest->glyph(largest->glyphIndexFor(L'.'));
    ASSERT_NE(stop, nullptr);
    EXPECT_TRUE(stop->isCached());
    EXPECT_EQ(stop->antiAliased().textureWidth, 512u);
}

TEST_F(TTFontLayout, LineEndsAndEmptyTexts) {
    const rect<irr::s32> box(0, 0, 1000, 200);
    EXPECT_EQ(sans_->getLineCount(L"", box, 1), 0u);
    EXPECT_EQ(sans_->getLineCount(nullptr, box, 1), 0u);
    EXPECT_EQ(sans_->getLineCount(L"\n", box, 0), 2u);
    const auto empty = sans_->getLineBreaks(L"", box, 1, nullptr, 0);
    EXPECT_EQ(empty.Width, 0u);
    EXPECT_EQ(empty.Height, 30u);

    struct Case {
        const wchar_t *text;
        std::vector<int> widths;
    };
    const Case cases[] = {
        {L"HA\r\nH", {S(L'H') + S(L'A'), S(L'H')}}, // CR LF: one line end
        {L"H\rA", {S(L'H'), S(L'A')}},
        {L"H\n\rA", {S(L'H'), 0, S(L'A')}}, // LF CR: two
        {L"H\r\n\r\nA", {S(L'H'), 0, S(L'A')}},
        {L"H\n", {S(L'H'), 0}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Widths(sans_, c.text, box, 1), c.widths);
        const auto size = sans_->getLineBreaks(c.text, box, 1, nullptr, 0);
        EXPECT_EQ(size.Height, 30u * c.widths.size());
    }
    const auto dimension = sans_->getDimension(L"HH\nH");
    EXPECT_EQ(static_cast<int>(dimension.Width), 2 * S(L'H'));
    EXPECT_EQ(dimension.Height, 60u);
    // A capacity smaller than the line count is respected.
    int one[2] = {-1, -7};
    sans_->getLineBreaks(L"H\nA", box, 1, one, 1);
    EXPECT_EQ(one[0], S(L'H'));
    EXPECT_EQ(one[1], -7);
}

TEST_F(TTFontLayout, OnlyReturnModesWrap) {
    // Room for two "H" and a little more, not for three.
    const rect<irr::s32> box(10, 0, 10 + 2 * S(L'H') + 3, 100);
    const wchar_t *text = L"HHHHH";
    for (int mode = 0; mode < 6; ++mode) {
        const bool wraps = mode == 1 || mode == 3 || mode == 5;
        EXPECT_EQ(sans_->getLineCount(text, box, mode), wraps ? 3u : 1u) << mode;
    }
    EXPECT_EQ(Widths(sans_, text, box, 1), (std::vector<int>{2 * S(L'H'), 2 * S(L'H'), S(L'H')}));
    const auto size = sans_->getLineBreaks(text, box, 3, nullptr, 0);
    EXPECT_EQ(static_cast<int>(size.Width), 2 * S(L'H'));
    EXPECT_EQ(size.Height, 90u);
    // A single character wider than the box is never wrapped off its line.
    EXPECT_EQ(sans_->getLineCount(L"H", rect<irr::s32>(0, 0, 3, 30), 1), 1u);
}

TEST_F(TTFontLayout, PunctuationHangsAtTheLineEnd) {
    const int a = G(0x3042);
    const int stop = G(0x3002);
    const rect<irr::s32> box(0, 0, 2 * a + 1, 200);
    // One full stop past the edge stays on the line.
    EXPECT_EQ(Widths(gothic_, L"\x3042\x3042\x3002", box, 1), (std::vector<int>{2 * a + stop}));
    // Two in a row: the first is followed by the same character and does not hang; a line
    // never begins with a full stop, so the character before them goes down with both.
    EXPECT_EQ(Widths(gothic_, L"\x3042\x3042\x3002\x3002", box, 1),
              (std::vector<int>{a, a + 2 * stop}));
    // Without room a plain character breaks.
    EXPECT_EQ(Widths(gothic_, L"\x3042\x3042\x3042", box, 1), (std::vector<int>{2 * a, a}));

    struct Hang {
        wchar_t c, next;
        bool hangs;
    };
    for (const Hang &h :
         {Hang{0x3001, 0, true}, Hang{0x3002, 0x3042, true}, Hang{0xFF0C, 0, true},
          Hang{0xFF0E, 0, true}, Hang{L',', L'a', true}, Hang{L'.', 0, true}, Hang{0xFF61, 0, true},
          Hang{L'.', L'.', false}, Hang{0x3002, 0x3002, false}, Hang{L'!', 0, false},
          Hang{0x3042, 0, false}}) {
        EXPECT_EQ(CGUITTFont::mayHangAtLineEnd(h.c, h.next), h.hangs)
            << std::hex << static_cast<unsigned>(h.c);
    }
}

TEST_F(TTFontLayout, ReferencePositionsPlaceTheBlock) {
    const GlyphMetrics &h = sansM_.at(L'H');
    const rect<irr::s32> box(100, 50, 300, 150); // 200 × 100
    const int line = S(L'H');
    struct Case {
        int position;
        int top; // first line's top
        int x;   // line start
    };
    const Case cases[] = {
        {0, 50 + (100 - 30) / 2 - 2, 100 + (200 - line) / 2},
        {1, 50, 100},
        {2, 50, 100 + (200 - line) / 2},
        {3, 50, 100 + 200 - line - 2},
        {4, 50 + (100 - 30) / 2 - 2, 100},
        {5, 50 + (100 - 30) / 2 - 2, 100 + 200 - line - 2},
        {6, 50 + 100 - 30 - 2, 100 + 200 - line - 2},
        {7, 50 + 100 - 30 - 2, 100 + (200 - line) / 2},
        {8, 50 + 100 - 30 - 2, 100},
    };
    for (const Case &c : cases) {
        const rect<irr::s32> bounds = sans_->getTextBounds(L"H", box, c.position, 0);
        const int left = c.x + h.left;
        const int top = c.top + 30 - h.top;
        // The box starts empty at the first line's start, then takes the glyph's box.
        EXPECT_EQ(bounds, rect<irr::s32>(c.x, c.top, left + h.width, top + h.rows))
            << "position " << c.position;
    }
    // Bottom right: the block's bottom 2 px above the rectangle's, each line's right end 2 px
    // left of its right edge. Lines: "HH" and "H".
    const rect<irr::s32> two = sans_->getTextBounds(L"HH\nH", box, 6, 0);
    const int top = 50 + 100 - 60 - 2;
    const int x0 = 300 - 2 * line - 2;
    EXPECT_EQ(two.UpperLeftCorner.X, x0);
    EXPECT_EQ(two.UpperLeftCorner.Y, top);
    EXPECT_EQ(two.LowerRightCorner.X, 300 - 2 - line + h.left + h.width);
    EXPECT_EQ(two.LowerRightCorner.Y, std::max(top + 60 - h.top + h.rows, top + 60));
    // Odd differences truncate toward zero: 199 - line is odd or even, (x)/2 as C does.
    const rect<irr::s32> odd(0, 0, 199, 31);
    const rect<irr::s32> centred = sans_->getTextBounds(L"H", odd, 0, 0);
    EXPECT_EQ(centred.UpperLeftCorner.X, (199 - line) / 2);
    EXPECT_EQ(centred.UpperLeftCorner.Y, (31 - 30) / 2 - 2);
    EXPECT_EQ(centred.LowerRightCorner.X, (199 - line) / 2 + h.left + h.width);
}

TEST_F(TTFontLayout, CharacterFromPosition) {
    const int h = Width(sansM_, L'H'); // no kerning in this measure
    struct Case {
        int x, index;
    };
    for (const Case &c : {Case{-5, 0}, Case{1, 0}, Case{h, 0}, Case{h + 1, 1}, Case{2 * h, 1},
                          Case{2 * h + 1, -1}}) {
        EXPECT_EQ(sans_->getCharacterFromPos(L"HH", c.x), c.index) << c.x;
    }
    EXPECT_EQ(sans_->getCharacterFromPos(L"", 0), -1);
}

TEST_F(TTFontLayout, AsciiWordWrapRewritesTheCallersText) {
    // Room for "HH " and a little, not for "HH H".
    const rect<irr::s32> box(0, 0, 2 * S(L'H') + S(L' ') + 2, 200);
    struct Case {
        std::wstring text;
        int mode;
        std::wstring expected;
    };
    const Case cases[] = {
        {L"HH HH", 1, L"HH\nHH"},
        {L"HH HH", 3, L"HH\nHH"},
        {L"HH HH", 5, L"HH\nHH"},
        {L"HH HH", 0, L"HH HH"}, // no wrapping mode
        {L"HH HH", 2, L"HH HH"},
        {L"HHHHH", 1, L"HHHHH"}, // nothing to break at: the drawing's own wrap breaks it
        {L"HH HH\x3002", 1, L"HH HH\x3002"}, // not all ASCII
        {L"HH\tHH", 1, L"HH\nHH"},
        {L"H\nHH HH", 1, L"H\nHH\nHH"},
        {L"HH HH HH", 1, L"HH\nHH\nHH"},
        {L"", 1, L""},
    };
    for (const Case &c : cases) {
        std::wstring text = c.text;
        sans_->wrapAsciiWords(text.data(), box, c.mode);
        EXPECT_EQ(text, c.expected) << c.mode;
    }
    std::wstring broken = L"HHHHH";
    sans_->wrapAsciiWords(broken.data(), box, 1);
    EXPECT_EQ(sans_->getLineCount(broken.c_str(), box, 1), 3u);
}

TEST_F(TTFontLayout, FaceIndexSelectsTheFaceOfACollection) {
    qorvtest::TempDir dir;
    const std::string collection = dir.file("pair.ttc");
    const std::string script = "import sys\n"
                               "from fontTools.ttLib import TTFont, TTCollection\n"
                               "c = TTCollection()\n"
                               "c.fonts = [TTFont(sys.argv[1]), TTFont(sys.argv[2])]\n"
                               "c.save(sys.argv[3])\n";
    const qorvtest::ProcessResult made = qorvtest::RunProcess(
        qorvtest::Python(), {"-c", script, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                             "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", collection});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    struct Case {
        unsigned index;
        int bitmap, width;
    };
    for (const Case &c : {Case{0, 18, 20}, Case{1, 21, 23}}) {
        CGUITTFont *font = Attach(collection, c.index, kSize);
        ASSERT_NE(font, nullptr);
        const CGUITTGlyph *glyph = font->glyph(font->glyphIndexFor(L'H'));
        ASSERT_NE(glyph, nullptr);
        EXPECT_EQ(static_cast<int>(glyph->antiAliased().width), c.bitmap) << c.index;
        EXPECT_EQ(font->advanceOf(L'H'), c.width) << c.index;
        const auto m = qorvtest::ReadMetrics(collection, static_cast<int>(c.index), kSize, L"H");
        EXPECT_EQ(m.at(L'H').width, c.bitmap);
    }
    CGUITTFace missing;
    EXPECT_FALSE(missing.openFile(collection.c_str(), 2));
    EXPECT_FALSE(missing.isLoaded());
}

TEST_F(TTFontLayout, AFontInAFolderShiftJisCannotSpellOpens) {
    // The engine's narrow paths are the file's own UTF-8 name.
    qorvtest::TempDir dir;
    const std::string bytes = qorvtest::TempDir::read(Gothic());
    for (const std::string folder : {"café", "Müller/\xF0\x9F\x8E\xAD", "日本語"}) {
        const std::string path = dir.write(folder + "/gothic.ttf", bytes);
        CGUITTFace face;
        EXPECT_TRUE(face.openFile(path.c_str(), 0)) << path;
        EXPECT_GT(face.getGlyphCount(), 12000u) << path;
    }
}

TEST_F(TTFontLayout, FacesAndAttachmentFailures) {
    CGUITTFace face;
    EXPECT_FALSE(face.openFile("/nonexistent/font.ttf", 0));
    EXPECT_FALSE(face.openFile(nullptr, 0));
    EXPECT_EQ(face.getGlyphCount(), 0u);
    // Opening again releases the face that was open.
    ASSERT_TRUE(face.openFile(Sans().c_str(), 0));
    const irr::u32 sansGlyphs = face.getGlyphCount();
    ASSERT_TRUE(face.openFile(Gothic().c_str(), 0));
    EXPECT_NE(face.getGlyphCount(), sansGlyphs);
    EXPECT_GT(face.getGlyphCount(), 12000u);

    CGUITTFont unattached(device_.gui());
    CGUITTFace closed;
    EXPECT_FALSE(unattached.bindFace(&closed, 30));
    EXPECT_FALSE(unattached.bindFace(nullptr, 30));
    // No face: no lines, no size, no character.
    const rect<irr::s32> box(0, 0, 100, 100);
    EXPECT_EQ(unattached.getLineCount(L"HH", box, 1), 0u);
    EXPECT_EQ(unattached.getDimension(L"HH"), irr::core::dimension2d<irr::u32>(0, 0));
    EXPECT_EQ(unattached.getLineBreaks(L"HH", box, 1, nullptr, 0),
              irr::core::dimension2d<irr::u32>(0, 0));
    EXPECT_EQ(unattached.getCharacterFromPos(L"HH", 1), -1);
    unattached.draw(L"HH", box, irr::video::SColor(255, 255, 255, 255));
    unattached.drawWrapped(L"HH", box, irr::video::SColor(255, 255, 255, 255), 0, 0, nullptr, true,
                           2, irr::video::SColor(255, 0, 0, 0), 4);

    CGUITTFont noDriver(nullptr);
    EXPECT_FALSE(noDriver.bindFace(&face, 30));
    EXPECT_EQ(sans_->getType(), irr::gui::EGFT_CUSTOM);
    sans_->setKerningHeight(7);
    EXPECT_EQ(sans_->getKerningHeight(), 7);
    EXPECT_EQ(sans_->getKerningWidth(L"a", L"b"), kKerning);
}

TEST_F(TTFontLayout, RenderingLeavesTheCreationFlags) {
    irr::video::IVideoDriver *driver = device_.driver();
    struct Flags {
        bool always16, always32, mipMaps;
    };
    for (const Flags &f :
         {Flags{true, false, true}, Flags{false, true, false}, Flags{false, false, true}}) {
        driver->setTextureCreationFlag(irr::video::ETCF_ALWAYS_16_BIT, f.always16);
        driver->setTextureCreationFlag(irr::video::ETCF_ALWAYS_32_BIT, f.always32);
        driver->setTextureCreationFlag(irr::video::ETCF_CREATE_MIP_MAPS, f.mipMaps);
        CGUITTFont *font = Attach(Sans(), 0, 20 + (f.always16 ? 1 : 0) + (f.mipMaps ? 2 : 0));
        ASSERT_NE(font, nullptr);
        font->getDimension(L"Flags");
        EXPECT_EQ(driver->getTextureCreationFlag(irr::video::ETCF_ALWAYS_16_BIT), f.always16);
        EXPECT_EQ(driver->getTextureCreationFlag(irr::video::ETCF_ALWAYS_32_BIT), f.always32);
        EXPECT_EQ(driver->getTextureCreationFlag(irr::video::ETCF_CREATE_MIP_MAPS), f.mipMaps);
    }
}

// A glyph has one owner: attaching again, sharing one face between fonts and destroying in
// either order remove every texture exactly once.
TEST_F(TTFontLayout, GlyphTexturesAreRemovedOnce) {
    irr::video::IVideoDriver *driver = device_.driver();
    for (bool fontsFirst : {true, false}) {
        const irr::u32 start = driver->getTextureCount();
        CGUITTFace *face = new CGUITTFace();
        ASSERT_TRUE(face->openFile(Sans().c_str(), 0));
        CGUITTFont *one = new CGUITTFont(device_.gui());
        CGUITTFont *two = new CGUITTFont(device_.gui());
        for (irr::u32 size : {12u, 30u, 51u}) {
            ASSERT_TRUE(one->bindFace(face, size));
            one->getDimension(L"Hello");
        }
        // "Hello": four glyphs, two textures each.
        EXPECT_EQ(driver->getTextureCount(), start + 8);
        ASSERT_TRUE(two->bindFace(face, 30));
        two->getDimension(L"Hol");
        EXPECT_EQ(driver->getTextureCount(), start + 8 + 6);
        ASSERT_TRUE(one->bindFace(face, 51)); // the same face again
        EXPECT_EQ(driver->getTextureCount(), start + 6);
        one->getDimension(L"He");
        if (fontsFirst) {
            one->drop();
            two->drop();
            face->drop();
        } else {
            face->drop(); // the fonts still hold it
            two->drop();
            EXPECT_EQ(driver->getTextureCount(), start + 4);
            one->drop();
        }
        EXPECT_EQ(driver->getTextureCount(), start);
    }
}

TEST_F(TTFontLayout, DetachDropsGlyphsAndDrawsNothing) {
    irr::video::IVideoDriver *driver = device_.driver();
    const irr::u32 start = driver->getTextureCount();
    CGUITTFont *font = Attach(Sans(), 0, 25);
    ASSERT_NE(font, nullptr);
    font->getDimension(L"AH");
    EXPECT_EQ(driver->getTextureCount(), start + 4);
    font->detach();
    EXPECT_FALSE(font->isAttached());
    EXPECT_EQ(driver->getTextureCount(), start);
    EXPECT_EQ(font->getLineCount(L"AH", rect<irr::s32>(0, 0, 100, 100), 0), 0u);
    font->draw(L"AH", rect<irr::s32>(0, 0, 100, 100), irr::video::SColor(255, 0, 0, 0));
    EXPECT_EQ(driver->getTextureCount(), start);
}

} // namespace

namespace {

//! The log lines of the engine that `act` writes from `from` on.
template <class Act> std::vector<std::string> LoggedLines(Act act, const std::string &from) {
    qorvtest::TempDir logs;
    qorv::Log::SetLevel(5);
    qorv::Log::SetMode(qorv::E_LANGUAGE_ENGLISH);
    qorv::Log::SetDir(logs.path());
    qorv::Log::Clear();
    act();
    qorv::Log::SetLevel(0);
    qorv::Log::SetDir("");
    std::vector<std::string> lines;
    for (const std::string &line :
         qorvtest::Lines(qorvtest::TempDir::read(logs.path() + "/VynPlayer.log"))) {
        const std::size_t at = line.find(from);
        if (at != std::string::npos)
            lines.push_back(line.substr(at));
    }
    return lines;
}

//! A copy of `source` whose table `tag` is damaged: its length in the table directory cut to
//! 16 bytes, or (`overwrite`) its bytes all 0xFF. Font files are big-endian.
std::string DamagedCopy(const std::string &source, const std::string &target, const char *tag,
                        bool overwrite) {
    std::string bytes = qorvtest::TempDir::read(source);
    const auto u16 = [&](std::size_t at) {
        return static_cast<unsigned>(static_cast<unsigned char>(bytes[at])) << 8 |
               static_cast<unsigned char>(bytes[at + 1]);
    };
    const auto u32 = [&](std::size_t at) { return u16(at) << 16 | u16(at + 2); };
    const unsigned tables = u16(4);
    for (unsigned i = 0; i < tables; ++i) {
        const std::size_t entry = 12 + 16 * static_cast<std::size_t>(i);
        if (bytes.compare(entry, 4, tag) != 0)
            continue;
        if (overwrite) {
            std::fill(bytes.begin() + u32(entry + 8),
                      bytes.begin() + u32(entry + 8) + u32(entry + 12), '\xFF');
        } else {
            bytes[entry + 12] = bytes[entry + 13] = bytes[entry + 14] = 0;
            bytes[entry + 15] = 16;
        }
    }
    std::ofstream(target, std::ios::binary) << bytes;
    return target;
}

} // namespace

TEST_F(TTFontLayout, LettersTheFaceLacksComeFromAnInstalledFontThatHasThem) {
    // DejaVu Sans has no kana; IPA Gothic has no Hebrew (the test's fonts are these two and
    // IPA Mincho, which fontconfig ranks after IPA Gothic).
    const std::map<wchar_t, GlyphMetrics> hebrew =
        qorvtest::ReadMetrics(Sans(), 0, kSize, L"\x05D0");
    const struct {
        CGUITTFont *font;
        wchar_t c;
        int width;
    } cases[] = {
        {sans_, 0x3042, gothicM_.at(0x3042).width + gothicM_.at(0x3042).left},
        {gothic_, 0x05D0, hebrew.at(0x05D0).width + hebrew.at(0x05D0).left},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(static_cast<unsigned>(c.c));
        const irr::u32 index = c.font->glyphIndexFor(c.c);
        EXPECT_GE(index, 1u << 24); // another face's glyph
        EXPECT_EQ(c.font->advanceOf(c.c), c.width);
        const CGUITTGlyph *glyph = c.font->glyph(index);
        ASSERT_NE(glyph, nullptr);
        EXPECT_TRUE(glyph->isCached());
        EXPECT_GT(glyph->antiAliased().width, 0u);
    }
}

TEST_F(TTFontLayout, ALetterNoInstalledFontHasIsToldOnce) {
    // No font of the test's has Tibetan.
    const std::vector<std::string> lines = LoggedLines(
        [&] {
            for (int round = 0; round < 3; ++round) {
                EXPECT_EQ(sans_->glyphIndexFor(0x0F01), 0u);
                EXPECT_EQ(gothic_->glyphIndexFor(0x0F01), 0u);
                EXPECT_EQ(sans_->getDimension(L"A\x0F01").Width,
                          static_cast<irr::u32>(S(L'A') + kSize / 2 + kKerning));
            }
            // A tab and a zero-width space ask no other font.
            EXPECT_LT(sans_->glyphIndexFor(L'\t'), 1u << 24);
            EXPECT_LT(gothic_->glyphIndexFor(0x200B), 1u << 24);
        },
        "Font: ");
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Font: no font of the system has the letter U+0F01; it is not drawn."}));
}

// Drawn for a script line, the letter is told at that line, once for each line that draws it:
// a caption redrawn every frame tells it once, another line tells it again.
TEST_F(TTFontLayout, ALetterNoInstalledFontHasIsToldOnceAtEachLineThatDrawsIt) {
    const std::vector<std::string> lines = LoggedLines(
        [&] {
            for (const int line : {12, 13, 12, 13}) {
                const qorv::Log::ScriptLineScope drawing(line);
                for (int frame = 0; frame < 3; ++frame) {
                    EXPECT_EQ(sans_->glyphIndexFor(0x0F02), 0u);
                    EXPECT_EQ(sans_->getDimension(L"A\x0F02").Width,
                              static_cast<irr::u32>(S(L'A') + kSize / 2 + kKerning));
                }
            }
        },
        "Script line ");
    const std::string told = "Font: no font of the system has the letter U+0F02; it is not drawn.";
    EXPECT_EQ(lines,
              (std::vector<std::string>{"Script line 12: " + told, "Script line 13: " + told}));
    // The same line of an interrupt script is another line.
    const std::vector<std::string> interrupt = LoggedLines(
        [&] {
            const qorv::Log::ScriptLineScope drawing(12);
            const qorv::Log::InterruptScope interrupting(true);
            EXPECT_EQ(sans_->glyphIndexFor(0x0F02), 0u);
            EXPECT_EQ(sans_->glyphIndexFor(0x0F02), 0u);
        },
        "script line ");
    EXPECT_EQ(interrupt, (std::vector<std::string>{"script line 12: " + told}));
}

TEST_F(TTFontLayout, CombiningMarksJoinTheirLetter) {
    // A mark takes no width of its own: it is drawn over the letter before it.
    const struct {
        const wchar_t *marked;
        const wchar_t *bare;
    } cases[] = {{L"e\x0301", L"e"}, {L"He\x0301\x0323H", L"HeH"}, {L"\x05D0\x05B8", L"\x05D0"}};
    for (const auto &c : cases) {
        EXPECT_EQ(sans_->getDimension(c.marked).Width, sans_->getDimension(c.bare).Width);
    }
    EXPECT_NE(sans_->glyphIndexFor(0x0301), 0u); // it is drawn, from the face itself
    EXPECT_LT(sans_->glyphIndexFor(0x0301), 1u << 24);
    EXPECT_EQ(sans_->getCharacterFromPos(L"e\x0301x", S(L'e') - kKerning), 0);
}

TEST_F(TTFontLayout, ADamagedFontIsToldOnceAndAnotherFontDrawsItsLetters) {
    const std::string folder = qorvtest::TestFontEnvironment::Current()->FontFolder();
    const struct {
        const char *name;
        const char *tag;
        bool overwrite;
    } cases[] = {{"cut-glyf.ttf", "glyf", false},
                 {"garbled-glyf.ttf", "glyf", true},
                 {"garbled-loca.ttf", "loca", true}};
    std::vector<std::string> expected;
    std::vector<CGUITTFont *> damaged;
    for (const auto &c : cases) {
        const std::string path = DamagedCopy(Sans(), folder + "/" + c.name, c.tag, c.overwrite);
        damaged.push_back(Attach(path, 0, kSize));
        ASSERT_NE(damaged.back(), nullptr) << c.name; // the file still opens
        expected.push_back("Font: " + path +
                           " draws no glyph (the font file is damaged); another font draws the "
                           "text.");
    }
    const std::vector<std::string> lines = LoggedLines(
        [&] {
            for (CGUITTFont *font : damaged) {
                for (const wchar_t *text : {L"He", L"HeH e"}) {
                    EXPECT_EQ(font->getDimension(text).Width, sans_->getDimension(text).Width);
                }
                EXPECT_GE(font->glyphIndexFor(L'H'), 1u << 24);
                EXPECT_EQ(font->glyphIndexFor(L' '), sans_->glyphIndexFor(L' ')); // a blank
            }
        },
        "Font: ");
    EXPECT_EQ(lines, expected);
}

namespace {

//! One field of a font table written over: `bytes` (big-endian) at `offset` in table `tag`.
struct TablePatch {
    const char *tag;
    std::size_t offset;
    std::vector<unsigned char> bytes;
};

//! A copy of `source` as `target` with `patches` written over its tables.
std::string LyingCopy(const std::string &source, const std::string &target,
                      const std::vector<TablePatch> &patches) {
    std::string bytes = qorvtest::TempDir::read(source);
    const auto u16 = [&](std::size_t at) {
        return static_cast<unsigned>(static_cast<unsigned char>(bytes[at])) << 8 |
               static_cast<unsigned char>(bytes[at + 1]);
    };
    const auto u32 = [&](std::size_t at) { return u16(at) << 16 | u16(at + 2); };
    for (const TablePatch &patch : patches) {
        for (unsigned i = 0; i < u16(4); ++i) {
            const std::size_t entry = 12 + 16 * static_cast<std::size_t>(i);
            if (bytes.compare(entry, 4, patch.tag) == 0) {
                std::copy(patch.bytes.begin(), patch.bytes.end(),
                          bytes.begin() + u32(entry + 8) + patch.offset);
            }
        }
    }
    std::ofstream(target, std::ios::binary) << bytes;
    return target;
}

// head: unitsPerEm at 18, the glyph box (xMin, yMin, xMax, yMax) at 36; maxp: numGlyphs at 4.
const TablePatch kEmOf16 = {"head", 18, {0x00, 0x10}};
const TablePatch kEmOf20000 = {"head", 18, {0x4E, 0x20}};
const TablePatch kBoxOfAllInt16 = {"head", 36, {0x80, 0, 0x80, 0, 0x7F, 0xFF, 0x7F, 0xFF}};
const TablePatch kBoxOf16 = {"head", 36, {0xFF, 0xF0, 0xFF, 0xF0, 0, 0x10, 0, 0x10}};

double ProcessorSeconds() {
    return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

} // namespace

// A font whose tables lie about its units or its glyph box is refused before a letter is drawn
// with it, told once; one whose glyphs reach far beyond what it says is told as damaged and
// another font draws the text. Either way a letter costs no more than a frame.
TEST_F(TTFontLayout, FontsWhoseTablesLieAreRefusedAndTold) {
    const std::string folder = qorvtest::TestFontEnvironment::Current()->FontFolder();
    const struct {
        const char *name;
        std::vector<TablePatch> patches;
        const char *told; // after "Font: PATH "; null: not told here
    } cases[] = {
        {"em-16.ttf",
         {kEmOf16},
         "is not used: its tables give a glyph box of -2090,-948 to 3673,2524 for an em of 16 (at "
         "most 8 ems out); another font draws the text."},
        // Beyond the format's range FreeType opens no face at all: nothing to bind.
        {"em-20000.ttf", {kEmOf20000}, nullptr},
        {"box-all.ttf",
         {kBoxOfAllInt16},
         "is not used: its tables give a glyph box of -32768,-32768 to 32767,32767 for an em of "
         "2048 (at most 8 ems out); another font draws the text."},
        {"em-16-box-16.ttf",
         {kEmOf16, kBoxOf16},
         "draws no glyph (the font file is damaged); another font draws the text."},
    };
    std::vector<std::string> expected;
    std::vector<std::string> paths;
    for (const auto &c : cases) {
        paths.push_back(LyingCopy(Sans(), folder + "/" + c.name, c.patches));
        if (c.told != nullptr)
            expected.push_back("Font: " + paths.back() + " " + c.told);
    }
    const std::vector<std::string> lines = LoggedLines(
        [&] {
            for (std::size_t i = 0; i < paths.size(); ++i) {
                SCOPED_TRACE(cases[i].name);
                CGUITTFont *font = Attach(paths[i], 0, kSize);
                if (i + 1 < paths.size()) {
                    EXPECT_EQ(font, nullptr);                       // refused at once
                    EXPECT_EQ(Attach(paths[i], 0, kSize), nullptr); // and told once
                    continue;
                }
                ASSERT_NE(font, nullptr);
                const double start = ProcessorSeconds();
                for (int frame = 0; frame < 3; ++frame) {
                    EXPECT_EQ(font->getDimension(L"HeH e").Width,
                              sans_->getDimension(L"HeH e").Width);
                }
                EXPECT_LT(ProcessorSeconds() - start, 0.5);
                EXPECT_GE(font->glyphIndexFor(L'H'), 1u << 24);
            }
        },
        "Font: ");
    EXPECT_EQ(lines, expected);
}

// In a child with fonts of its own (set before fontconfig's first use): IPA Gothic, which has no
// Hebrew, as the first font; a copy of DejaVu Sans, lying (units per em 16) or damaged (its
// glyph table overwritten), ranked first for Hebrew; DejaVu Sans Bold next. The copy is told
// once and Bold draws the letters, within a frame's bound.
TEST(TTFontFallback, InAChildABadFallbackIsToldAndTheNextFontDrawsTheLetter) {
    const char *kind = std::getenv("QORV_TEST_BAD_FALLBACK");
    if (kind == nullptr)
        GTEST_SKIP() << "runs only as the child of the TTFontFallback tests";
    qorvtest::TempDir dir;
    std::filesystem::create_directories(dir.file("fonts"));
    std::filesystem::create_directories(dir.file("cache"));
    const std::string gothic = dir.file("fonts/ipag.ttf");
    std::filesystem::copy_file(qorvtest::TestFontConfig::kGothicSource, gothic);
    std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
                               dir.file("fonts/DejaVuSans-Bold.ttf"));
    const bool lying = std::string(kind) == "lying";
    const std::string copy = lying ? LyingCopy(qorvtest::TestFontConfig::kSansSource,
                                               dir.file("fonts/bad.ttf"), {kEmOf16})
                                   : DamagedCopy(qorvtest::TestFontConfig::kSansSource,
                                                 dir.file("fonts/bad.ttf"), "glyf", true);
    dir.write("fonts.conf", "<?xml version=\"1.0\"?>\n<fontconfig><dir>" + dir.file("fonts") +
                                "</dir><cachedir>" + dir.file("cache") +
                                "</cachedir></fontconfig>\n");
    setenv("FONTCONFIG_FILE", dir.file("fonts.conf").c_str(), 1);
    const std::map<wchar_t, GlyphMetrics> bold =
        qorvtest::ReadMetrics(dir.file("fonts/DejaVuSans-Bold.ttf"), 0, kSize, L"\x05D0");
    qorvtest::SceneDevice device;
    ASSERT_TRUE(device.ok());
    CGUITTFace *face = new CGUITTFace();
    ASSERT_TRUE(face->openFile(gothic.c_str(), 0));
    CGUITTFont *font = new CGUITTFont(device.gui());
    ASSERT_TRUE(font->bindFace(face, kSize));
    double seconds = 0;
    const std::vector<std::string> lines = LoggedLines(
        [&] {
            const double start = ProcessorSeconds();
            for (int frame = 0; frame < 3; ++frame) {
                EXPECT_EQ(font->advanceOf(0x05D0), bold.at(0x05D0).width + bold.at(0x05D0).left);
                EXPECT_GE(font->glyphIndexFor(0x05D1), 1u << 24);
            }
            seconds = ProcessorSeconds() - start;
        },
        "Font: ");
    EXPECT_LT(seconds, 0.5);
    const std::string told =
        lying ? " is not used: its tables give a glyph box of -2090,-948 to 3673,2524 for an em "
                "of 16 (at most 8 ems out); another font draws the text."
              : " draws no glyph (the font file is damaged); another font draws the text.";
    EXPECT_EQ(lines, (std::vector<std::string>{"Font: " + copy + told}));
    font->drop();
    face->drop();
}

TEST(TTFontFallback, ALyingFallbackIsToldAndTheNextFontDrawsTheLetter) {
    qorvtest::RunChildTest(qorvtest::SelfPath(),
                           "TTFontFallback.InAChildABadFallbackIsToldAndTheNextFontDrawsTheLetter",
                           "QORV_TEST_BAD_FALLBACK_CHILD", {{"QORV_TEST_BAD_FALLBACK", "lying"}});
}

TEST(TTFontFallback, ADamagedFallbackIsToldAsDamagedAndTheNextFontDrawsTheLetter) {
    qorvtest::RunChildTest(qorvtest::SelfPath(),
                           "TTFontFallback.InAChildABadFallbackIsToldAndTheNextFontDrawsTheLetter",
                           "QORV_TEST_BAD_FALLBACK_CHILD", {{"QORV_TEST_BAD_FALLBACK", "damaged"}});
}
