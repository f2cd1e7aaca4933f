#include "platform/HttpClient.h"

#include "platform/EngineModule.h"
#include "platform/ProgramFolder.h"
#include "platform/net/HttpModule.h"

namespace qorv {
namespace platform {

namespace {

struct Loaded {
    const HttpModule *module = nullptr;
    std::string error;
};

const Loaded &Module() {
    static const Loaded loaded = [] {
        Loaded made;
        const auto *module = static_cast<const HttpModule *>(
            LoadEngineModule(kHttpModuleFile, kHttpModuleSymbol, "HTTP", made.error));
        if (module != nullptr && module->version != kHttpModuleVersion)
            made.error = ModuleVersionError(ProgramFolder::EngineFolder(), kHttpModuleFile, "HTTP");
        else
            made.module = module;
        return made;
    }();
    return loaded;
}

} // namespace

std::unique_ptr<HttpClient> HttpClient::Create() {
    const HttpModule *module = Module().module;
    if (module == nullptr)
        return nullptr;
    HttpClientImpl *impl = module->newClient();
    if (impl == nullptr)
        return nullptr;
    return std::unique_ptr<HttpClient>(new HttpClient(impl));
}

std::string HttpClient::UnavailableReason() {
    return Module().error;
}

HttpClient::HttpClient(HttpClientImpl *impl) : m_impl(impl) {}

HttpClient::~HttpClient() = default;

HttpTransferResult HttpClient::Get(const std::string &url, HttpReceiver &receiver) {
    return m_impl->Get(url, receiver, m_timeLimitMs);
}

HttpTransferResult HttpClient::Post(const std::string &url, const std::string &contentType,
                                    const std::string &body, HttpReceiver &receiver) {
    return m_impl->Post(url, contentType, body, receiver, m_timeLimitMs);
}

} // namespace platform
} // namespace qorv
