/*
 * Makes a sound device, picks its output and starts that output once, then builds buffers on the
 * device's mixer. Creation normally just prepares an output in m_pending; the first call that
 * needs sound runs StartOutput, which moves it to m_output or puts the silent output in its place.
 * Secondary buffers, a new capture tap and the questions about the output all go through that
 * step. Two test overrides, shared by the whole process, are read at creation.
 */
#include "platform/audio/SoundDevice.h"

#include <limits>
#include <mutex>
#include <new>
#include <utility>

#include "platform/audio/Mixer.h"
#include "platform/audio/NullOutput.h"
#include "platform/audio/OutputProbe.h"
#include "platform/audio/PcmSource.h"
#include "platform/audio/SdlOutput.h"
#include "platform/audio/SoundBuffer.h"

namespace qorv {
namespace platform {

namespace {

// Overrides for the whole process, read by each Create; the mutex guards both fields, since tests
// may set them on a different thread.
struct Seam {
    std::mutex mutex;
    std::function<std::unique_ptr<AudioOutput>()> factory;
    AudioResult createResult = AUDIO_OK;
};

Seam &TheSeam() {
    static Seam seam;
    return seam;
}

} // namespace

void SoundDevice::SetOutputFactoryForTesting(
    std::function<std::unique_ptr<AudioOutput>()> factory) {
    std::lock_guard<std::mutex> lock(TheSeam().mutex);
    TheSeam().factory = std::move(factory);
}

void SoundDevice::SetCreateResultForTesting(AudioResult result) {
    std::lock_guard<std::mutex> lock(TheSeam().mutex);
    TheSeam().createResult = result;
}

SoundDevice::SoundDevice() : m_mixer(std::make_shared<Mixer>()) {}

// m_output is null when nothing ever needed sound. Buffers hold their own shared pointer to the
// mixer, so one that outlives the device still has a mixer to call.
SoundDevice::~SoundDevice() {
    if (m_output) {
        m_output->Stop();
    }
}

AudioResult SoundDevice::Create(SoundDevice **device) {
    if (device == nullptr) {
        return AUDIO_E_INVALIDPARAM;
    }
    *device = nullptr;
    std::function<std::unique_ptr<AudioOutput>()> factory;
    {
        // The lock covers just the copy. The factory runs after it is let go, so a factory that
        // calls one of the setters above does not deadlock.
        std::lock_guard<std::mutex> lock(TheSeam().mutex);
        if (AudioFailed(TheSeam().createResult)) {
            return TheSeam().createResult;
        }
        factory = TheSeam().factory;
    }
    SoundDevice *made = new (std::nothrow) SoundDevice;
    if (made == nullptr) {
        return AUDIO_E_OUTOFMEMORY;
    }
    // A factory's output starts at once. A null or failing one is replaced by the silent output,
    // so AUDIO_E_NODRIVER comes back only when that fails too.
    if (factory) {
        made->m_pending = factory();
        if (!made->StartOutput()) {
            delete made;
            return AUDIO_E_NODRIVER;
        }
    } else {
        // A known reason leaves m_pending null, which StartOutput takes as a request for the
        // silent output.
        made->m_noOutputReason = OutputProbe().NoOutputReason();
        if (made->m_noOutputReason.empty())
            made->m_pending = std::make_unique<SdlOutput>();
    }
    *device = made;
    return AUDIO_OK;
}

// Const because the queries below call it, hence the mutable fields. Callers on other threads wait
// in call_once until the first has finished, so they see m_output complete; a failed start is
// remembered, not tried again.
bool SoundDevice::StartOutput() const {
    std::call_once(m_startOnce, [this] {
        std::unique_ptr<AudioOutput> output = std::move(m_pending);
        std::string error;
        if (!output || !output->Start(m_mixer, error)) {
            // No card, or a driver that does not exist: play silently, keeping time.
            if (error.empty())
                error = m_noOutputReason.empty() ? "no output" : m_noOutputReason;
            // Stored before the second Start, which gets the same `error` string and may overwrite
            // it.
            m_fallbackReason = error;
            output = std::make_unique<NullOutput>();
            if (!output->Start(m_mixer, error)) {
                m_fallbackReason += "; the silent output did not start either";
                output.reset();
            }
        }
        m_output = std::move(output);
        m_outputStarted = true;
    });
    return m_output != nullptr;
}

std::uint32_t SoundDevice::AddRef() {
    return ++m_refs;
}

// The count is kept in a local because the object is gone after the delete. The atomic decrement
// gives each caller its own value, so exactly one sees 0.
std::uint32_t SoundDevice::Release() {
    const std::uint32_t left = --m_refs;
    if (left == 0) {
        delete this;
    }
    return left;
}

AudioResult SoundDevice::SetCooperativeLevel(std::uintptr_t, std::uint32_t) {
    return AUDIO_OK;
}

// The arguments after the mixer choose between the two SoundBuffer constructors: stored bytes or a
// PcmSource.
template <typename... Args>
AudioResult SoundDevice::NewSecondaryBuffer(SoundBuffer **buffer, Args &&...args) {
    if (!StartOutput()) {
        return AUDIO_E_NODRIVER;
    }
    try {
        *buffer = new SoundBuffer(m_mixer, std::forward<Args>(args)...);
    } catch (const std::bad_alloc &) {
        return AUDIO_E_OUTOFMEMORY;
    }
    return AUDIO_OK;
}

AudioResult SoundDevice::CreateSoundBuffer(const AudioBufferDesc *desc, SoundBuffer **buffer,
                                           void *outer, PcmBytes *contents) {
    if (buffer == nullptr) {
        return AUDIO_E_INVALIDPARAM;
    }
    *buffer = nullptr;
    if (outer != nullptr) {
        return AUDIO_E_NOAGGREGATION;
    }
    if (desc == nullptr) {
        return AUDIO_E_INVALIDPARAM;
    }
    // A primary buffer has no bytes to play, so it is made without starting the output.
    if (desc->flags & AUDIO_BUFFER_PRIMARY) {
        if (desc->bufferBytes != 0 || desc->format != nullptr) {
            return AUDIO_E_INVALIDPARAM;
        }
        *buffer = new (std::nothrow) SoundBuffer(m_mixer, true, AudioFormat(), 0);
        return *buffer != nullptr ? AUDIO_OK : AUDIO_E_OUTOFMEMORY;
    }
    const AudioFormat *format = desc->format;
    // blockAlign must be the exact size of a frame: 16-bit stereo needs 2 * (16 / 8) = 4. Given
    // contents must match bufferBytes, because they become the buffer's storage as they are.
    if (format == nullptr || format->formatTag != 1 || desc->bufferBytes == 0 ||
        !Mixer::IsPlayableFormat(format->samplesPerSec, format->bitsPerSample, format->channels) ||
        format->blockAlign != format->channels * (format->bitsPerSample / 8) ||
        (contents != nullptr && contents->size() != desc->bufferBytes)) {
        return AUDIO_E_INVALIDPARAM;
    }
    return NewSecondaryBuffer(buffer, false, *format, desc->bufferBytes, contents);
}

AudioResult SoundDevice::CreateStreamBuffer(const AudioFormat &format,
                                            std::unique_ptr<PcmSource> source,
                                            SoundBuffer **buffer) {
    if (buffer == nullptr) {
        return AUDIO_E_INVALIDPARAM;
    }
    *buffer = nullptr;
    // 64 bits wide so that the total below can exceed 32 bits and be refused, as buffer sizes are
    // 32-bit. With 4-byte frames the most that passes is 1073741823 frames.
    const std::uint64_t frameBytes = format.channels * (format.bitsPerSample / 8u);
    if (source == nullptr || format.formatTag != 1 ||
        !Mixer::IsPlayableFormat(format.samplesPerSec, format.bitsPerSample, format.channels) ||
        format.blockAlign != frameBytes || source->FrameCount() == 0 ||
        source->WindowFrames() < 2 ||
        source->FrameCount() * frameBytes > std::numeric_limits<std::uint32_t>::max()) {
        return AUDIO_E_INVALIDPARAM;
    }
    return NewSecondaryBuffer(buffer, format, std::move(source));
}

void SoundDevice::SetCaptureTap(CaptureTap *tap) {
    // Removing a tap must not open a sound device, so only a real tap starts the output.
    if (tap != nullptr) {
        StartOutput();
    }
    m_mixer->SetCaptureTap(tap);
}

const char *SoundDevice::OutputName() const {
    return StartOutput() ? m_output->Name() : "";
}

unsigned SoundDevice::OutputRate() const {
    return StartOutput() ? m_output->Rate() : 0;
}

const std::string &SoundDevice::FallbackReason() const {
    // The reason is written inside the once-call, so the start has to be over before it is read.
    // Nothing changes it later, and the reference holds as long as the device lives.
    StartOutput();
    return m_fallbackReason;
}

} // namespace platform
} // namespace qorv
