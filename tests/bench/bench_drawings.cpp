// The drawings' 2-D pass against the engine calls it comes down to: 200 base rectangles and 200
// texts of 30 characters on a 640 x 480 player, drawn through the player's drawing pass, and the
// same rectangles (draw2DRectangle) and glyphs (draw2DImage, same textures, places, colours and
// clip) replayed from a list in a raw loop; an empty frame for the fixed cost of clearing and
// presenting. The paired cases alternate a raw and a drawings frame and report both sides and
// the overhead, for the whole frame (clear, pass, present) and for the pass alone. Needs a
// display (scripts/with-xvfb); one driver a run.
//
//   bench_drawings [--driver opengl|burning] [benchmark flags]
#include <benchmark/benchmark.h>

#include <irrlicht.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "FrameGrab.h"
#include "QorvPlayer.h"
#include "QorvPlayerTestAccess.h"
#include "scene/CGUITTFont.h"
#include "scene/CGUITTGlyph.h"
#include "scene/Drawing.h"

namespace {

constexpr int kBases = 200;
constexpr int kTexts = 200;
constexpr std::size_t kTextLength = 30;

qorv::QorvPlayer *g_player = nullptr;
irr::video::IVideoDriver *g_driver = nullptr;

//! One engine call of the raw loop.
struct Call {
    irr::video::ITexture *texture = nullptr; //!< null: a rectangle
    irr::core::rect<irr::s32> target;        //!< rectangle, or the glyph's corner
    irr::core::rect<irr::s32> source;
    irr::core::rect<irr::s32> clip;
    irr::video::SColor colour;
};
std::vector<Call> g_calls;

qorv::ValueWithUnit Pixels(float value) {
    qorv::ValueWithUnit v;
    v.value = value;
    v.unit = qorv::E_DRAWING_PARAMETER_VALUE_UNIT_PIXEL;
    return v;
}

//! 200 bases in a 20 x 10 grid on nine layers, half of them half transparent, and 200 texts
//! (topleft, clipped to their rectangles, no background) in two columns over them.
bool MakeDrawings(qorv::QorvPlayerTestAccess &access) {
    for (int i = 0; i < kBases; ++i) {
        qorv::Drawing *base = access.AddDrawing();
        if (base == nullptr) {
            return false;
        }
        base->SetName(("base" + std::to_string(i)).c_str());
        const float x = -304.0f + 32.0f * static_cast<float>(i % 20);
        const float y = 216.0f - 48.0f * static_cast<float>(i / 20);
        const qorv::uINT32 colour = (static_cast<qorv::uINT32>(i * 37 % 256) << 16) |
                                    (static_cast<qorv::uINT32>(i * 91 % 256) << 8) |
                                    static_cast<qorv::uINT32>(255 - i);
        if (!base->OpenBase(Pixels(x), Pixels(y), qorv::E_DRAWING_REFMODE_CENTER, Pixels(40.0f),
                            Pixels(28.0f), 1 + i % 9, colour, i % 2 == 0 ? 255 : 128) ||
            !base->Display(qorv::E_DRAWING_DISPLAY_SWITCH_ON)) {
            return false;
        }
    }
    for (int i = 0; i < kTexts; ++i) {
        qorv::Drawing *text = access.AddDrawing();
        if (text == nullptr) {
            return false;
        }
        text->SetName(("text" + std::to_string(i)).c_str());
        std::string words = "Line " + std::to_string(1000 + i) + " of the drawing benchmark";
        words.resize(kTextLength, '.');
        const float x = i % 2 == 0 ? -160.0f : 160.0f;
        const float y = 228.0f - 4.5f * static_cast<float>(i / 2);
        if (!text->SetText(nullptr, words.c_str(), Pixels(x), Pixels(y),
                           qorv::E_DRAWING_REFMODE_CENTER, Pixels(24.0f), Pixels(320.0f),
                           qorv::E_DRAWING_REFMODE_TOPLEFT, qorv::E_DRAWING_TEXT_OVERTEXT_CLIP,
                           qorv::E_DRAWING_TEXT_LANGUAGE_EN, 0, -1, false) ||
            !text->Display(qorv::E_DRAWING_DISPLAY_SWITCH_ON)) {
            return false;
        }
    }
    return true;
}

//! The calls the drawing pass makes, in its order (the pass has sorted the list by layer):
//! a rectangle a base, then a glyph image a character, laid out as the font lays a topleft
//! single line (pen from the left edge, advance plus kerning, the glyph's bearing and top).
bool RecordCalls(qorv::QorvPlayerTestAccess &access) {
    g_calls.clear();
    for (qorv::Drawing *drawing : access.Drawings()) {
        if (drawing->GetDisplay() != qorv::E_DRAWING_DISPLAY_SWITCH_ON) {
            continue;
        }
        const qorv::ScreenXYWH r = drawing->GetScreenRect();
        const irr::core::rect<irr::s32> box(r.x, r.y, r.x + r.w, r.y + r.h);
        if (drawing->GetKindBits() == qorv::E_DRAWING_KIND_BASE) {
            Call call;
            call.target = box;
            const qorv::uINT32 c = drawing->GetColor();
            call.colour = irr::video::SColor(static_cast<irr::u32>(drawing->GetAlpha()),
                                             (c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
            g_calls.push_back(call);
        } else if (drawing->GetKindBits() == qorv::E_DRAWING_KIND_TEXT) {
            const qorv::Font &font = drawing->GetFont();
            irr::gui::CGUITTFont *library = font.GetFontLibrary();
            if (library == nullptr || !library->isAttached()) {
                std::fprintf(stderr, "bench_drawings: a text without a font\n");
                return false;
            }
            // A colour a character from the style runs, else the font's colour.
            const std::vector<qorv::FontUnit> &units = font.GetFontUnits();
            const irr::video::SColor plain(font.GetFontColor(0), font.GetFontColor(1),
                                           font.GetFontColor(2), font.GetFontColor(3));
            const irr::s32 size = static_cast<irr::s32>(library->getSize());
            irr::s32 pen = r.x;
            std::size_t position = 0;
            for (const wchar_t c : drawing->GetShownText()) {
                const irr::video::SColor colour =
                    units.empty() ? plain
                                  : irr::video::SColor(
                                        units[std::min(position, units.size() - 1)].color);
                ++position;
                const irr::u32 index = library->glyphIndexFor(c);
                const irr::gui::CGUITTGlyph *glyph = library->glyph(index);
                if (index != 0 && glyph != nullptr && glyph->antiAliased().texture != nullptr) {
                    const irr::gui::CGUITTGlyph::Rendering &g = glyph->antiAliased();
                    Call call;
                    call.texture = g.texture;
                    call.target = irr::core::rect<irr::s32>(pen + g.left, r.y + size - g.top, 0, 0);
                    call.source = irr::core::rect<irr::s32>(
                        0, 0, static_cast<irr::s32>(g.textureWidth) - 1,
                        static_cast<irr::s32>(g.textureHeight) - 1);
                    call.clip = box;
                    call.colour = colour;
                    g_calls.push_back(call);
                }
                pen += library->advanceOf(c) + library->getKerningWidth();
            }
        }
    }
    return true;
}

void RawPass() {
    for (const Call &call : g_calls) {
        if (call.texture == nullptr) {
            g_driver->draw2DRectangle(call.colour, call.target);
        } else {
            g_driver->draw2DImage(call.texture, call.target.UpperLeftCorner, call.source,
                                  &call.clip, call.colour, true);
        }
    }
}

void DrawingPass() {
    qorv::QorvPlayerTestAccess(*g_player).DrawingDrawAll();
}

void NoPass() {}

void Begin() {
    g_driver->beginScene(true, true, irr::video::SColor(255, 40, 40, 40),
                         irr::video::SExposedVideoData());
}

using Clock = std::chrono::steady_clock;

//! One frame of `pass`; the time of the whole frame (clear, pass, present) or of the pass.
double TimedFrame(void (*pass)(), bool passOnly) {
    const Clock::time_point begin = Clock::now();
    Begin();
    const Clock::time_point start = Clock::now();
    pass();
    const Clock::time_point end = Clock::now();
    g_driver->endScene();
    const Clock::time_point presented = Clock::now();
    return std::chrono::duration<double>(passOnly ? end - start : presented - begin).count();
}

//! Frames of `pass` alone.
void Frames(benchmark::State &state, void (*pass)()) {
    for (auto _ : state) {
        TimedFrame(pass, false);
    }
    state.counters["calls"] = static_cast<double>(g_calls.size());
}

//! A raw frame and a drawings frame an iteration (in turns first), so a change of the
//! machine's load falls on both; the counters give each side's milliseconds and the drawings'
//! overhead over the raw calls in percent.
void Paired(benchmark::State &state, bool passOnly) {
    double raw = 0.0;
    double drawings = 0.0;
    bool rawFirst = true;
    for (auto _ : state) {
        if (rawFirst) {
            raw += TimedFrame(&RawPass, passOnly);
            drawings += TimedFrame(&DrawingPass, passOnly);
        } else {
            drawings += TimedFrame(&DrawingPass, passOnly);
            raw += TimedFrame(&RawPass, passOnly);
        }
        rawFirst = !rawFirst;
    }
    const double n = static_cast<double>(state.iterations());
    if (n > 0 && raw > 0.0) {
        state.counters["raw_ms"] = raw * 1000.0 / n;
        state.counters["drawings_ms"] = drawings * 1000.0 / n;
        state.counters["overhead_pct"] = (drawings / raw - 1.0) * 100.0;
    }
}

//! The pixels (of 640 x 480) where the frames of the two passes differ by more than 8; in
//! `drawn` those of the drawings' frame that are not the cleared colour.
long DifferingPixels(long &drawn) {
    drawn = -1;
    irr::video::IImage *frames[2] = {nullptr, nullptr};
    void (*passes[2])() = {&DrawingPass, &RawPass};
    for (int i = 0; i < 2; ++i) {
        Begin();
        passes[i]();
        g_driver->endScene();
        frames[i] = scenetest::GrabFrame(g_driver);
    }
    long differing = -1;
    if (frames[0] != nullptr && frames[1] != nullptr &&
        frames[0]->getDimension() == frames[1]->getDimension()) {
        differing = 0;
        drawn = 0;
        const irr::core::dimension2du size = frames[0]->getDimension();
        for (irr::u32 y = 0; y < size.Height; ++y) {
            for (irr::u32 x = 0; x < size.Width; ++x) {
                const irr::video::SColor a = frames[0]->getPixel(x, y);
                const irr::video::SColor b = frames[1]->getPixel(x, y);
                if (a.getRed() != 40 || a.getGreen() != 40 || a.getBlue() != 40) {
                    ++drawn;
                }
                if (std::abs(static_cast<int>(a.getRed()) - static_cast<int>(b.getRed())) > 8 ||
                    std::abs(static_cast<int>(a.getGreen()) - static_cast<int>(b.getGreen())) > 8 ||
                    std::abs(static_cast<int>(a.getBlue()) - static_cast<int>(b.getBlue())) > 8) {
                    ++differing;
                }
            }
        }
    }
    for (irr::video::IImage *frame : frames) {
        if (frame != nullptr) {
            frame->drop();
        }
    }
    return differing;
}

} // namespace

int main(int argc, char **argv) {
    std::string driver = "opengl";
    std::vector<char *> rest = {argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--driver") == 0 && i + 1 < argc) {
            driver = argv[++i];
        } else {
            rest.push_back(argv[i]);
        }
    }
    if (driver != "opengl" && driver != "burning") {
        std::fprintf(stderr, "usage: bench_drawings [--driver opengl|burning]\n");
        return 2;
    }

    // The player reads its configuration from a private execution folder, which stays the
    // current folder for its log.
    char folder[] = "/tmp/bench-drawings-XXXXXX";
    if (mkdtemp(folder) == nullptr || chdir(folder) != 0 ||
        setenv("QORV_EXECUTION_FOLDER", folder, 1) != 0) {
        std::perror("bench_drawings: private folder");
        return 1;
    }
    {
        std::ofstream config("VynConfig.xml");
        config << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VynCoreConfig>\n"
               << "  <Item name=\"DriverType\" type=\"int\">" << (driver == "opengl" ? 5 : 2)
               << "</Item>\n"
               << "  <Item name=\"VSync\" type=\"bool\">false</Item>\n"
               << "  <Group name=\"Log\">\n    <Item name=\"LogLevel\" type=\"int\">0</Item>\n"
               << "  </Group>\n</VynCoreConfig>\n";
    }
    g_player = qorv::createQorvplayer(640, 480, false);
    int status = 0;
    if (g_player == nullptr) {
        std::fprintf(stderr, "bench_drawings: no player\n");
        status = 1;
    } else {
        qorv::QorvPlayerTestAccess access(*g_player);
        g_player->DrawThreadStart();
        g_player->Draw(); // the rendering context, the default objects
        g_driver = access.VideoDriver();
        if (g_driver == nullptr || !MakeDrawings(access)) {
            std::fprintf(stderr, "bench_drawings: the drawings cannot be made\n");
            status = 1;
        } else {
            // Glyphs render on first use and the pass sorts the list once: then record.
            for (int i = 0; i < 3; ++i) {
                g_player->Draw();
            }
            if (!RecordCalls(access)) {
                status = 1;
            }
        }
        if (status == 0) {
            long drawn = 0;
            const long differing = DifferingPixels(drawn);
            std::printf("driver %ls: %zu engine calls a frame; %ld pixels drawn, %ld differ "
                        "between the two passes' frames\n",
                        g_driver->getName(), g_calls.size(), drawn, differing);
            benchmark::RegisterBenchmark("EmptyFrame", Frames, &NoPass)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark("RawCalls/frame", Frames, &RawPass)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark("Drawings/frame", Frames, &DrawingPass)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark("Paired/frame", Paired, false)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark("Paired/pass", Paired, true)
                ->Unit(benchmark::kMillisecond);
            int count = static_cast<int>(rest.size());
            benchmark::Initialize(&count, rest.data());
            benchmark::RunSpecifiedBenchmarks();
            benchmark::Shutdown();
        }
        g_player->DrawThreadEnd();
        qorv::deleteQorvplayer(g_player);
    }
    std::remove((std::string(folder) + "/VynConfig.xml").c_str());
    std::remove((std::string(folder) + "/VynPlayer.log").c_str());
    rmdir(folder);
    return status;
}
