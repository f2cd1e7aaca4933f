/*
 * Forwards each call to an encoder object made by the media module. The constructor loads the
 * module; if that fails, m_impl stays null and the kept reason is returned by every later call
 * that reports errors.
 */
#include "platform/media/CaptureEncoder.h"

#include "platform/media/MediaModule.h"

namespace qorv {
namespace platform {

CaptureEncoder::CaptureEncoder() {
    if (const MediaModule *module = LoadMediaModule(m_loadError))
        m_impl.reset(module->newCaptureEncoder());
}

// Defaulted here and not in the header, where CaptureEncoderImpl is only declared and unique_ptr
// could not delete it.
CaptureEncoder::~CaptureEncoder() = default;

bool CaptureEncoder::Open(const CaptureEncoderSettings &settings, std::string &error) {
    if (!m_impl) {
        error = "media module: " + m_loadError;
        return false;
    }
    return m_impl->Open(settings, error);
}

bool CaptureEncoder::WriteAudio(const std::uint8_t *pcm, std::size_t bytes, std::int64_t time100ns,
                                std::string &error) {
    if (!m_impl) {
        error = "media module: " + m_loadError;
        return false;
    }
    return m_impl->WriteAudio(pcm, bytes, time100ns, error);
}

bool CaptureEncoder::WriteVideoJpeg(const std::string &jpegPath, std::int64_t time100ns,
                                    bool &skipped, std::string &error) {
    // Cleared before the module check, so a false return for a missing module never looks like a
    // skipped frame.
    skipped = false;
    if (!m_impl) {
        error = "media module: " + m_loadError;
        return false;
    }
    return m_impl->WriteVideoJpeg(jpegPath, time100ns, skipped, error);
}

bool CaptureEncoder::Finish(std::string &error) {
    if (!m_impl) {
        error = "media module: " + m_loadError;
        return false;
    }
    return m_impl->Finish(error);
}

// Does nothing without a module, as no file was opened then.
void CaptureEncoder::Abort() {
    if (m_impl)
        m_impl->Abort();
}

// Sets the name in the module, not in one encoder; a failed load is ignored.
void CaptureEncoder::SetVideoEncoderForTesting(const std::string &name) {
    std::string error;
    if (const MediaModule *module = LoadMediaModule(error))
        module->setVideoEncoderForTesting(name);
}

} // namespace platform
} // namespace qorv
