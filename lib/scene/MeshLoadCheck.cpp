#include "scene/MeshLoadCheck.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace qorv {

namespace {

std::string Lower(const char *text) {
    std::string lower = text != nullptr ? text : "";
    for (char &c : lower) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return lower;
}

// The loaders' words for a load they stopped partway, handing back what they read before it (the
// X loader stops so on a file cut short or broken), or for damaged data they read on. The X
// loader's notes that it skipped an object it does not know, or found no semicolon where one
// belongs, come with loads that go on to the end: they are not here, nor is a missing texture.
const char *const kDamageWords[] = {
    "no opening brace", "no closing brace",         "no starting brace", "unexpected ending",
    "delimiter",        "numbers in animation key", "unknown key type",  "invalid face count",
    "not matching",     "unknown syntax",           "out of bounds",     "corrupt",
};

// A note whose loader goes on with the mesh whole.
const char *const kNotes[] = {"duplicated vertex"};

bool Contains(const std::string &text, const char *words) {
    return text.find(words) != std::string::npos;
}

// A name the X reader gives a skipped object: a template's name. Anything else (a number, a
// sign) means it lost its place in the file and read on through data.
bool IsTemplateName(const std::string &text) {
    if (text.empty() || std::isdigit(static_cast<unsigned char>(text[0]))) {
        return false;
    }
    for (char c : text) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') {
            return false;
        }
    }
    return true;
}

bool ReportsDamage(const char *text) {
    // The message alone: after ": " come names from the file (an unknown object's, a
    // texture's) and line numbers.
    const std::string lower = Lower(text);
    const std::size_t colon = lower.find(": ");
    const std::string message = lower.substr(0, colon);
    for (const char *note : kNotes) {
        if (Contains(message, note)) {
            return false;
        }
    }
    for (const char *words : kDamageWords) {
        if (Contains(message, words)) {
            return true;
        }
    }
    if (Contains(message, "unknown data object")) {
        return colon == std::string::npos || !IsTemplateName(std::string(text).substr(colon + 2));
    }
    return false;
}

} // namespace

bool MeshLoadCheck::TextXCutShort(const std::string &bytes) {
    if (bytes.size() < 16 || bytes.compare(0, 4, "xof ") != 0 || bytes.compare(8, 4, "txt ") != 0) {
        return false;
    }
    long depth = 0;
    for (std::size_t i = 16; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '#' || (c == '/' && i + 1 < bytes.size() && bytes[i + 1] == '/')) {
            i = std::min(bytes.find('\n', i), bytes.size());
        } else if (c == '"') {
            i = std::min(bytes.find('"', i + 1), bytes.size());
        } else if (c == '{') {
            ++depth;
        } else if (c == '}' && depth > 0) {
            --depth; // a stray one the reader passes over
        }
    }
    return depth > 0;
}

MeshLoadCheck::MeshLoadCheck(irr::IrrlichtDevice *device) : m_device(device) {
    if (m_device == nullptr) {
        return;
    }
    m_previous = m_device->getEventReceiver();
    m_device->setEventReceiver(this);
    if (irr::ILogger *logger = m_device->getLogger()) {
        m_previousLevel = logger->getLogLevel();
        if (m_previousLevel > irr::ELL_WARNING) {
            logger->setLogLevel(irr::ELL_WARNING);
        }
    }
}

MeshLoadCheck::~MeshLoadCheck() {
    if (m_device == nullptr) {
        return;
    }
    if (irr::ILogger *logger = m_device->getLogger()) {
        logger->setLogLevel(m_previousLevel);
    }
    m_device->setEventReceiver(m_previous);
}

bool MeshLoadCheck::OnEvent(const irr::SEvent &event) {
    if (event.EventType == irr::EET_LOG_TEXT_EVENT) {
        if (event.LogEvent.Level >= irr::ELL_WARNING && ReportsDamage(event.LogEvent.Text)) {
            m_damaged = true;
        }
        if (event.LogEvent.Level < m_previousLevel) {
            return true; // held back, as the earlier level would have
        }
    }
    return m_previous != nullptr && m_previous->OnEvent(event);
}

} // namespace qorv
