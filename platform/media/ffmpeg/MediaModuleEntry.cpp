// The media module's one export: its makers and settings for the engine's media classes.
#include "platform/media/ffmpeg/FfmpegCaptureEncoder.h"
#include "platform/media/ffmpeg/FfmpegCaptureResampler.h"
#include "platform/media/ffmpeg/FfmpegMovieSource.h"

namespace {

using namespace qorv::platform;

const MediaModule kModule = {
    kMediaModuleVersion,
    []() -> MovieSourceImpl * { return new FfmpegMovieSource(); },
    []() -> CaptureEncoderImpl * { return new FfmpegCaptureEncoder(); },
    []() -> CaptureResamplerImpl * { return new FfmpegCaptureResampler(); },
    &FfmpegMovieSource::Classify,
    &FfmpegMovieSource::SetDecoderThreads,
    &FfmpegMovieSource::SetReadAhead,
    &FfmpegCaptureEncoder::SetVideoEncoderForTesting,
};

} // namespace

// Untyped, as the engine calls every module's export.
extern "C" __attribute__((visibility("default"))) const void *QorvMediaModule() {
    return &kModule;
}
