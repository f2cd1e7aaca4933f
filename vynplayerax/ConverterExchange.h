#pragma once
// ConverterExchange: the probe and the post of one FIL segment to a network converter, on a
// thread of its own, so that the host's window loop runs while a slow converter answers; the
// player window looks for its end from a timer and shows what it brought on its own thread.
// Going, it cancels the transfer and waits for its thread: a cancel ends a transfer within a
// twentieth of a second, whatever the server does.
#include <atomic>
#include <string>
#include <thread>

namespace vynplayerax {

//! One segment for one converter.
struct ConverterRequest {
    std::wstring address;
    std::wstring name;
    std::wstring text;
    bool operator==(const ConverterRequest &other) const {
        return address == other.address && name == other.name && text == other.text;
    }
};

//! How an exchange with a converter ended.
enum E_CONVERTER_OUTCOME : int {
    CONVERTER_CONVERTED = 0,     //!< `reply` is the converted text
    CONVERTER_NOT_CONVERTER = 1, //!< the probe was not answered with "OK"
    CONVERTER_REFUSED = 2,       //!< `reply` is the text to show (ControlHttpAccess::Post)
    CONVERTER_UNREACHABLE = 3,   //!< `reply` is the transport's text (TransportFailure)
    CONVERTER_CANCELLED = 4,     //!< the window went before the converter answered
};

struct ConverterAnswer {
    E_CONVERTER_OUTCOME outcome = CONVERTER_CANCELLED;
    std::wstring reply;
};

//! Probes the converter and posts the segment, on the calling thread; transfers end soon after
//! `cancel` (may be null) turns true.
ConverterAnswer ExchangeWithConverter(const ConverterRequest &request,
                                      const std::atomic<bool> *cancel);

class ConverterExchange {
public:
    //! Starts the exchange of `request` (an address the control posts to).
    explicit ConverterExchange(const ConverterRequest &request);
    //! Cancels an exchange that runs (one log line names the converter) and waits for its
    //! thread.
    ~ConverterExchange();
    ConverterExchange(const ConverterExchange &) = delete;
    ConverterExchange &operator=(const ConverterExchange &) = delete;

    const ConverterRequest &Request() const { return m_request; }
    //! True once the exchange has ended.
    bool Done() const { return m_done; }
    //! Once Done: what it brought.
    ConverterAnswer Take();

private:
    const ConverterRequest m_request;
    std::atomic<bool> m_cancel{false};
    std::atomic<bool> m_done{false};
    ConverterAnswer m_answer;
    std::thread m_thread;
};

} // namespace vynplayerax
