// TrueType font costs, each against a reference measured in the same run, on a private Xvfb
// with Burning's renderer (not run by ctest):
//   - first use of a Japanese caption's 200 distinct glyphs (two renderings and two textures
//     each) against FreeType alone loading and rendering them at that size;
//   - steady-state drawing of an ASCII line against Irrlicht's built-in GUI font;
//   - attaching IPAGothic (12,728 glyphs): time, and the heap the glyph table takes.
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <malloc.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <irrlicht.h>

#include "XvfbServer.h"
#include "scene/CGUITTFace.h"
#include "scene/CGUITTFont.h"

namespace {

// Times the font's work and its references on one shared fixture, World, which holds the display
// server, the Irrlicht device, two open faces and the caption text. The caption pair reports
// glyphs per second and the two drawing cases report characters per second, so each pair can be
// compared directly. Fonts are made and dropped inside the benchmark functions, whereas the faces
// outlive them, so a size set on a face by one benchmark can still be there in the next. Opening a
// face is timed without the fixture.
const char *const kGothic = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
const char *const kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr irr::u32 kCaptionSize = 30;
const wchar_t *const kAscii = L"The quick brown fox jumps over the lazy dog 0123456789";

// The server is the first member, so the display is up before the constructor body creates the
// device. It is destroyed after the destructor body has dropped the device. Moving it below the
// others or into the body would break that order.
struct World {
    World() : server() {
        irr::SIrrlichtCreationParameters parameters;
        parameters.DriverType = irr::video::EDT_BURNINGSVIDEO;
        parameters.WindowSize = irr::core::dimension2d<irr::u32>(640, 480);
        parameters.LoggingLevel = irr::ELL_NONE;
        device = irr::createDeviceEx(parameters);
        gothic->openFile(kGothic, 0);
        sans->openFile(kSans, 0);
        // 200 distinct characters IPAGothic has: kana, then kanji.
        FT_Face face = gothic->getFace();
        // Stops at 200 characters or at U+9FFF, whichever comes first. The range U+3041 to U+3096
        // offers 86 characters, so if the face has them all, 114 kanji follow.
        for (wchar_t c = 0x3041; caption.size() < 200 && c < 0x9FFF; ++c) {
            // Jumps from the end of the hiragana to the first kanji; U+4E00 itself is then looked
            // up in this same pass.
            if (c == 0x3097) {
                c = 0x4E00;
            }
            if (FT_Get_Char_Index(face, static_cast<FT_ULong>(c)) != 0) {
                caption.push_back(c);
            }
        }
    }
    ~World() {
        gothic->drop();
        sans->drop();
        if (device != nullptr) {
            device->drop();
        }
    }
    qorvtest::XvfbServer server;
    irr::IrrlichtDevice *device = nullptr;
    irr::gui::CGUITTFace *gothic = new irr::gui::CGUITTFace();
    irr::gui::CGUITTFace *sans = new irr::gui::CGUITTFace();
    std::wstring caption;
};

// Built at the first call, which the benchmarks make before their timed loops, so start-up is not
// measured. The library may call a benchmark function several times; they all get this one
// instance.
World &TheWorld() {
    static World world;
    return world;
}

// A font keeps the glyphs it has made, so each iteration needs a new one; reusing it would time
// mere lookups from the second pass on. Creating, binding and dropping the font happen while the
// clock is paused.
void BM_CaptionFirstUse(benchmark::State &state) {
    World &w = TheWorld();
    for (auto _ : state) {
        state.PauseTiming();
        irr::gui::CGUITTFont *font = new irr::gui::CGUITTFont(w.device->getGUIEnvironment());
        font->bindFace(w.gothic, kCaptionSize);
        state.ResumeTiming();
        for (wchar_t c : w.caption) {
            benchmark::DoNotOptimize(font->glyphIndexFor(c));
        }
        state.PauseTiming();
        font->drop(); // removes the textures
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * w.caption.size()));
}
BENCHMARK(BM_CaptionFirstUse)->Unit(benchmark::kMillisecond);

