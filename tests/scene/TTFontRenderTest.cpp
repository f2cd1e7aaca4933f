// What the TrueType font and the 2-D draw helper put on the screen, on private Xvfb servers
// with Burning's renderer, OpenGL and the software driver: glyph pixels against FreeType's own
// coverage (read through python3-freetype), text read back by tesseract, colour runs, the
// shaded box, the outline, the fade and the corner picture.
//
// Built twice: the OpenGL cases (QORV_RENDER_GL) in a program of their own, whose leak check
// is off in the sanitizer build (Mesa leaves its GL set-up unreachable from a driver it
// unloads at exit, so no suppression can name it); every other driver keeps the check.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AddressChecked.h"
#include "BinDir.h"
#include "CaptionTestSupport.h"
#include "FrameGrab.h"
#include "RunProcess.h"
#include "TempDir.h"
#include "XvfbServer.h"
#include "scene/CGUITTFace.h"
#include "scene/CGUITTFont.h"
#include "scene/Draw2D.h"
#include "scene/Font.h"

using irr::core::rect;
using irr::video::SColor;
using scenetest::Frame;

#if QORV_RENDER_GL && QORV_ADDRESS_CHECKED
extern "C" const char *__lsan_default_options() {
    return "detect_leaks=0";
}
#endif

namespace qorvtest {
namespace {
::testing::Environment *const g_fonts =
    ::testing::AddGlobalTestEnvironment(new TestFontEnvironment);
} // namespace
TestFontConfig &TestFonts() {
    return *TestFontEnvironment::Current();
}
} // namespace qorvtest

