#include "scene/MeshLoadCheck.h"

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

// The loaders' words for a file that is cut short or broken (a missing texture is no damage).
bool ReportsDamage(const char *text) {
    const std::string lower = Lower(text);
    if (lower.find("texture") != std::string::npos) {
        return false;
    }
    return lower.find("x file") != std::string::npos ||
           lower.find("corrupt") != std::string::npos;
}

} // namespace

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
