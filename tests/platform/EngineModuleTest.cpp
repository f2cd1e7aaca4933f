// Modules loaded beside the engine: the SDL and HTTP modules load; a missing, broken or foreign
// module gives a clear reason, a sound device without its module plays silently and a download
// without its module is refused with the reason.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "BinDir.h"
#include "ChildTest.h"
#include "PcmFormat.h"
#include "TempDir.h"
#include "platform/EngineModule.h"
#include "platform/HttpClient.h"
#include "platform/ProgramFolder.h"
#include "platform/audio/Mixer.h"
#include "platform/audio/SdlModule.h"
#include "platform/audio/SdlOutput.h"
#include "platform/audio/SoundBuffer.h"
#include "platform/audio/SoundDevice.h"

using namespace qorv::platform;

namespace {

const char kChildVariable[] = "QORV_ENGINE_MODULE_TEST_CHILD";

std::string Load(const std::string &folder, const void *&table) {
    std::string error;
    table = LoadModuleFrom(folder, kSdlModuleFile, kSdlModuleSymbol, "sound", error);
    return error;
}

} // namespace

TEST(EngineModule, TheModulesBesideTheEngineLoad) {
    std::string error;
    const SdlModule *module = LoadSdlModule(error);
    ASSERT_NE(module, nullptr) << error;
    EXPECT_EQ(module->version, kSdlModuleVersion);
    EXPECT_NE(module->open, nullptr);
    EXPECT_NE(module->resume, nullptr);
    EXPECT_NE(module->close, nullptr);
    EXPECT_NE(HttpClient::Create(), nullptr);
    EXPECT_EQ(HttpClient::UnavailableReason(), "");
}

TEST(EngineModule, FailuresNameTheModuleAndTheReason) {
    qorvtest::TempDir dir;
    const void *table = reinterpret_cast<const void *>(1);

    // No such file.
    std::string error = Load(dir.path(), table);
    EXPECT_EQ(table, nullptr);
    EXPECT_EQ(error.rfind("cannot load " + dir.path() + "/libqorvsdl.so: ", 0), 0u) << error;

    // A file that is no library.
    dir.write("libqorvsdl.so", "not a shared object\n");
    error = Load(dir.path(), table);
    EXPECT_EQ(table, nullptr);
    EXPECT_EQ(error.rfind("cannot load " + dir.path() + "/libqorvsdl.so: ", 0), 0u) << error;

    // A library without the export.
    const std::string other = qorvtest::BinDir() + "/qorv_test_plugin.so";
    std::ifstream in(other, std::ios::binary);
    ASSERT_TRUE(in) << other;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    qorvtest::TempDir foreign;
    foreign.write("libqorvsdl.so", bytes);
    error = Load(foreign.path(), table);
    EXPECT_EQ(table, nullptr);
    EXPECT_EQ(error,
              foreign.path() + "/libqorvsdl.so is not a sound module of this engine's version");

    // No folder at all.
    error = Load("", table);
    EXPECT_EQ(table, nullptr);
    EXPECT_EQ(error, "the engine's folder is unknown, so libqorvsdl.so cannot be found");
}

// Run as a copy of this program in a folder without the module (see the test below).
TEST(EngineModule, InAChildWithoutTheModules) {
    if (std::getenv(kChildVariable) == nullptr)
        GTEST_SKIP()
            << "runs only as the child of WithoutTheModulesSoundIsSilentAndDownloadsSayWhy";
    const std::string expected =
        "cannot load " + ProgramFolder::EngineFolder() + "/libqorvsdl.so: ";
    SdlOutput output;
    std::string error;
    EXPECT_FALSE(output.Start(std::make_shared<Mixer>(), error));
    EXPECT_EQ(error.rfind(expected, 0), 0u) << error;
    output.Stop();

    SoundDevice *device = nullptr;
    ASSERT_EQ(SoundDevice::Create(&device), AUDIO_OK);
    ASSERT_NE(device, nullptr);
    EXPECT_STREQ(device->OutputName(), "null");
    EXPECT_EQ(device->FallbackReason().rfind(expected, 0), 0u) << device->FallbackReason();
    EXPECT_EQ(device->Release(), 0u);

    EXPECT_EQ(HttpClient::Create(), nullptr);
    EXPECT_EQ(HttpClient::UnavailableReason().rfind(
                  "cannot load " + ProgramFolder::EngineFolder() + "/libqorvhttp.so: ", 0),
              0u)
        << HttpClient::UnavailableReason();
}

namespace {

//! Runs `program` with only the test `name` of this suite, as a child, on SDL's silent driver.
void RunChild(const std::string &program, const std::string &name) {
    qorvtest::RunChildTest(program, "EngineModule." + name, kChildVariable,
                           {{"SDL_AUDIODRIVER", "dummy"}});
}

bool SdlModuleIsLoaded() {
    const std::string path = ProgramFolder::EngineFolder() + "/" + kSdlModuleFile;
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr)
        dlclose(handle);
    return handle != nullptr;
}

} // namespace

TEST(EngineModule, WithoutTheModulesSoundIsSilentAndDownloadsSayWhy) {
    qorvtest::TempDir dir;
    const std::string copy = qorvtest::CopyOfSelf(dir, "engine_module_child");
    ASSERT_FALSE(copy.empty());
    RunChild(copy, "InAChildWithoutTheModules");
}

// Run in a fresh process of this program (see the test below), where nothing has loaded the
// SDL module yet.
TEST(EngineModule, InAChildSoundDeviceLoadsSdlAtTheFirstBuffer) {
    if (std::getenv(kChildVariable) == nullptr)
        GTEST_SKIP() << "runs only as the child of TheSoundModuleLoadsAtTheFirstSound";
    ASSERT_FALSE(SdlModuleIsLoaded());
    SoundDevice *device = nullptr;
    ASSERT_EQ(SoundDevice::Create(&device), AUDIO_OK);
    ASSERT_NE(device, nullptr);
    EXPECT_FALSE(device->OutputStarted());
    AudioBufferDesc primary;
    primary.flags = AUDIO_BUFFER_PRIMARY | AUDIO_BUFFER_CTRLVOLUME;
    SoundBuffer *buffer = nullptr;
    ASSERT_EQ(device->CreateSoundBuffer(&primary, &buffer, nullptr), AUDIO_OK);
    EXPECT_EQ(buffer->Release(), 0u);
    // Neither the device nor its primary buffer needs the output.
    EXPECT_FALSE(device->OutputStarted());
    EXPECT_FALSE(SdlModuleIsLoaded());

    const AudioFormat format = qorvtest::Pcm(44100, 16, 2);
    AudioBufferDesc desc;
    desc.bufferBytes = 400;
    desc.format = &format;
    ASSERT_EQ(device->CreateSoundBuffer(&desc, &buffer, nullptr), AUDIO_OK);
    EXPECT_TRUE(device->OutputStarted());
    EXPECT_TRUE(SdlModuleIsLoaded());
    EXPECT_STREQ(device->OutputName(), "sdl");
    EXPECT_TRUE(device->FallbackReason().empty()) << device->FallbackReason();
    EXPECT_EQ(buffer->Release(), 0u);
    EXPECT_EQ(device->Release(), 0u);
}

TEST(EngineModule, TheSoundModuleLoadsAtTheFirstSound) {
    RunChild(qorvtest::SelfPath(), "InAChildSoundDeviceLoadsSdlAtTheFirstBuffer");
}
