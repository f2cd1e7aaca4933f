#include "player/CommandReader.h"

#include "foundation/FileSearch.h"
#include "foundation/Log.h"

namespace qorv {

namespace {

const CommandWord kOnOff[] = {{"on", 1}, {"off", 0}};

} // namespace

std::int32_t CommandReader::Lookfor(const Doit *line, const CHAR8 *key) {
    if (line == nullptr || key == nullptr) {
        return -1;
    }
    for (int i = 0; i < DOIT_PARAMETER_COUNT; ++i) {
        const CHAR8 *slotKey = line->parameters[i].keyC;
        if (slotKey == nullptr) {
            return -1;
        }
        if (CommandValues::Equals(slotKey, key)) {
            return i;
        }
    }
    return -1;
}

bool CommandReader::Switch(const CHAR8 *key, bool fallback) const {
    return Word(key, kOnOff, fallback ? 1 : 0) != 0;
}

FoundFile CommandReader::Path(const CHAR8 *key, bool searchMissing) const {
    const CHAR8 *value = Text(key);
    const CHAR8 *path = value;
    if (m_search != nullptr && (value != nullptr || searchMissing)) {
        path = m_search->GetDataFilePath(value);
    }
    FoundFile file;
    file.found = path != nullptr;
    if (file.found) {
        file.path = path;
    }
    return file;
}

void CommandReader::TellMissing(const CHAR8 *name) const {
    const unsigned int kNoSuchObject = 11;
    Log(__FILE__, __LINE__)(Log::GetLevel(E_VYN_CLASS_QORVPLAYER, kNoSuchObject),
                            Log::GetMessageString(E_VYN_CLASS_QORVPLAYER, kNoSuchObject),
                            static_cast<int>(m_lineNumber),
                            m_line->objectC != nullptr ? m_line->objectC : "",
                            Command() != nullptr ? Command() : "", name != nullptr ? name : "");
}

} // namespace qorv
