/*
 * Names the two files a capture ends in and passes the encoding on to the capture object. Tests
 * can replace the clock and the encoder through globals, which LocalNow and Encode read at each
 * call, so a replacement stays in force until it is set back to empty.
 */
#include "player/CaptureOutput.h"

#include <atomic>
#include <cstdio>
#include <mutex>

#include "capture/CToWMV.h"
#include "foundation/SysRuntime.h"

namespace qorv {

namespace {

std::atomic<CaptureOutput::TimeSource> g_timeSource{nullptr};
std::mutex g_encoderMutex;
CaptureOutput::Encoder g_encoder;

} // namespace

void CaptureOutput::BuildPaths(const WSTRING &folder, const WSTRING *name, const std::tm &local,
                               WSTRING &video, WSTRING &thumbnail) {
    // The folder is plain text: it is never part of a format.
    WSTRING base = folder;
    if (base.empty() || (base.back() != L'/' && base.back() != L'\\')) {
        base += L'/';
    }
    if (name != nullptr) {
        video = base + *name;
        const std::size_t separator = video.find_last_of(L"/\\");
        const std::size_t dot = video.find_last_of(L'.');
        // A dot counts only after the last separator: "out/a.b/clip" has no extension and gives
        // "out/a.b/clip.jpg", while "out/show.wmv" gives "out/show.jpg".
        const bool hasExtension =
            dot != WSTRING::npos && (separator == WSTRING::npos || dot > separator);
        thumbnail = (hasExtension ? video.substr(0, dot) : video) + L".jpg";
        return;
    }
    wchar_t stamp[64];
    std::swprintf(stamp, sizeof stamp / sizeof stamp[0], L"vyn-%04d%02d%02d%02d%02d%02d",
                  local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                  local.tm_min, local.tm_sec);
    video = base + stamp + L".wmv";
    thumbnail = base + stamp + L".jpg";
}

std::tm CaptureOutput::LocalNow() {
    const TimeSource source = g_timeSource.load();
    const std::int64_t now = source != nullptr ? source() : SysTime(nullptr);
    std::tm local = {};
    if (!SysLocalTime(now, local)) {
        // Wipes whatever a failed conversion left. BuildPaths turns the zeroed time into the stamp
        // "vyn-19000100000000".
        local = std::tm{};
    }
    return local;
}

void CaptureOutput::SetTimeSourceForTesting(TimeSource source) {
    g_timeSource.store(source);
}

void CaptureOutput::SetEncoderForTesting(Encoder encoder) {
    std::lock_guard<std::mutex> lock(g_encoderMutex);
    g_encoder = std::move(encoder);
}

HRESULT CaptureOutput::Encode(CToWMV &capture, const WCS16 *workFolder,
                              const std::vector<std::string> &frames, const WCS16 *video,
                              const WCS16 *thumbnail, uINT32 thumbnailTime) {
    Encoder encoder;
    {
        // The encoder is copied under the lock and called after it is released, so a long encoding
        // does not block SetEncoderForTesting, and replacing the encoder meanwhile does not affect
        // the running call.
        std::lock_guard<std::mutex> lock(g_encoderMutex);
        encoder = g_encoder;
    }
    if (encoder) {
        return encoder(capture, workFolder, video, thumbnail, thumbnailTime);
    }
    return capture.ToWMVFrames(workFolder, frames, video, thumbnail, thumbnailTime);
}

} // namespace qorv
