#pragma once
// TargetDownload: the target script's download on a thread of its own, so that the host's
// window loop runs while a slow server sends it; the player window looks for its end from a
// timer. Going, it cancels the transfer and waits for its thread: a cancel ends a transfer
// within a twentieth of a second, whatever the server does.
#include <atomic>
#include <string>
#include <thread>

namespace vynplayerax {

class TargetDownload {
public:
    //! Starts downloading `url`, a URL the control fetches (ControlHttpAccess::Download).
    explicit TargetDownload(const std::wstring &url);
    //! Cancels a download that runs, waits for its thread and removes a file nobody took.
    ~TargetDownload();
    TargetDownload(const TargetDownload &) = delete;
    TargetDownload &operator=(const TargetDownload &) = delete;

    //! True once the download has ended, with a file or without.
    bool Done() const { return m_done; }
    //! Once Done: the downloaded file's path, which is the caller's from now on (empty when the
    //! download failed), and in `failure` the reason shown for a failure (else empty).
    std::wstring TakeFile(std::wstring &failure);

private:
    std::atomic<bool> m_cancel{false};
    std::atomic<bool> m_done{false};
    std::wstring m_path;
    std::wstring m_failure;
    std::thread m_thread;
};

} // namespace vynplayerax
