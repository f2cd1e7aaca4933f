/*
 * Puts a class that callers can link without FFmpeg in front of an implementation made by the
 * media module. A constructor loads the module and asks it for that implementation; the member
 * calls then pass straight through to it. When the load fails the object still exists, but holds
 * only the reason: Open and DecodeAudio report it, and the other members answer with zeros, false
 * or Failure. The static calls need no object and go to the module's own functions.
 */
#include "platform/media/MovieSource.h"

#include "platform/media/MediaModule.h"
#include "platform/ReadOpen.h"

namespace qorv {
namespace platform {

// On a failed load m_impl stays null and m_loadError keeps the reason for a later Open, so making
// a source reports nothing by itself.
MovieSource::MovieSource() {
    if (const MediaModule *module = LoadMediaModule(m_loadError))
        m_impl.reset(module->newMovieSource());
}

MovieSource::MovieSource(const std::atomic<bool> &cancelled) {
    if (const MediaModule *module = LoadMediaModule(m_loadError, cancelled))
        m_impl.reset(module->newMovieSource());
}

MovieSource::~MovieSource() = default;

void MovieSource::SetStepObserver(StepObserver observer) {
    if (m_impl)
        m_impl->SetStepObserver(std::move(observer));
}

void MovieSource::SetCancelFlag(const std::atomic<bool> *cancelled) {
    if (m_impl)
        m_impl->SetCancelFlag(cancelled);
}

bool MovieSource::Open(const std::string &path, std::string &error) {
    if (!m_impl) {
        error = "media module: " + m_loadError;
        return false;
    }
    // Opened on this side, where a file held open for its line is found (the module keeps
    // opens of its own): the module opens this very open again by its descriptor's name. A
    // refused name goes to the module as it is, which tells the refusal in its own words.
    const ReadDescriptor file(path);
    // `file` lives until this return has finished, so the descriptor's name stays valid for the
    // whole of the module's Open.
    return m_impl->Open(file.IsOpen() ? file.Path() : path, error);
}

void MovieSource::Close() {
    if (m_impl)
        m_impl->Close();
}

bool MovieSource::IsOpen() const {
    return m_impl && m_impl->IsOpen();
}

int MovieSource::Width() const {
    return m_impl ? m_impl->Width() : 0;
}

int MovieSource::Height() const {
    return m_impl ? m_impl->Height() : 0;
}

std::int64_t MovieSource::TimePerFrame() const {
    return m_impl ? m_impl->TimePerFrame() : 0;
}

std::int64_t MovieSource::Duration() const {
    return m_impl ? m_impl->Duration() : 0;
}

int MovieSource::FrameRate() const {
    return m_impl ? m_impl->FrameRate() : 0;
}

// Without the module this is 0, the same as when no step failed, so a failed Open is known by its
// return value and not by this code.
int MovieSource::LastResult() const {
    return m_impl ? m_impl->LastResult() : 0;
}

std::uint64_t MovieSource::SeekCount() const {
    return m_impl ? m_impl->SeekCount() : 0;
}

std::int64_t MovieSource::FrameTime() const {
    return m_impl ? m_impl->FrameTime() : 0;
}

MovieFrame MovieSource::DecodeAt(std::int64_t t) {
    return m_impl ? m_impl->DecodeAt(t) : MovieFrame::Failure;
}

bool MovieSource::CopyFrame(std::uint8_t *dst, std::size_t pitch, int maxWidth, int maxHeight) {
    return m_impl && m_impl->CopyFrame(dst, pitch, maxWidth, maxHeight);
}

MovieFrame MovieSource::FrameAt(std::int64_t t, std::uint8_t *dst, std::size_t pitch) {
    return m_impl ? m_impl->FrameAt(t, dst, pitch) : MovieFrame::Failure;
}

bool MovieSource::DecodeAudio(MovieAudio &audio, std::string &error, int rate) {
    if (!m_impl) {
        error = "media module: " + m_loadError;
        return false;
    }
    return m_impl->DecodeAudio(audio, error, rate);
}

// Loads the module if nothing has yet. Without it only the sign counts: 0 gives Ok and -5 gives
// Failure, and no end of file or lack of memory is told apart.
MovieResult MovieSource::Classify(int result) {
    std::string error;
    if (const MediaModule *module = LoadMediaModule(error))
        return module->classify(result);
    return result >= 0 ? MovieResult::Ok : MovieResult::Failure;
}

// The setting lives in the module, so this call may be the one that loads it. When the load fails
// the value is dropped and the reason with it.
void MovieSource::SetDecoderThreads(int threads) {
    std::string error;
    if (const MediaModule *module = LoadMediaModule(error))
        module->setDecoderThreads(threads);
}

void MovieSource::SetReadAhead(std::int64_t units) {
    std::string error;
    if (const MediaModule *module = LoadMediaModule(error))
        module->setReadAhead(units);
}

} // namespace platform
} // namespace qorv
