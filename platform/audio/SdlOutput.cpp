/*
 * Joins the mixer to a device that pulls samples through Callback on SDL's audio thread. Start
 * stores the mixer before the device can pull, and Stop closes the device before letting the mixer
 * go, because Callback uses m_mixer without a lock or a null check.
 */
#include "platform/audio/SdlOutput.h"

#include "platform/Clock.h"
#include "platform/EngineModule.h"
#include "platform/audio/Mixer.h"
#include "platform/audio/SdlModule.h"

namespace qorv {
namespace platform {

const SdlModule *LoadSdlModule(std::string &error) {
    return LoadModuleOnce<SdlModule>(kSdlModuleFile, kSdlModuleSymbol, "sound", kSdlModuleVersion,
                                     error);
}

bool SdlOutput::Start(std::shared_ptr<Mixer> mixer, std::string &error) {
    if (!mixer) {
        error = "no mixer";
        return false;
    }
    if (m_initialised) {
        error = "already started";
        return false;
    }
    const SdlModule *module = LoadSdlModule(error);
    if (module == nullptr)
        return false;
    m_mixer = std::move(mixer);
    unsigned rate = m_rate;
    m_device = module->open(&SdlOutput::Callback, this, rate, m_driver, error);
    if (m_device == 0) {
        // m_initialised is still false here, so dropping the mixer leaves the object ready for
        // another Start.
        m_mixer.reset();
        return false;
    }
    m_module = module;
    m_initialised = true;
    m_rate = rate;
    // The device is still paused, so the mixer learns the rate really obtained before the first
    // pull.
    m_mixer->SetOutputRate(m_rate);
    module->resume(m_device);
    return true;
}

void SdlOutput::Stop() {
    if (m_initialised) {
        m_module->close(m_device); // waits for a running callback
        m_device = 0;
        m_initialised = false;
    }
    m_mixer.reset();
}

// A stereo float frame takes 8 bytes, so a request for 4096 bytes renders 512 frames.
void SdlOutput::Callback(void *self, std::uint8_t *stream, int bytes) {
    SdlOutput *output = static_cast<SdlOutput *>(self);
    // The device asks for what it plays next: these frames start now.
    output->m_mixer->Render(reinterpret_cast<float *>(stream),
                            static_cast<std::size_t>(bytes) / (2 * sizeof(float)),
                            Clock::NowMilliseconds());
}

} // namespace platform
} // namespace qorv
