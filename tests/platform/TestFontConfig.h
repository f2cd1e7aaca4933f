#pragma once
// A fontconfig configuration of the test's own: a font folder with copies of a few installed
// fonts and its own cache folder, so results never depend on the machine's fonts.
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "TempDir.h"

namespace qorvtest {

class TestFontConfig {
public:
    //! Copies of the installed fonts, under the names the tests use.
    static constexpr const char *kGothicSource =
        "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
    static constexpr const char *kMinchoSource =
        "/usr/share/fonts/opentype/ipafont-mincho/ipam.ttf";
    static constexpr const char *kSansSource = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

    TestFontConfig() {
        std::filesystem::create_directories(FontFolder());
        std::filesystem::create_directories(m_dir.file("cache"));
        Copy(kGothicSource, "ipag.ttf");
        Copy(kMinchoSource, "ipam.ttf");
        Copy(kSansSource, "DejaVuSans.ttf");
        m_dir.write("fonts.conf", "<?xml version=\"1.0\"?>\n"
                                  "<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
                                  "<fontconfig>\n"
                                  "  <dir>" +
                                      FontFolder() +
                                      "</dir>\n"
                                      "  <cachedir>" +
                                      m_dir.file("cache") +
                                      "</cachedir>\n"
                                      "</fontconfig>\n");
    }

    //! The configuration file to name in FONTCONFIG_FILE.
    std::string ConfigFile() const { return m_dir.file("fonts.conf"); }
    //! The folder holding the copies.
    std::string FontFolder() const { return m_dir.file("fonts"); }
    //! Path of a copy in the font folder.
    std::string Font(const std::string &name) const { return FontFolder() + "/" + name; }

    //! Makes this process use the configuration; call before the first fontconfig use.
    void Activate() const { setenv("FONTCONFIG_FILE", ConfigFile().c_str(), 1); }

private:
    void Copy(const char *source, const std::string &name) const {
        std::filesystem::copy_file(source, Font(name),
                                   std::filesystem::copy_options::overwrite_existing);
    }

    TempDir m_dir;
};

//! The configuration of this test process, made and activated before the first test:
//! register with ::testing::AddGlobalTestEnvironment(new TestFontEnvironment).
class TestFontEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        Current() = new TestFontConfig();
        Current()->Activate();
    }
    void TearDown() override {
        delete Current();
        Current() = nullptr;
    }
    static TestFontConfig *&Current() {
        static TestFontConfig *config = nullptr;
        return config;
    }
};

} // namespace qorvtest
