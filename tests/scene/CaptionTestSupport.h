#pragma once
// Set-up shared by the caption font and draw helper tests: a folder of their own holding the
// store's files (the store reads them from the current folder), a null-driver device handed to
// the store as the player does, and the log written into that folder.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ConfigTestSupport.h"
#include "SceneTestSupport.h"
#include "foundation/ConfigData.h"
#include "foundation/Log.h"

namespace qorvtest {

//! Files (name, text) of a folder.
using StageFiles = std::vector<std::pair<std::string, std::string>>;

class CaptionStage {
public:
    //! `files` are written into the folder before the store is built.
    explicit CaptionStage(const StageFiles &files = StageFiles(), bool handDriver = true,
                          irr::video::E_DRIVER_TYPE type = irr::video::EDT_NULL,
                          irr::u32 width = 640, irr::u32 height = 480)
        : m_device(type, width, height) {
        for (const auto &file : files) {
            m_folder.Write(file.first, file.second);
        }
        qorv::ConfigData &store = m_folder.Build();
        // After the store, which sets the log up from its own configuration.
        qorv::Log::SetDir(m_folder.path());
        qorv::Log::SetLevel(5);
        qorv::Log::SetMode(store.GetLanguage());
        if (handDriver && m_device.ok()) {
            store.SetIrrlichtDevice(m_device.device());
            store.SetVideoDriver(m_device.driver());
            store.SetGUIEnvironment(m_device.gui());
        }
    }
    ~CaptionStage() {
        qorv::ConfigData *store = qorv::ConfigData::GetInstance();
        store->SetIrrlichtDevice(nullptr);
        store->SetVideoDriver(nullptr);
        store->SetGUIEnvironment(nullptr);
        qorv::Log::SetLevel(0);
    }

    bool ok() const { return m_device.ok(); }
    irr::IrrlichtDevice *device() const { return m_device.device(); }
    irr::video::IVideoDriver *driver() const { return m_device.driver(); }
    irr::gui::IGUIEnvironment *gui() const { return m_device.gui(); }
    const StoreFolder &folder() const { return m_folder; }
    StoreFolder &folder() { return m_folder; }
    //! Lines of the log so far.
    std::vector<std::string> LogLines() const {
        std::vector<std::string> lines;
        std::ifstream in(m_folder.path() + "/VynPlayer.log");
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }
    int CountLog(const std::string &text) const {
        int count = 0;
        for (const std::string &line : LogLines()) {
            count += line.find(text) != std::string::npos ? 1 : 0;
        }
        return count;
    }

private:
    SceneDevice m_device; // outlives the store's use of it
    StoreFolder m_folder;
};

//! A 24-bit BMP of w × h pixels; `pixel` (x, y) gives 0xRRGGBB.
template <typename Pixel> std::string MakeBmp(int w, int h, Pixel pixel) {
    const int rowBytes = (w * 3 + 3) & ~3;
    const int size = 54 + rowBytes * h;
    std::string out(static_cast<size_t>(size), '\0');
    auto put32 = [&](int at, unsigned v) {
        for (int i = 0; i < 4; ++i) {
            out[static_cast<size_t>(at + i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
        }
    };
    out[0] = 'B';
    out[1] = 'M';
    put32(2, static_cast<unsigned>(size));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<unsigned>(w));
    put32(22, static_cast<unsigned>(h));
    out[26] = 1;
    out[28] = 24;
    put32(34, static_cast<unsigned>(rowBytes * h));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const unsigned rgb = pixel(x, y);
            const size_t at = 54 + static_cast<size_t>((h - 1 - y) * rowBytes + x * 3);
            out[at] = static_cast<char>(rgb & 0xFF);
            out[at + 1] = static_cast<char>((rgb >> 8) & 0xFF);
            out[at + 2] = static_cast<char>((rgb >> 16) & 0xFF);
        }
    }
    return out;
}

//! A fontconfig configuration over a font folder of its own holding `fonts` (source path,
//! name in the folder); returns the configuration file.
inline std::string MakeFontFolder(const TempDir &dir,
                                  const std::vector<std::pair<std::string, std::string>> &fonts) {
    std::filesystem::create_directories(dir.file("fonts"));
    std::filesystem::create_directories(dir.file("cache"));
    for (const auto &font : fonts) {
        std::filesystem::copy_file(font.first, dir.file("fonts/" + font.second));
    }
    return dir.write("fonts.conf", "<?xml version=\"1.0\"?>\n"
                                   "<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
                                   "<fontconfig><dir>" +
                                       dir.file("fonts") + "</dir><cachedir>" + dir.file("cache") +
                                       "</cachedir></fontconfig>\n");
}

} // namespace qorvtest
