#pragma once
// The HTTP transfers stand on libcurl, which only the HTTP module links: libqorvhttp.so beside
// the engine, loaded at the first HttpClient::Create, so a start that fetches no URL never maps
// libcurl and the TLS and protocol libraries under it.
#include <string>

#include "platform/HttpClient.h"

namespace qorv {
namespace platform {

//! One client's transfers (HttpClient's Get and Post, with its whole-transfer limit and its
//! cancel flag, which may be null).
class HttpClientImpl {
public:
    virtual ~HttpClientImpl() = default;
    virtual HttpTransferResult Get(const std::string &url, HttpReceiver &receiver, long timeLimitMs,
                                   const std::atomic<bool> *cancel) = 0;
    virtual HttpTransferResult Post(const std::string &url, const std::string &contentType,
                                    const std::string &body, HttpReceiver &receiver,
                                    long timeLimitMs, const std::atomic<bool> *cancel) = 0;
};

//! What the module hands over. A new field changes kHttpModuleVersion, so that an old module
//! beside a new engine is refused.
struct HttpModule {
    unsigned version;
    //! A client with its own libcurl handle; null when libcurl cannot make one.
    HttpClientImpl *(*newClient)();
};

constexpr unsigned kHttpModuleVersion = 2;
//! The module's file name, looked up in the engine's folder.
constexpr const char kHttpModuleFile[] = "libqorvhttp.so";
//! The one symbol the module exports: extern "C" const void *QorvHttpModule(), its HttpModule.
constexpr const char kHttpModuleSymbol[] = "QorvHttpModule";

} // namespace platform
} // namespace qorv
