#pragma once
// Helpers of the scene tests: an Irrlicht device of a chosen driver, and FreeType's own glyph
// metrics read through python3-freetype (tests/scene/glyph_metrics.py), the reference the
// layout expectations are worked out from.
#include <irrlicht.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "BinDir.h"
#include "RunProcess.h"

namespace qorvtest {

//! An Irrlicht device; null driver by default (no display needed).
class SceneDevice {
public:
    explicit SceneDevice(irr::video::E_DRIVER_TYPE type = irr::video::EDT_NULL,
                         irr::u32 width = 640, irr::u32 height = 480) {
        irr::SIrrlichtCreationParameters parameters;
        parameters.DriverType = type;
        parameters.WindowSize = irr::core::dimension2d<irr::u32>(width, height);
        parameters.LoggingLevel = irr::ELL_NONE;
        parameters.Bits = 32;
        m_device = irr::createDeviceEx(parameters);
    }
    ~SceneDevice() {
        if (m_device != nullptr) {
            m_device->closeDevice();
            m_device->run();
            m_device->drop();
        }
    }
    SceneDevice(const SceneDevice &) = delete;
    SceneDevice &operator=(const SceneDevice &) = delete;

    bool ok() const { return m_device != nullptr; }
    irr::IrrlichtDevice *device() const { return m_device; }
    irr::video::IVideoDriver *driver() const { return m_device->getVideoDriver(); }
    irr::gui::IGUIEnvironment *gui() const { return m_device->getGUIEnvironment(); }

private:
    irr::IrrlichtDevice *m_device = nullptr;
};

//! FreeType's bitmap metrics of one character at one size.
struct GlyphMetrics {
    unsigned index = 0;                                         //!< 0: the font lacks the character
    int width = 0, rows = 0, left = 0, top = 0;                 // anti-aliased
    int monoWidth = 0, monoRows = 0, monoLeft = 0, monoTop = 0; // monochrome
    std::vector<std::vector<int>> coverage;                     // anti-aliased grey, by row
    std::vector<std::vector<int>> bits;                         // monochrome 0 / 1, by row
};

//! Metrics of `chars` in face `faceIndex` of `font` at `pixels`, by character.
inline std::map<wchar_t, GlyphMetrics> ReadMetrics(const std::string &font, int faceIndex,
                                                   int pixels, const std::wstring &chars,
                                                   bool coverage = false) {
    std::vector<std::string> args = {std::string(QORV_TESTS_DIR) + "/scene/glyph_metrics.py", font,
                                     std::to_string(faceIndex), std::to_string(pixels)};
    for (wchar_t c : chars) {
        args.push_back(std::to_string(static_cast<unsigned>(c)));
    }
    if (coverage) {
        args.push_back("--coverage");
    }
    const ProcessResult result = RunProcess(qorvtest::Python(), args);
    if (result.exitCode != 0) {
        throw std::runtime_error("glyph_metrics.py failed: " + result.err);
    }
    std::map<wchar_t, GlyphMetrics> metrics;
    std::istringstream in(result.out);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        unsigned cp = 0;
        GlyphMetrics m;
        fields >> cp >> m.index >> m.width >> m.rows >> m.left >> m.top >> m.monoWidth >>
            m.monoRows >> m.monoLeft >> m.monoTop;
        auto readRows = [&](int rows, std::vector<std::vector<int>> &into) {
            for (int y = 0; y < rows; ++y) {
                std::getline(in, line);
                std::istringstream values(line);
                std::vector<int> row;
                int v = 0;
                while (values >> v) {
                    row.push_back(v);
                }
                into.push_back(row);
            }
        };
        if (coverage && m.index != 0) {
            readRows(m.rows, m.coverage);
            readRows(m.monoRows, m.bits);
        }
        metrics[static_cast<wchar_t>(cp)] = m;
    }
    return metrics;
}

} // namespace qorvtest
