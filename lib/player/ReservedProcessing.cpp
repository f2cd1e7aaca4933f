#include "player/ReservedProcessing.h"

namespace qorv {

ReservedProcessing::ReservedProcessing() {
    Clear();
}

ReservedProcessing::~ReservedProcessing() {
    Clear();
}

void ReservedProcessing::Clear() {
    m_script.clear();
    m_hasScript = false;
    m_pathArray.clear();
    m_paths.clear();
}

bool ReservedProcessing::Set(const WCS16 *script, const WCS16 *const *paths, bool capture,
                             E_TYPE_INTERRUPT type) {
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
}

const WCS16 *const *ReservedProcessing::GetPaths() const {
    return m_pathArray.empty() ? nullptr : m_pathArray.data();
}

} // namespace qorv
