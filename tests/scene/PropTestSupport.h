/*
 * Gives each prop test a headless Irrlicht device, a log in a temporary folder and short helpers
 * to make, load, measure and draw props. A test usually writes or unpacks a model with Write or
 * Media, loads it with Open, then checks its extent or the log text. SetUp has to succeed first,
 * because device_ and fs_ are null until then. The fixture owns the props and destroys them before
 * it checks for leftover mounts and drops the device.
 */
#pragma once
// The fixture of the prop, plate and light tests: a NULL-driver device, the engine log in a
// private folder (English texts), an optional configuration of the test's own, and helpers.
#include <gtest/gtest.h>

#include <irrlicht.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ExecutionFolder.h"
#include "RunProcess.h"
#include "TempDir.h"
#include "foundation/ConfigData.h"
#include "foundation/Log.h"
#include "scene/Prop.h"
#include "scene/SceneArchive.h"
#include "scene/SceneArchiveMount.h"

namespace proptest {

using namespace qorv;
using qorvtest::RunProcess;
using qorvtest::TempDir;

inline const std::string kMedia = "/usr/share/doc/libirrlicht-dev/media/";
inline const std::string kModels = "/usr/share/assimp/models/";

struct Extent {
    float x, y, z;
};

// An OBJ box from (0,0,0) to (x,y,z), one quad a face.
inline std::string BoxObj(float x, float y, float z) {
    std::ostringstream out;
    // Vertices 1 to 4 are the corners at depth 0 and 5 to 8 the same corners at depth z, so the
    // face "1 2 6 5" is the side at y = 0. OBJ indices start at 1.
    out << "v 0 0 0\nv " << x << " 0 0\nv " << x << " " << y << " 0\nv 0 " << y << " 0\n"
        << "v 0 0 " << z << "\nv " << x << " 0 " << z << "\nv " << x << " " << y << " " << z
        << "\nv 0 " << y << " " << z << "\n"
        << "f 1 2 3 4\nf 5 6 7 8\nf 1 2 6 5\nf 2 3 7 6\nf 3 4 8 7\nf 4 1 5 8\n";
    return out.str();
}

class PropTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The store is a singleton that outlives a test, so it is rebuilt here; an exception from
        // the rebuild does not fail SetUp.
        ConfigData::DeleteInstance();
        try {
            ConfigData::GetInstance();
        } catch (...) {
        }
        Log::SetMode(E_LANGUAGE_ENGLISH);
        Log::SetLevel(4);
        Log::SetDir(tmp_.path() + "/");
        Log::Clear();
        QorvObject::InitVrate();
        device_ = irr::createDevice(irr::video::EDT_NULL);
        // On failure the test body is skipped but TearDown still runs, which is why it checks
        // device_ for null.
        ASSERT_NE(device_, nullptr);
        fs_ = device_->getFileSystem();
        device_->getLogger()->setLogLevel(irr::ELL_NONE);
    }
    void TearDown() override {
        // The props were built on device_, so they go before the mount count is checked and the
        // device is dropped.
        props_.clear();
        if (device_ != nullptr) {
            // Nothing Irrlicht's own reader would have mounted, and no mount left behind.
            for (irr::u32 i = 0; i < fs_->getFileArchiveCount(); ++i) {
                EXPECT_NE(fs_->getFileArchive(i)->getType(), irr::io::EFAT_ZIP);
            }
            EXPECT_EQ(SceneArchiveMount::CountOn(fs_), 0u);
            device_->drop();
        }
        Log::SetLevel(0);
        // Set only by UseLighting. The store built from that folder is deleted too, or the next
        // user of it would still see this test's settings.
        if (execution_) {
            execution_.reset();
            ConfigData::DeleteInstance();
        }
    }

    //! The configuration store reads these lighting settings from here on.
    void UseLighting(bool setLighting, bool propLighting, bool lightIsAdjusted) {
        auto word = [](bool on) { return on ? "true" : "false"; };
        std::ostringstream xml;
        xml << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VynCoreConfig>\n"
            << "  <Group name=\"Lighting\">\n"
            << "    <Item name=\"SetLighting\" type=\"bool\">" << word(setLighting) << "</Item>\n"
            << "    <Item name=\"PropLighting\" type=\"bool\">" << word(propLighting)
            << "</Item>\n"
            << "    <Item name=\"LightIsAdjusted\" type=\"bool\">" << word(lightIsAdjusted)
            << "</Item>\n  </Group>\n</VynCoreConfig>\n";
        tmp_.write("config/VynConfig.xml", xml.str());
        execution_ = std::make_unique<qorvtest::ExecutionFolder>(tmp_.file("config"));
        // Settings already loaded would hide the new file, so the instance is dropped and built
        // again once the folder is in place.
        ConfigData::DeleteInstance();
        ConfigData::GetInstance();
        Log::SetMode(E_LANGUAGE_ENGLISH);
        Log::SetLevel(4);
        Log::SetDir(tmp_.path() + "/");
    }

    QorvObjectArgument Argument() const {
        QorvObjectArgument argument;
        argument.device = device_;
        return argument;
    }
    Prop *Make(const char *name = "p") {
        // The pointer handed out stays valid until TearDown: when the vector grows it moves the
        // unique_ptrs, not the props.
        props_.push_back(std::make_unique<Prop>(Argument()));
        props_.back()->SetName(name);
        return props_.back().get();
    }
    //! A prop with the mesh of `file`, or null (and a test failure) when it does not load.
    Prop *Open(const std::string &file, const char *name = "p") {
        Prop *prop = Make(name);
        EXPECT_EQ(prop->openObj(file.c_str()), 0) << file << LogText();
        return prop->GetNode() != nullptr ? prop : nullptr;
    }
    std::string Write(const std::string &name, const std::string &bytes) {
        return tmp_.write(name, bytes);
    }
    std::string Media(const std::string &name, const std::string &as) {
        // The size test keeps the start position from wrapping below zero. "earth.x.gz" has 10
        // characters, so the comparison starts at 7.
        if (name.size() > 3 && name.compare(name.size() - 3, 3, ".gz") == 0) {
            const qorvtest::ProcessResult r = RunProcess("gzip", {"-dc", kMedia + name});
            EXPECT_EQ(r.exitCode, 0) << r.err;
            return Write(as, r.out);
        }
        return Write(as, TempDir::read(kMedia + name));
    }
    std::string LogText() const { return TempDir::read(tmp_.file("VynPlayer.log")); }
    bool Logged(const std::string &text) const {
        return LogText().find(text) != std::string::npos;
    }
    static Extent ExtentOf(const Prop &prop) {
        float x1, y1, z1, x2, y2, z2, ry;
        prop.getAlignment(x1, y1, z1, x2, y2, z2, ry);
        // Absolute differences make the order of the two corners irrelevant: x1 = 3 and x2 = 1
        // give 2.
        return {std::fabs(x2 - x1), std::fabs(y2 - y1), std::fabs(z2 - z1)};
    }
    // The meshes of every prop are drawn once (the scene goes on after a failure).
    void DrawAll() {
        for (auto &prop : props_) {
            prop->Animation();
            prop->Setgraphics();
        }
        device_->getVideoDriver()->beginScene(true, true, irr::video::SColor(255, 0, 0, 0));
        device_->getSceneManager()->drawAll();
        device_->getVideoDriver()->endScene();
    }

    // Declared first and so destroyed last: the folder outlasts the members that may use its
    // files.
    TempDir tmp_;
    std::unique_ptr<qorvtest::ExecutionFolder> execution_;
    irr::IrrlichtDevice *device_ = nullptr;
    irr::io::IFileSystem *fs_ = nullptr;
    std::vector<std::unique_ptr<Prop>> props_;
};

} // namespace proptest
