/*
 * Probes a network converter, posts one segment to it, and turns a transport failure into an
 * outcome with text instead of an exception. ConverterExchange runs this on its own thread, which
 * alone writes m_answer; the owner reads it through Take after the thread has ended.
 */
#include "vynplayerax/ConverterExchange.h"

#include "foundation/Log.h"
#include "platform/CodePage.h"
#include "platform/ThreadEntry.h"
#include "vynplayerax/ControlHttpAccess.h"

namespace vynplayerax {

ConverterAnswer ExchangeWithConverter(const ConverterRequest &request,
                                      const std::atomic<bool> *cancel) {
    ConverterAnswer answer;
    ControlHttpAccess http;
    http.SetCancelFlag(cancel);
    try {
        if (!http.Probe(request.address)) {
            answer.outcome = CONVERTER_NOT_CONVERTER;
        } else if (http.Post(answer.reply, request.address, request.name, request.text)) {
            answer.outcome = CONVERTER_CONVERTED;
        } else {
            answer.outcome = CONVERTER_REFUSED;
        }
    } catch (const TransportFailure &failure) {
        answer.outcome = CONVERTER_UNREACHABLE;
        answer.reply = qorv::platform::CodePage::FromUtf8(failure.what());
    }
    // A transfer the cancel ended is no answer of the converter's.
    if (cancel != nullptr && *cancel) {
        answer.outcome = CONVERTER_CANCELLED;
        answer.reply.clear();
    }
    return answer;
}

ConverterExchange::ConverterExchange(const ConverterRequest &request) : m_request(request) {
    m_thread = qorv::platform::StartThread("the converter exchange", [this] {
        try {
            m_answer = ExchangeWithConverter(m_request, &m_cancel);
        } catch (...) {
            // Nothing may leave the thread; the window shows the converter as unreachable.
            m_answer.outcome = CONVERTER_UNREACHABLE;
            m_answer.reply.clear();
        }
        // Set after m_answer is final, so whoever sees Done() true also sees the whole answer.
        m_done = true;
    });
}

ConverterExchange::~ConverterExchange() {
    if (!m_done)
        qorv::Log(__FILE__, __LINE__)(
            2,
            "vynplayerax: the window closed; the exchange with the FIL converter %s was cut short",
            qorv::platform::CodePage::ToUtf8(m_request.address).c_str());
    // The flag must be set before the join, or the join would wait for the full transfer.
    m_cancel = true;
    if (m_thread.joinable())
        m_thread.join();
}

ConverterAnswer ConverterExchange::Take() {
    // Called early, this blocks until the exchange ends; a second call finds nothing to join and
    // returns the same answer.
    if (m_thread.joinable())
        m_thread.join();
    return m_answer;
}

} // namespace vynplayerax
