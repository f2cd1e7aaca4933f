#include "player/ReservedProcessing.h"

#include "foundation/QorvException.h"

namespace qorv {

ReservedProcessing::ReservedProcessing() {
    Clear();
}

ReservedProcessing::~ReservedProcessing() {
    Clear();
}

void ReservedProcessing::Clear() {
    QORV_TRY
    m_script.clear();
    m_hasScript = false;
    m_pathArray.clear();
    m_paths.clear();
    QORV_CATCH("ReservedProcessing::Clear()")
}

bool ReservedProcessing::Set(const WCS16 *script, const WCS16 *const *paths, bool capture,
                             E_TYPE_INTERRUPT type) {
    QORV_TRY
    Clear();
    m_reserved = true;
    if (script != nullptr) {
        m_script = script;
        m_hasScript = true;
    }
    for (const WCS16 *const *path = paths; path != nullptr && *path != nullptr; ++path) {
        m_paths.emplace_back(*path);
    }
    // The array is built only once the copies stop moving.
    for (const WSTRING &path : m_paths) {
        m_pathArray.push_back(path.c_str());
    }
    m_pathArray.push_back(nullptr);
    m_capture = capture;
    m_type = type;
    return true;
    QORV_CATCH("ReservedProcessing::Set(const WCS16* script, const WCS16* const* paths, bool "
               "capture, E_TYPE_INTERRUPT type)")
}

const WCS16 *const *ReservedProcessing::GetPaths() const {
    QORV_TRY
    return m_pathArray.empty() ? nullptr : m_pathArray.data();
    QORV_CATCH("ReservedProcessing::GetPaths()")
}

} // namespace qorv