// Character lookup is done before the loop, leaving loading and rendering as the timed work.
void BM_CaptionFreeTypeOnly(benchmark::State &state) {
    World &w = TheWorld();
    FT_Face face = w.gothic->getFace();
    std::vector<FT_UInt> indexes;
    for (wchar_t c : w.caption) {
        indexes.push_back(FT_Get_Char_Index(face, static_cast<FT_ULong>(c)));
    }
    for (auto _ : state) {
        // The face is shared with the fonts, so the size is set here rather than assumed.
        FT_Set_Pixel_Sizes(face, 0, kCaptionSize);
        for (FT_UInt index : indexes) {
            // Embedded bitmaps are refused so that the outline is really rasterised. Each load
            // reuses the face's single glyph slot.
            FT_Load_Glyph(face, index, FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING);
            FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL);
            benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * indexes.size()));
}
BENCHMARK(BM_CaptionFreeTypeOnly)->Unit(benchmark::kMillisecond);

// Every iteration draws within a single scene, which keeps clearing and presenting the frame out
// of the timing.
template <typename Draw> void DrawLoop(benchmark::State &state, Draw draw) {
    World &w = TheWorld();
    irr::video::IVideoDriver *driver = w.device->getVideoDriver();
    w.device->run();
    driver->beginScene(true, true, irr::video::SColor(255, 0, 0, 0));
    draw(); // glyphs made before timing
    for (auto _ : state) {
        draw();
    }
    driver->endScene();
    // Spaces count as items too: 54 for each draw.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * std::wcslen(kAscii)));
}

void BM_AsciiDrawTrueType(benchmark::State &state) {
    World &w = TheWorld();
    irr::gui::CGUITTFont *font = new irr::gui::CGUITTFont(w.device->getGUIEnvironment());
    font->bindFace(w.sans, 12);
    font->AntiAlias = true;
    DrawLoop(state, [&] {
        font->draw(kAscii, irr::core::rect<irr::s32>(10, 10, 630, 40),
                   irr::video::SColor(255, 255, 255, 255));
    });
    font->drop();
}
BENCHMARK(BM_AsciiDrawTrueType)->Unit(benchmark::kMicrosecond);

void BM_AsciiDrawBuiltInFont(benchmark::State &state) {
    World &w = TheWorld();
    // Owned by the GUI environment and not grabbed here, so it must not be dropped.
    irr::gui::IGUIFont *font = w.device->getGUIEnvironment()->getBuiltInFont();
    DrawLoop(state, [&] {
        font->draw(kAscii, irr::core::rect<irr::s32>(10, 10, 630, 40),
                   irr::video::SColor(255, 255, 255, 255));
    });
}
BENCHMARK(BM_AsciiDrawBuiltInFont)->Unit(benchmark::kMicrosecond);

void BM_BindFaceGothic(benchmark::State &state) {
    World &w = TheWorld();
    irr::gui::CGUITTFont *font = new irr::gui::CGUITTFont(w.device->getGUIEnvironment());
    size_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Releases the previous iteration's table before the heap is read; otherwise the
        // difference would be the new table less the old one.
        font->detach();
        const size_t before = mallinfo2().uordblks;
        state.ResumeTiming();
        font->bindFace(w.gothic, kCaptionSize);
        state.PauseTiming();
        // Overwritten each time, so the counter reports the last iteration, not a sum or an
        // average.
        bytes = mallinfo2().uordblks - before;
        state.ResumeTiming();
    }
    state.counters["glyphs"] = w.gothic->getGlyphCount();
    state.counters["heap_bytes"] = static_cast<double>(bytes);
    font->drop();
}
BENCHMARK(BM_BindFaceGothic)->Unit(benchmark::kMicrosecond);

void BM_OpenFaceGothic(benchmark::State &state) {
    for (auto _ : state) {
        irr::gui::CGUITTFace *face = new irr::gui::CGUITTFace();
        benchmark::DoNotOptimize(face->openFile(kGothic, 0));
        // Dropped with the clock running, so the figure covers closing the face as well as opening
        // it.
        face->drop();
    }
}
BENCHMARK(BM_OpenFaceGothic)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
