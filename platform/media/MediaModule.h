#pragma once
// The FFmpeg users (movies, capture encoding and its resampling) live in a module of their own,
// libqorvmedia.so beside the engine, loaded on first use: a start that plays no movie and
// captures nothing never maps FFmpeg's libraries. The public classes (MovieSource,
// CaptureEncoder, CaptureResampler) hold one of these implementations each.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/media/CaptureEncoder.h"
#include "platform/media/MovieSource.h"

namespace qorv {
namespace platform {

class MovieSourceImpl {
public:
    virtual ~MovieSourceImpl() = default;
    virtual void SetStepObserver(MovieSource::StepObserver observer) = 0;
    virtual void SetCancelFlag(const std::atomic<bool> *cancelled) = 0;
    virtual bool Open(const std::string &path, std::string &error) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    virtual std::int64_t TimePerFrame() const = 0;
    virtual std::int64_t Duration() const = 0;
    virtual int FrameRate() const = 0;
    virtual int LastResult() const = 0;
    virtual std::uint64_t SeekCount() const = 0;
    virtual std::int64_t FrameTime() const = 0;
    virtual MovieFrame DecodeAt(std::int64_t t) = 0;
    virtual bool CopyFrame(std::uint8_t *dst, std::size_t pitch, int maxWidth, int maxHeight) = 0;
    virtual MovieFrame FrameAt(std::int64_t t, std::uint8_t *dst, std::size_t pitch) = 0;
    virtual bool DecodeAudio(MovieAudio &audio, std::string &error, int rate) = 0;
};

class CaptureEncoderImpl {
public:
    virtual ~CaptureEncoderImpl() = default;
    virtual bool Open(const CaptureEncoderSettings &settings, std::string &error) = 0;
    virtual bool WriteAudio(const std::uint8_t *pcm, std::size_t bytes, std::int64_t time100ns,
                            std::string &error) = 0;
    virtual bool WriteVideoJpeg(const std::string &jpegPath, std::int64_t time100ns, bool &skipped,
                                std::string &error) = 0;
    virtual bool Finish(std::string &error) = 0;
    virtual void Abort() = 0;
};

class CaptureResamplerImpl {
public:
    virtual ~CaptureResamplerImpl() = default;
    virtual bool Open(unsigned inputRate, unsigned outputRate, unsigned channels, unsigned bits,
                      std::string &error) = 0;
    virtual bool Convert(const float *frames, std::size_t count,
                         std::vector<std::uint8_t> &out) = 0;
    virtual bool Flush(std::vector<std::uint8_t> &out) = 0;
};

//! What the module hands over: its makers and its process-wide settings. A new field changes
//! kMediaModuleVersion, so that an old module beside a new engine is refused.
struct MediaModule {
    unsigned version;
    MovieSourceImpl *(*newMovieSource)();
    CaptureEncoderImpl *(*newCaptureEncoder)();
    CaptureResamplerImpl *(*newCaptureResampler)();
    MovieResult (*classify)(int result);
    void (*setDecoderThreads)(int threads);
    void (*setReadAhead)(std::int64_t units);
    void (*setVideoEncoderForTesting)(const std::string &name);
};

constexpr unsigned kMediaModuleVersion = 2;
//! The module's file name, looked up in the engine's folder.
constexpr const char kMediaModuleFile[] = "libqorvmedia.so";
//! The one symbol the module exports: extern "C" const void *QorvMediaModule(), its MediaModule.
constexpr const char kMediaModuleSymbol[] = "QorvMediaModule";

//! The module, loaded at the first call and kept for the life of the process; null with the
//! reason in `error` when it cannot be loaded (the same reason at every later call).
const MediaModule *LoadMediaModule(std::string &error);
//! The same for a caller that may be let go: the first load (it maps FFmpeg's many libraries,
//! which may take a busy machine a second, and nothing can end it) runs on a thread of its own,
//! and the caller waits for it only until `cancelled` is set (null, `error` saying so). The
//! load goes on for the next caller.
const MediaModule *LoadMediaModule(std::string &error, const std::atomic<bool> &cancelled);

} // namespace platform
} // namespace qorv
