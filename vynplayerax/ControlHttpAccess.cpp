/*
 * Fetches files, probes converters and posts forms through the m_http helper, turning its failures
 * into what the control can show or catch. Every address has its scheme lowered before the helper
 * sees it. Download reports trouble through its failure text, while Probe and Post throw
 * TransportFailure when the transport fails.
 */
#include "vynplayerax/ControlHttpAccess.h"

#include "foundation/Log.h"
#include "platform/CodePage.h"
#include "frontend/core/Exception.h"
#include "frontend/core/MessageTable.h"

namespace vynplayerax {

namespace {

bool IsLetter(wchar_t c) {
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
}

// The URL with its scheme in lower case: the program's helper compares schemes as written.
std::wstring Normalised(const std::wstring &url) {
    const std::wstring scheme = ControlHttpAccess::Scheme(url);
    return scheme + url.substr(scheme.size());
}

[[noreturn]] void ThrowTransport(const qorvpl::Exception &caught) {
    throw TransportFailure(qorv::platform::CodePage::ToUtf8(caught.Message()));
}

} // namespace

ControlHttpAccess::ControlHttpAccess() {
    m_http.SetTimeLimitMs(kTimeLimitMs);
}

std::wstring ControlHttpAccess::Scheme(const std::wstring &text) {
    // At least two characters must precede the colon, so the drive in "C:\clip" is not taken for a
    // scheme.
    const std::size_t colon = text.find(L':');
    if (colon == std::wstring::npos || colon < 2 || !IsLetter(text[0]))
        return std::wstring();
    std::wstring scheme;
    for (std::size_t i = 0; i < colon; ++i) {
        const wchar_t c = text[i];
        const bool allowed =
            IsLetter(c) || (c >= L'0' && c <= L'9') || c == L'+' || c == L'-' || c == L'.';
        if (!allowed)
            return std::wstring();
        // Only A to Z are lowered, whatever the locale.
        scheme += (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c;
    }
    return scheme;
}

bool ControlHttpAccess::IsFetchable(const std::wstring &url) {
    const std::wstring scheme = Scheme(url);
    return scheme == L"http" || scheme == L"https" || scheme == L"ftp";
}

bool ControlHttpAccess::IsConverterAddress(const std::wstring &url) {
    const std::wstring scheme = Scheme(url);
    return scheme == L"http" || scheme == L"https";
}

std::wstring ControlHttpAccess::Download(const std::wstring &url, std::wstring &failure) {
    // An empty path with an empty failure means that the URL was not fetchable or the download was
    // cancelled; other failures fill in the text.
    failure.clear();
    if (!IsFetchable(url))
        return std::wstring();
    std::wstring path;
    try {
        path = m_http.DownloadToTempFile(Normalised(url));
    } catch (const qorvpl::Exception &) {
        // No server answered: the helper kept why, which is shown as any other failure.
    }
    // Must come before the failure branch, or a cancelled download would be logged and given a
    // reason.
    if (path.empty() && m_http.LastFailure() == qorvpl::DOWNLOAD_CANCELLED)
        return path; // the window that wanted it is going
    if (path.empty()) {
        failure =
            FailureReason(m_http.LastFailure(), m_http.LastStatus(), m_http.LastFailureText());
        // The transport's own text (ASCII) for the log; the box has the reason in Japanese.
        const std::string text = qorv::platform::CodePage::ToUtf8(m_http.LastFailureText());
        qorv::Log(__FILE__, __LINE__)(3, "vynplayerax: the download of %s failed (status %ld)%s%s",
                                      qorv::platform::CodePage::ToUtf8(url).c_str(),
                                      m_http.LastStatus(), text.empty() ? "" : ": ", text.c_str());
    }
    return path;
}

std::wstring ControlHttpAccess::FailureReason(qorvpl::E_DOWNLOAD_FAILURE failure, long status,
                                              const std::wstring &transportText) {
    return qorvpl::DownloadFailureText(failure, status, transportText);
}

bool ControlHttpAccess::Probe(const std::wstring &url) {
    try {
        return m_http.CheckConverter(Normalised(url));
    } catch (const qorvpl::Exception &caught) {
        // Never returns, so this path needs no return value.
        ThrowTransport(caught);
    }
}

bool ControlHttpAccess::Post(std::wstring &reply, const std::wstring &url, const std::wstring &name,
                             const std::wstring &text) {
    if (m_http.PostForm(reply, name, Normalised(url), text))
        return true;
    // These two fixed replies are matched before the status is looked at, so they give false and a
    // message-table text even when the status is 0. With any other reply, status 0 throws, and a
    // nonzero status returns false with the reply as PostForm left it.
    if (reply == L"It failed in the URL analysis.")
        reply = qorvpl::CMessageTable::GetInstance().GetErrorText(qorvpl::STR_ERR_URL_ANALYSIS);
    else if (reply == L"The memory is insufficient.")
        reply = qorvpl::CMessageTable::GetInstance().GetErrorText(qorvpl::STR_ERR_MEMORY);
    else if (m_http.LastStatus() == 0) // no answer at all
        throw TransportFailure(qorv::platform::CodePage::ToUtf8(reply));
    return false;
}

} // namespace vynplayerax