namespace {

std::string Sans() {
    return qorvtest::TestFonts().Font("DejaVuSans.ttf");
}
std::string Gothic() {
    return qorvtest::TestFonts().Font("ipag.ttf");
}

const SColor kWhite(255, 255, 255, 255);
const SColor kBlack(255, 0, 0, 0);

// The driver of the cases built into both programs: OpenGL in the OpenGL one, else Burning's.
#if QORV_RENDER_GL
constexpr irr::video::E_DRIVER_TYPE kBothDriver = irr::video::EDT_OPENGL;
#else
constexpr irr::video::E_DRIVER_TYPE kBothDriver = irr::video::EDT_BURNINGSVIDEO;
#endif

//! A private display, a device of one driver handed to the store, and fonts to draw with.
class Stage {
public:
    Stage(irr::video::E_DRIVER_TYPE type, irr::u32 width = 640, irr::u32 height = 480)
        : m_caption(qorvtest::StageFiles(), true, type, width, height) {}
    ~Stage() {
        for (irr::gui::CGUITTFont *font : m_fonts) {
            font->drop();
        }
        for (irr::gui::CGUITTFace *face : m_faces) {
            face->drop();
        }
    }
    bool ok() const { return m_caption.ok(); }
    irr::video::IVideoDriver *driver() const { return m_caption.driver(); }
    //! A font of `file` at `size`, anti-aliased, attached through the draw helper.
    irr::gui::CGUITTFont *Font(const std::string &file, irr::u32 size) {
        qorv::Draw2D helper;
        m_faces.push_back(new irr::gui::CGUITTFace());
        m_fonts.push_back(new irr::gui::CGUITTFont(m_caption.gui()));
        if (!helper.LoadFont(m_faces.back(), file.c_str(), 0) ||
            !helper.AttachFont(m_fonts.back(), m_faces.back(), size)) {
            return nullptr;
        }
        return m_fonts.back();
    }
    //! One frame cleared to `clear`, drawn by `draw`, read before the scene ends.
    Frame Render(const std::function<void()> &draw, SColor clear = kBlack) {
        m_caption.device()->run();
        driver()->beginScene(true, true, clear);
        draw();
        Frame frame = scenetest::GrabDrawnFrame(driver());
        driver()->endScene();
        return frame;
    }
    std::string Write(const Frame &frame, const std::string &name) {
        const std::string path = m_dir.file(name);
        return scenetest::WriteFrame(driver(), frame, path) ? path : std::string();
    }

private:
    qorvtest::XvfbServer m_server; // first: the device needs the display
    qorvtest::CaptionStage m_caption;
    qorvtest::TempDir m_dir;
    std::vector<irr::gui::CGUITTFace *> m_faces;
    std::vector<irr::gui::CGUITTFont *> m_fonts;
};

std::string Tesseract(const std::string &picture, const std::string &language, int psm) {
    qorvtest::ProcessOptions options;
    options.setEnv["OMP_THREAD_LIMIT"] = "1";
    const qorvtest::ProcessResult result = qorvtest::RunProcess(
        "tesseract", {picture, "-", "-l", language, "--psm", std::to_string(psm)}, options);
    return result.exitCode == 0 ? result.out : "tesseract failed: " + result.err;
}

std::string WithoutSpace(const std::string &text) {
    std::string out;
    for (char c : text) {
        if (c != ' ' && c != '\n' && c != '\t' && c != '\f' && c != '\r') {
            out += c;
        }
    }
    return out;
}

// --- Glyph pixels --------------------------------------------------------------------------------

struct DriverCase {
    const char *name;
    irr::video::E_DRIVER_TYPE type;
    int tolerance;
    //! Coverage below this leaves the pixel black: the software driver blends its one-pixel
    //! rectangles in 5-bit channels, so alpha below 16 adds nothing.
    int threshold;
    friend void PrintTo(const DriverCase &d, std::ostream *out) { *out << d.name; }
};

class TTFontRender : public ::testing::TestWithParam<DriverCase> {};

TEST_P(TTFontRender, GlyphPixelsFollowFreeTypeCoverage) {
    const DriverCase &d = GetParam();
    Stage stage(d.type);
    ASSERT_TRUE(stage.ok()) << d.name;
    irr::gui::CGUITTFont *font = stage.Font(Sans(), 30);
    ASSERT_NE(font, nullptr);
    const std::wstring text = L"Re";
    const auto metrics = qorvtest::ReadMetrics(Sans(), 0, 30, text, true);
    const int penX = 100;
    const int penY = 100;
    const Frame frame = stage.Render(
        [&] { font->draw(text.c_str(), rect<irr::s32>(penX, penY, 400, 200), kWhite); });
    ASSERT_FALSE(frame.empty());

    int pen = penX;
    int lit = 0;
    for (wchar_t c : text) {
        const qorvtest::GlyphMetrics &m = metrics.at(c);
        const int x0 = pen + m.left;
        const int y0 = penY + 30 - m.top;
        // The glyph's box and one pixel around it.
        for (int y = -1; y <= m.rows; ++y) {
            for (int x = -1; x <= m.width; ++x) {
                const bool inside = x >= 0 && y >= 0 && x < m.width && y < m.rows;
                const int v = inside ? m.coverage[y][x] : 0;
                const int actual = frame.red(x0 + x, y0 + y);
                EXPECT_NEAR(actual, v, d.tolerance)
                    << d.name << " " << char(c) << " at " << x << "," << y;
                if (v < d.threshold) {
                    EXPECT_EQ(actual, 0) << d.name << " " << char(c) << " at " << x << "," << y;
                } else if (v > d.tolerance) {
                    EXPECT_GT(actual, 0) << d.name << " " << char(c) << " at " << x << "," << y;
                }
                lit += actual > 0 ? 1 : 0;
            }
        }
        pen += font->advanceOf(c);
    }
    EXPECT_GT(lit, 100);
}

TEST_P(TTFontRender, MonochromeGlyphsFollowTheBits) {
    const DriverCase &d = GetParam();
    Stage stage(d.type);
    ASSERT_TRUE(stage.ok()) << d.name;
    irr::gui::CGUITTFont *font = stage.Font(Sans(), 30);
    ASSERT_NE(font, nullptr);
    font->AntiAlias = false;
    // "e" at 30 px: 15 bits wide, rows padded to two bytes.
    const auto metrics = qorvtest::ReadMetrics(Sans(), 0, 30, L"e", true);
    const qorvtest::GlyphMetrics &m = metrics.at(L'e');
    ASSERT_EQ(m.monoWidth, 15);
    const Frame frame =
        stage.Render([&] { font->draw(L"e", rect<irr::s32>(50, 60, 300, 200), kWhite); });
    const int x0 = 50 + m.monoLeft;
    const int y0 = 60 + 30 - m.monoTop;
    for (int y = -1; y <= m.monoRows; ++y) {
        for (int x = -1; x <= m.monoWidth; ++x) {
            const bool inside = x >= 0 && y >= 0 && x < m.monoWidth && y < m.monoRows;
            const bool set = inside && m.bits[y][x] == 1;
            EXPECT_EQ(frame.red(x0 + x, y0 + y) > 128, set) << d.name << " at " << x << "," << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(TTFontRender, TTFontRender,
#if QORV_RENDER_GL
                         ::testing::Values(DriverCase{"OpenGL", irr::video::EDT_OPENGL, 3, 1}),
#else
    ::testing::Values(DriverCase{"Burnings", irr::video::EDT_BURNINGSVIDEO, 1, 1},
                      DriverCase{"Software", irr::video::EDT_SOFTWARE, 15, 16}),
#endif
                         [](const ::testing::TestParamInfo<DriverCase> &info) {
                             return std::string(info.param.name);
                         });

#if !QORV_RENDER_GL
// --- Text read back ------------------------------------------------------------------------------

struct OcrCase {
    const char *name;
    friend void PrintTo(const OcrCase &c, std::ostream *out) { *out << c.name; }
    bool gothic;
    std::wstring text;
    const char *language;
    int psm;
    int mode;
    int width; // of the rectangle; 0: the screen
    std::string expected;
};

class TTFontRenderOcr : public ::testing::TestWithParam<OcrCase> {};

TEST_P(TTFontRenderOcr, TesseractReadsTheText) {
    const OcrCase &c = GetParam();
    Stage stage(irr::video::EDT_BURNINGSVIDEO);
    ASSERT_TRUE(stage.ok());
    irr::gui::CGUITTFont *font = stage.Font(c.gothic ? Gothic() : Sans(), 30);
    ASSERT_NE(font, nullptr);
    qorv::Draw2D helper;
    std::wstring text = c.text;
    const int width = c.width != 0 ? c.width : 640;
    const Frame frame = stage.Render([&] {
        helper.DrawFont(font, (640 - width) / 2, 100, width, 280, {0xFFFFFFFFu}, 2, 2, true,
                        text.data(), 0, c.mode, false, 0, 0, 5);
    });
    const std::string picture = stage.Write(frame, "shot.png");
    ASSERT_FALSE(picture.empty());
    const std::string read = Tesseract(picture, c.language, c.psm);
    EXPECT_EQ(WithoutSpace(read), WithoutSpace(c.expected)) << read;
    if (c.psm == 6) {
        // One line a word.
        EXPECT_EQ(std::count(read.begin(), read.end(), '\n') >= 2, true) << read;
        EXPECT_NE(read.find("Hello\n"), std::string::npos) << read;
    }
}

INSTANTIATE_TEST_SUITE_P(
    TTFontRender, TTFontRenderOcr,
    ::testing::Values(
        OcrCase{"Latin", false, L"Hello World", "eng", 7, 0, 0, "Hello World"},
        OcrCase{"Japanese", true, L"\x5B57\x5E55\x306E\x30C6\x30B9\x30C8\x3067\x3059\x3002", "jpn",
                7, 0, 0,
                "\xE5\xAD\x97\xE5\xB9\x95\xE3\x81\xAE\xE3\x83\x86\xE3\x82\xB9"
                "\xE3\x83\x88\xE3\x81\xA7\xE3\x81\x99\xE3\x80\x82"},
        OcrCase{"WrappedWords", false, L"Hello World", "eng", 6, 1, 120, "Hello\nWorld"}),
    [](const ::testing::TestParamInfo<OcrCase> &info) { return std::string(info.param.name); });

// --- Colours, box, outline -----------------------------------------------------------------------

bool Reddish(const Frame &f, int x, int y) {
    return f.red(x, y) > 60 && f.green(x, y) < f.red(x, y) / 3;
}

TEST(TTFontRender, ColourRunsColourTheirCharacters) {
    Stage stage(irr::video::EDT_BURNINGSVIDEO);
    ASSERT_TRUE(stage.ok());
    irr::gui::CGUITTFont *font = stage.Font(Sans(), 30);
    ASSERT_NE(font, nullptr);
    font->setKerningWidth(2);
    const rect<irr::s32> box(20, 20, 620, 120);
    // Red for "Hello" (positions 0 to 4), white from the space on.
    const std::vector<irr::u32> colors = {0xFFFF0000, 0xFFFF0000, 0xFFFF0000,
                                          0xFFFF0000, 0xFFFF0000, 0xFFFFFFFF};
    const Frame frame = stage.Render([&] {
        font->drawWrappedStyled(L"Hello World", box, colors, 1, 0, &box, false, 0, SColor(0), 0);
    });
    const rect<irr::s32> hello = font->getTextBounds(L"Hello", box, 1, 0);
    const rect<irr::s32> all = font->getTextBounds(L"Hello World", box, 1, 0);
    int red = 0;
    int white = 0;
    for (int y = all.UpperLeftCorner.Y; y < all.LowerRightCorner.Y; ++y) {
        for (int x = all.UpperLeftCorner.X; x < all.LowerRightCorner.X; ++x) {
            if (Reddish(frame, x, y)) {
                ++red;
                EXPECT_TRUE(hello.isPointInside(irr::core::position2d<irr::s32>(x, y)))
                    << x << "," << y;
            } else if (frame.red(x, y) > 200 && frame.green(x, y) > 200) {
                ++white;
                EXPECT_FALSE(hello.isPointInside(irr::core::position2d<irr::s32>(x, y)))
                    << x << "," << y;
            }
        }
    }
    EXPECT_GT(red, 100);
    EXPECT_GT(white, 100);
}

TEST(TTFontRender, ShadedBoxBehindTheText) {
    Stage stage(irr::video::EDT_BURNINGSVIDEO);
    ASSERT_TRUE(stage.ok());
    irr::gui::CGUITTFont *font = stage.Font(Sans(), 30);
    ASSERT_NE(font, nullptr);
    font->setKerningWidth(2);
    const rect<irr::s32> box(100, 100, 500, 200);
    const Frame frame = stage.Render([&] {
        font->drawWrapped(L"HH", box, kWhite, 1, 0, &box, true, 0, SColor(255, 0, 0, 255), 4);
    });
    const auto m = qorvtest::ReadMetrics(Sans(), 0, 30, L"H").at(L'H');
    // Between the glyphs: the first ends at left + width, the second starts one advance and
    // the kerning later.
    const int gapX = 100 + m.left + m.width + 1;
    const int midY = 100 + 30 - m.top + m.rows / 2;
    EXPECT_NEAR(frame.blue(gapX, midY), 63, 2);
    EXPECT_LE(frame.red(gapX, midY), 2);
    // The box is the text's bounds grown by the margin.
    const rect<irr::s32> bounds = font->getTextBounds(L"HH", box, 1, 0);
    EXPECT_NEAR(frame.blue(bounds.UpperLeftCorner.X - 4, bounds.UpperLeftCorner.Y - 4), 63, 2);
    EXPECT_EQ(frame.blue(bounds.UpperLeftCorner.X - 6, bounds.UpperLeftCorner.Y - 6), 0);
    EXPECT_NEAR(frame.blue(bounds.LowerRightCorner.X + 3, bounds.LowerRightCorner.Y + 3), 63, 2);
    EXPECT_EQ(frame.blue(bounds.LowerRightCorner.X + 5, bounds.LowerRightCorner.Y + 5), 0);
    // The text goes over the box.
    EXPECT_GT(frame.red(100 + m.left + 1, midY), 200);
}

// The caption font colours each character by its style run.
TEST(TTFontRender, CaptionFontDrawsItsRunColours) {
    Stage stage(irr::video::EDT_BURNINGSVIDEO);
    ASSERT_TRUE(stage.ok());
    qorv::Font font;
    qorv::FontSize size;
    size.kind = 1;
    size.value = 30;
    font.SetFontSize(size);
    ASSERT_TRUE(font.SetFont()); // the default file: IPAGothic
    const irr::u32 colours[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    std::vector<qorv::FontUnit> runs(4);
    for (int i = 0; i < 4; ++i) {
        runs[i].character = L'H';
        runs[i].color = colours[i];
    }
    font.SetFontUnits(runs);
    std::wstring text = L"HHHH";
    const Frame frame = stage.Render([&] {
        font.Draw(40, 40, 560, 100, 255, 0, 0, 0, 0, 0, 0, text.data(), 1, 0, false, 0, 0);
    });
    irr::gui::CGUITTFont *tt = font.GetFontLibrary();
    const int advance = tt->advanceOf(L'H') + 2;
    // Count the lit pixels of each character's column by their strongest channel.
    for (int i = 0; i < 4; ++i) {
        int counts[3] = {0, 0, 0};
        int white = 0;
        for (int y = 40; y < 80; ++y) {
            for (int x = 40 + i * advance; x < 40 + (i + 1) * advance; ++x) {
                const int c[3] = {frame.red(x, y), frame.green(x, y), frame.blue(x, y)};
                if (c[0] > 200 && c[1] > 200 && c[2] > 200) {
                    ++white;
                } else {
                    for (int k = 0; k < 3; ++k) {
                        counts[k] += c[k] > 200 ? 1 : 0;
                    }
                }
            }
        }
        if (i < 3) {
            EXPECT_GT(counts[i], 50) << i;
            EXPECT_EQ(counts[(i + 1) % 3] + counts[(i + 2) % 3] + white, 0) << i;
        } else {
            EXPECT_GT(white, 50);
        }
    }
}

// DrawFont: an align out of range is centre, an overflow mode out of range is clip.
TEST(TTFontRender, DrawFontOutOfRangeValues) {
    Stage stage(irr::video::EDT_BURNINGSVIDEO);
    ASSERT_TRUE(stage.ok());
    irr::gui::CGUITTFont *font = stage.Font(Sans(), 30);
    ASSERT_NE(font, nullptr);
    qorv::Draw2D helper;
    auto shot = [&](int align, int overtext) {
        std::wstring text = L"HHHHHHHHHH";
        return stage.Render([&] {
            helper.DrawFont(font, 200, 200, 100, 60, {0xFFFFFFFFu}, 2, 2, true, text.data(), align,
                            overtext, false, 0, 0, 5);
        });
    };
    const Frame centre = shot(0, 0);
    EXPECT_EQ(shot(12, 0).rgb, centre.rgb);
    EXPECT_EQ(shot(-3, 0).rgb, centre.rgb);
    EXPECT_EQ(shot(0, 9).rgb, centre.rgb);
    // Clipped at the rectangle; the flow mode spills over it.
    int outside = 0;
    const Frame flow = shot(0, 2);
    for (int x = 0; x < 640; ++x) {
        outside += centre.red(x, 230) > 0 && (x < 200 || x >= 300) ? 1 : 0;
    }
    EXPECT_EQ(outside, 0);
    for (int x = 0; x < 640; ++x) {
        outside += flow.red(x, 230) > 0 && (x < 200 || x >= 300) ? 1 : 0;
    }
    EXPECT_GT(outside, 10);
}

#endif // !QORV_RENDER_GL

// On both drivers: OpenGL stamps a glyph's rings as one batch.
TEST(TTFontRenderOutline, OutlineRingsAroundTheGlyphs) {
    Stage stage(kBothDriver);
    ASSERT_TRUE(stage.ok());
    irr::gui::CGUITTFont *font = stage.Font(Sans(), 30);
    ASSERT_NE(font, nullptr);
    const rect<irr::s32> box(100, 100, 500, 200);
    const Frame frame = stage.Render([&] {
        font->drawWrapped(L"H", box, kWhite, 1, 0, &box, true, 2, SColor(255, 255, 0, 0), 4);
    });
    const auto m = qorvtest::ReadMetrics(Sans(), 0, 30, L"H", true).at(L'H');
    const int stemX = 100 + m.left; // first column of the left stem
    const int row = m.rows / 4;     // above the bar
    const int y = 100 + 30 - m.top + row;
    const int edge = m.coverage[row][0];
    ASSERT_GT(edge, 0);
    for (int dx : {1, 2}) {
        EXPECT_GE(frame.red(stemX - dx, y), std::min(edge, 255) * 3 / 4) << dx;
        EXPECT_LE(frame.green(stemX - dx, y), 2) << dx;
    }
    EXPECT_LE(frame.red(stemX - 3, y), 2);
    // The glyph itself is white over its outline.
    EXPECT_GT(frame.green(stemX + 1, y), 200);
}

// A laid-out text is drawn from textures composed once for it: the pixels must be those of its
// glyphs drawn one by one, each outline stamp as a glyph of the border colour, over a scene.
struct ComposedCase {
    const char *name;
    std::wstring text;
    bool outlined;
    bool styled; //!< one colour a character
    SColor border;
    friend void PrintTo(const ComposedCase &c, std::ostream *out) { *out << c.name; }
};

class TTFontRenderComposed : public ::testing::TestWithParam<ComposedCase> {};

TEST_P(TTFontRenderComposed, SameAsItsGlyphsDrawnOneByOne) {
    const ComposedCase &c = GetParam();
    Stage stage(kBothDriver);
    ASSERT_TRUE(stage.ok());
    irr::gui::CGUITTFont *font = stage.Font(Gothic(), 30);
    ASSERT_NE(font, nullptr);
    font->setKerningWidth(-3); // neighbours overlap
    font->Transparency = true;
    const rect<irr::s32> box(40, 60, 600, 200);
    const int rings = 2;
    // Blending stamp by stamp rounds every step (Burning's truncates, up to 16 steps a pixel
    // here); the composed layers round once.
#if QORV_RENDER_GL
    const int kTolerance = 2;
#else
    const int kTolerance = 4;
#endif
    std::vector<irr::u32> colors(c.text.size());
    for (size_t i = 0; i < colors.size(); ++i) {
        colors[i] = c.styled ? (i % 2 == 0 ? 0xFFFFE040u : 0xC040A0FFu) : 0xFFFFFFFFu;
    }
    // A scene behind the text: a grey and blue gradient.
    auto scene = [&] {
        for (int x = 0; x < 640; x += 8) {
            const irr::u32 v = static_cast<irr::u32>(x * 255 / 640);
            stage.driver()->draw2DRectangle(SColor(255, v, v / 2, 255 - v),
                                            rect<irr::s32>(x, 0, x + 8, 480));
        }
    };
    auto drawComposed = [&] {
        scene();
        font->drawWrappedStyled(c.text.c_str(), box, colors, 1, 0, &box, c.outlined, rings,
                                c.border, 4);
    };
    const Frame composed = stage.Render(drawComposed);
    // Again: the texture kept from the first frame draws the same.
    const Frame again = stage.Render(drawComposed);
    const Frame reference = stage.Render([&] {
        scene();
        auto each = [&](int dx, int dy, bool outline) {
            for (size_t i = 0; i < c.text.size(); ++i) {
                // One character at its own pen position: the advances before it.
                int pen = 0;
                for (size_t j = 0; j < i; ++j) {
                    pen += font->advanceOf(c.text[j]) + font->getKerningWidth();
                }
                const wchar_t one[2] = {c.text[i], 0};
                font->draw(one,
                           rect<irr::s32>(box.UpperLeftCorner.X + pen + dx,
                                          box.UpperLeftCorner.Y + dy, 640, 480),
                           outline ? c.border : SColor(colors[i]));
            }
        };
        if (c.outlined) {
            for (int k = 1; k <= rings; ++k) {
                for (int j = -(k - 1); j <= k - 1; ++j) {
                    each(-k, j, true);
                    each(k, j, true);
                    each(j, -k, true);
                    each(j, k, true);
                }
            }
        }
        each(0, 0, false);
    });
    ASSERT_FALSE(composed.empty());
    ASSERT_FALSE(reference.empty());
    int differing = 0;
    int worst = 0;
    int lit = 0;
    for (int y = 40; y < 220; ++y) {
        for (int x = 20; x < 620; ++x) {
            const int ours[3] = {composed.red(x, y), composed.green(x, y), composed.blue(x, y)};
            const int theirs[3] = {reference.red(x, y), reference.green(x, y),
                                   reference.blue(x, y)};
            for (int channel = 0; channel < 3; ++channel) {
                const int d = std::abs(ours[channel] - theirs[channel]);
                worst = std::max(worst, d);
                differing += d > kTolerance ? 1 : 0;
            }
            EXPECT_TRUE(again.red(x, y) == ours[0] && again.green(x, y) == ours[1] &&
                        again.blue(x, y) == ours[2])
                << x << "," << y;
            // Lit: not the scene behind (the same column below the text).
            lit += ours[0] != composed.red(x, 300) || ours[2] != composed.blue(x, 300) ? 1 : 0;
        }
    }
    EXPECT_EQ(differing, 0) << "largest difference " << worst;
    EXPECT_GT(lit, 500);
}

INSTANTIATE_TEST_SUITE_P(
    TTFontRender, TTFontRenderComposed,
    ::testing::Values(
        ComposedCase{"Plain", L"Hello, Wörld", false, false, SColor(255, 0, 0, 0)},
        ComposedCase{"Outlined", L"A: Hello. I am made of boxes.", true, false,
                     SColor(255, 0, 0, 0)},
        ComposedCase{"OutlinedStyled", L"字幕の縁どり Border", true, true, SColor(255, 200, 0, 0)},
        ComposedCase{"HalfAlphaBorder", L"Shade 影", true, false, SColor(128, 0, 0, 90)}),
    [](const ::testing::TestParamInfo<ComposedCase> &info) {
        return std::string(info.param.name);
    });

// A changed text, colour or border is drawn as changed, never from the texture of the last one.
TEST(TTFontRenderComposedChanges, EachChangeShows) {
    Stage stage(kBothDriver);
    ASSERT_TRUE(stage.ok());
    irr::gui::CGUITTFont *font = stage.Font(Sans(), 30);
    ASSERT_NE(font, nullptr);
    const rect<irr::s32> box(100, 100, 500, 200);
    auto shot = [&](const wchar_t *text, SColor color, bool border, irr::u32 width) {
        return stage.Render([&] {
            font->drawWrapped(text, box, color, 1, 0, &box, border, width, SColor(255, 0, 0, 255),
                              4);
        });
    };
    auto count = [](const Frame &f, const std::function<bool(int, int, int)> &test) {
        int n = 0;
        for (int y = 90; y < 210; ++y) {
            for (int x = 90; x < 510; ++x) {
                n += test(f.red(x, y), f.green(x, y), f.blue(x, y)) ? 1 : 0;
            }
        }
        return n;
    };
    const auto white = [](int r, int g, int b) { return r > 200 && g > 200 && b > 200; };
    const auto green = [](int r, int g, int b) { return g > 200 && r < 30 && b < 30; };
    const auto blue = [](int r, int g, int b) { return b > 200 && r < 30 && g < 30; };
    const Frame first = shot(L"l", kWhite, false, 0);
    const Frame wider = shot(L"lllll", kWhite, false, 0);
    EXPECT_GT(count(wider, white), count(first, white) * 4);
    const Frame tinted = shot(L"lllll", SColor(255, 0, 255, 0), false, 0);
    EXPECT_EQ(count(tinted, white), 0);
    EXPECT_EQ(count(tinted, green), count(wider, white));
    EXPECT_EQ(count(tinted, blue), 0);
    const Frame outlined = shot(L"lllll", SColor(255, 0, 255, 0), true, 2);
    EXPECT_GT(count(outlined, blue), count(tinted, green) / 2);
    const Frame thicker = shot(L"lllll", SColor(255, 0, 255, 0), true, 3);
    EXPECT_GT(count(thicker, blue), count(outlined, blue));
    const Frame plainAgain = shot(L"lllll", SColor(255, 0, 255, 0), false, 0);
    EXPECT_EQ(count(plainAgain, blue), 0);
    EXPECT_EQ(plainAgain.rgb, tinted.rgb);
}

// --- Draw helper pictures ------------------------------------------------------------------------

TEST(TTFontRenderDraw2D, FadeCoversAnOddScreen) {
    Stage stage(kBothDriver, 641, 480);
    ASSERT_TRUE(stage.ok());
    qorv::Draw2D helper;
    const Frame frame = stage.Render([&] { helper.Draw(true, false, 128, 0, 0, 0, 0); }, kWhite);
    for (auto p : {std::make_pair(0, 0), std::make_pair(640, 479), std::make_pair(320, 240)}) {
        EXPECT_NEAR(frame.red(p.first, p.second), 127, 2) << p.first;
        EXPECT_NEAR(frame.blue(p.first, p.second), 127, 2) << p.first;
    }
}

struct CornerCase {
    irr::video::E_DRIVER_TYPE type;
    irr::u32 width, height;
    int x0, y0, x1, y1; // the picture's box
    //! Green of the red picture over white: OpenGL blends the corner colours' alpha 128;
    //! Burning's renderer draws a picture with corner colours opaque.
    int green;
    friend void PrintTo(const CornerCase &c, std::ostream *out) {
        *out << c.width << "x" << c.height;
    }
};

class Draw2DCorner : public ::testing::TestWithParam<CornerCase> {};

TEST_P(Draw2DCorner, MemoryPictureInTheCornerWithBlackKeyedOut) {
    const CornerCase &c = GetParam();
    qorvtest::TempDir dir;
    // 128 × 64: red in the 85 × 45 the corner picture shows, with a black square inside.
    const std::string bmp = dir.file("mark.bmp");
    const qorvtest::ProcessResult made = qorvtest::RunProcess(
        "convert",
        {"-size", "128x64", "xc:black", "-fill", "red", "-draw", "rectangle 0,0 84,44", "-fill",
         "black", "-draw", "rectangle 30,15 50,30", "-type", "TrueColor", "BMP3:" + bmp});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    std::string data = qorvtest::TempDir::read(bmp);

    Stage stage(c.type, c.width, c.height);
    ASSERT_TRUE(stage.ok());
    qorv::Draw2D helper;
    ASSERT_TRUE(helper.SetTextureFromData(data.data(), static_cast<qorv::uLONG32>(data.size()),
                                          "mark.bmp", true));
    const Frame frame = stage.Render([&] { helper.Draw(false, true, 128, 85, 45, 0, 0); }, kWhite);
    auto pink = [&](int x, int y) {
        return frame.red(x, y) > 240 && std::abs(frame.green(x, y) - c.green) <= 3 &&
               std::abs(frame.blue(x, y) - c.green) <= 3;
    };
    auto white = [&](int x, int y) {
        return frame.red(x, y) > 240 && frame.green(x, y) > 240 && frame.blue(x, y) > 240;
    };
    EXPECT_TRUE(pink(c.x0, c.y0));
    EXPECT_TRUE(pink(c.x1 - 1, c.y1 - 1));
    EXPECT_TRUE(white(c.x0 - 1, c.y0 + 10));
    EXPECT_TRUE(white(c.x1, c.y0 + 10));
    EXPECT_TRUE(white(c.x0 + 10, c.y0 - 1));
    EXPECT_TRUE(white(c.x0 + 10, c.y1));
    // The black square is keyed out: source (40, 22) lands in its middle.
    const int kx = c.x0 + 40 * (c.x1 - c.x0) / 85;
    const int ky = c.y0 + 22 * (c.y1 - c.y0) / 45;
    EXPECT_TRUE(white(kx, ky)) << frame.red(kx, ky) << "," << frame.green(kx, ky);
}

INSTANTIATE_TEST_SUITE_P(
    TTFontRender, Draw2DCorner,
#if QORV_RENDER_GL
    ::testing::Values(CornerCase{irr::video::EDT_OPENGL, 640, 480, 527, 5, 635, 62, 127}),
#else
    ::testing::Values(CornerCase{irr::video::EDT_BURNINGSVIDEO, 640, 480, 527, 5, 635, 62, 0},
                      CornerCase{irr::video::EDT_BURNINGSVIDEO, 800, 600, 658, 6, 794, 78, 0}),
#endif
    [](const ::testing::TestParamInfo<CornerCase> &info) {
        return std::string(info.param.type == irr::video::EDT_OPENGL ? "OpenGL" : "Burnings") +
               std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
    });

} // namespace

#if QORV_RENDER_GL
namespace {

// The test tool draws one text on the display it is given and describes it.
TEST(TTFontRender, TextshotToolDrawsAndDescribesTheText) {
    qorvtest::XvfbServer server;
    ASSERT_TRUE(server.ok()) << server.error();
    qorvtest::TempDir dir;
    dir.write("t.txt", "\xE5\xAD\x97\xE5\xB9\x95\xE3\x81\xAE\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88"
                       "\xE3\x81\xA7\xE3\x81\x99\xE3\x80\x82\n");
    const qorvtest::ProcessResult shot =
        qorvtest::RunProcess(qorvtest::BinDir() + "/qorv-textshot",
                             {"--driver", "opengl", "--size", "640x480", "--face", Gothic(), "--px",
                              "51", "--text-file", dir.file("t.txt"), "--out", dir.file("t.png")});
    ASSERT_EQ(shot.exitCode, 0) << shot.err;
    // Nine IPAGothic characters at 51 px on one line: each its bitmap width and left bearing
    // plus the kerning of 2.
    const std::wstring text = L"\x5B57\x5E55\x306E\x30C6\x30B9\x30C8\x3067\x3059\x3002";
    const auto metrics = qorvtest::ReadMetrics(Gothic(), 0, 51, text);
    int width = 0;
    for (wchar_t c : text) {
        width += metrics.at(c).width + metrics.at(c).left + 2;
    }
    EXPECT_EQ(shot.out.rfind("lines 1\nwidths " + std::to_string(width) + "\n", 0), 0u) << shot.out;
    EXPECT_NE(shot.out.find("\nbounds "), std::string::npos) << shot.out;
    const qorvtest::ProcessResult identify =
        qorvtest::RunProcess("identify", {"-format", "%wx%h", dir.file("t.png")});
    EXPECT_EQ(identify.out, "640x480");
    EXPECT_EQ(WithoutSpace(Tesseract(dir.file("t.png"), "jpn", 7)),
              "\xE5\xAD\x97\xE5\xB9\x95\xE3\x81\xAE\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88\xE3\x81"
              "\xA7\xE3\x81\x99\xE3\x80\x82");
    const qorvtest::ProcessResult usage =
        qorvtest::RunProcess(qorvtest::BinDir() + "/qorv-textshot", {"--driver", "vulkan"});
    EXPECT_EQ(usage.exitCode, 2);
}

} // namespace
#endif // QORV_RENDER_GL

TEST(TTFontRender, LettersTheFontLacksAndCombiningMarksAreDrawn) {
    Stage stage(irr::video::EDT_BURNINGSVIDEO);
    ASSERT_TRUE(stage.ok());
    irr::gui::CGUITTFont *sans = stage.Font(Sans(), 30);
    ASSERT_NE(sans, nullptr);
    const rect<irr::s32> box(20, 20, 620, 120);
    // The lit pixels of one text drawn white at the top left, and the columns they span.
    struct Lit {
        int count = 0;
        int left = 10000;
        int right = -1;
    };
    const auto draw = [&](const wchar_t *text) {
        const Frame frame = stage.Render([&] {
            sans->drawWrapped(text, box, SColor(255, 255, 255, 255), 1, 0, &box, false, 0,
                              SColor(0), 0);
        });
        Lit lit;
        for (int y = box.UpperLeftCorner.Y; y < box.LowerRightCorner.Y; ++y) {
            for (int x = box.UpperLeftCorner.X; x < box.LowerRightCorner.X; ++x) {
                if (frame.red(x, y) > 100) {
                    ++lit.count;
                    lit.left = std::min(lit.left, x);
                    lit.right = std::max(lit.right, x);
                }
            }
        }
        return lit;
    };
    // DejaVu Sans has no kana: IPA Gothic draws them.
    EXPECT_GT(draw(L"\x3042\x3044").count, 100);
    // The acute and the dot below sit on the e, within its columns, and add pixels to it.
    const Lit e = draw(L"e");
    const Lit marked = draw(L"e\x0301\x0323");
    EXPECT_GT(marked.count, e.count + 10);
    EXPECT_GE(marked.left, e.left - 2);
    EXPECT_LE(marked.right, e.right + 2);
}
