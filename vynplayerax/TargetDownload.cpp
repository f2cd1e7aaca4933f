/*
 * Runs one HTTP download on a worker thread. The constructor starts it, the worker writes path and
 * failure and then sets the done flag, and TakeFile or the destructor joins it before touching the
 * path.
 */
#include "vynplayerax/TargetDownload.h"

#include "platform/CodePage.h"
#include "platform/FileQueries.h"
#include "platform/ThreadEntry.h"
#include "vynplayerax/ControlHttpAccess.h"

namespace vynplayerax {

TargetDownload::TargetDownload(const std::wstring &url) {
    m_thread = qorv::platform::StartThread("the target download", [this, url] {
        try {
            ControlHttpAccess http;
            http.SetCancelFlag(&m_cancel);
            m_path = http.Download(url, m_failure);
        } catch (...) {
            // Nothing may leave the thread; the window shows the download as failed.
            m_path.clear();
            m_failure = ControlHttpAccess::FailureReason(qorvpl::DOWNLOAD_OTHER, 0, L"");
        }
        // Set last: m_path and m_failure are plain strings, so whoever sees Done() true finds both
        // written.
        m_done = true;
    });
}

TargetDownload::~TargetDownload() {
    m_cancel = true;
    if (m_thread.joinable())
        m_thread.join();
    if (!m_path.empty())
        qorv::platform::RemoveFile(qorv::platform::CodePage::ToUtf8(m_path));
}

std::wstring TargetDownload::TakeFile(std::wstring &failure) {
    if (m_thread.joinable())
        m_thread.join();
    failure = m_failure;
    std::wstring path;
    // The swap leaves m_path empty, so the destructor will not remove the caller's file.
    path.swap(m_path);
    return path;
}

} // namespace vynplayerax
