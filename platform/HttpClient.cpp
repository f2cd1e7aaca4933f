/*
 * Passes downloads and posts on to an implementation object made by a separately loaded module.
 * Create gets that object and the client owns it. Get and Post hand over the time limit and cancel
 * flag as they stand at the call, so a change applies from the next transfer.
 */
#include "platform/HttpClient.h"

#include "platform/EngineModule.h"
#include "platform/net/HttpModule.h"

namespace qorv {
namespace platform {

namespace {

const HttpModule *Module(std::string &error) {
    return LoadModuleOnce<HttpModule>(kHttpModuleFile, kHttpModuleSymbol, "HTTP",
                                      kHttpModuleVersion, error);
}

} // namespace

std::unique_ptr<HttpClient> HttpClient::Create() {
    std::string error;
    const HttpModule *module = Module(error);
    if (module == nullptr)
        return nullptr;
    HttpClientImpl *impl = module->newClient();
    if (impl == nullptr)
        return nullptr;
    // The constructor is private, which rules out make_unique.
    return std::unique_ptr<HttpClient>(new HttpClient(impl));
}

std::string HttpClient::UnavailableReason() {
    std::string error;
    Module(error);
    return error;
}

HttpClient::HttpClient(HttpClientImpl *impl) : m_impl(impl) {}

// Defaulted here because deleting m_impl needs the complete HttpClientImpl, which the header only
// declares.
HttpClient::~HttpClient() = default;

HttpTransferResult HttpClient::Get(const std::string &url, HttpReceiver &receiver) {
    return m_impl->Get(url, receiver, m_timeLimitMs, m_cancel);
}

HttpTransferResult HttpClient::Post(const std::string &url, const std::string &contentType,
                                    const std::string &body, HttpReceiver &receiver) {
    return m_impl->Post(url, contentType, body, receiver, m_timeLimitMs, m_cancel);
}

} // namespace platform
} // namespace qorv
