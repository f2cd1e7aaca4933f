#pragma once
// The queue of one interrupt script, filled by a host call and taken by the next frame.
#include <cstdint>
#include <vector>

#include "foundation/QorvTypes.h"

namespace qorv {

//! What the player does at the end of an interrupt script.
enum E_TYPE_INTERRUPT : std::int32_t {
    E_TYPE_INTERRUPT_RETURN = 0, //!< return to the main script after the interrupted line
    E_TYPE_INTERRUPT_IDLE = 1,   //!< idle until the host asks for the return
};

//! The player's interrupt status.
enum E_STATUS_INTERRUPT : std::int32_t {
    E_STATUS_INTERRUPT_NONE = 0,    //!< no interrupt
    E_STATUS_INTERRUPT_RUNNING = 1, //!< an interrupt script runs
    E_STATUS_INTERRUPT_IDLING = 2,  //!< it ended and the player idles
    E_STATUS_INTERRUPT_RETURN = 3,  //!< the return to the main script is requested
};

//! One queued interrupt: its own copies of the script and the search folders. It has no lock:
//! the player fills and takes it under its engine mutex.
class ReservedProcessing {
public:
    ReservedProcessing();
    virtual ~ReservedProcessing();
    ReservedProcessing(const ReservedProcessing &) = delete;
    ReservedProcessing &operator=(const ReservedProcessing &) = delete;

    //! Empties the script and the folders; the flags and the type stay.
    void Clear();
    //! Replaces the entry: copies of the script (when given) and of each folder up to the null
    //! entry (none for a null list); reserved set; capture and type stored. Always true.
    bool Set(const WCS16 *script, const WCS16 *const *paths, bool capture, E_TYPE_INTERRUPT type);

    void SetFlagReserved(bool reserved) { m_reserved = reserved; }
    bool GetFlagReserved() const { return m_reserved; }
    void SetFlagCapture(bool capture) { m_capture = capture; }
    bool GetFlagCapture() const { return m_capture; }
    //! The script copy; null when none was given (which then fails to parse).
    const WCS16 *GetScript() const { return m_hasScript ? m_script.c_str() : nullptr; }
    //! The folder copies as a null-terminated array (null when Clear ran last).
    const WCS16 *const *GetPaths() const;
    E_TYPE_INTERRUPT GetTypeInterrupt() const { return m_type; }

private:
    bool m_reserved = false;
    E_TYPE_INTERRUPT m_type = E_TYPE_INTERRUPT_RETURN;
    WSTRING m_script;
    bool m_hasScript = false;
    std::vector<const WCS16 *> m_pathArray; //!< into m_paths, null-terminated; empty: none
    std::vector<WSTRING> m_paths;
    bool m_capture = false;
};

} // namespace qorv
