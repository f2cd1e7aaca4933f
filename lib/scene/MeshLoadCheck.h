#pragma once
// qorv::MeshLoadCheck: watches the engine's own log while a mesh loads. Some of its loaders hand
// back a mesh from a file cut short or damaged and only say so in a warning; such a mesh counts
// as a failed load. Lives on the stack of the drawing thread around one load.
#include "scene/IrrlichtHeaders.h"

#include <string>

namespace qorv {

class MeshLoadCheck : public irr::IEventReceiver {
public:
    //! Starts watching `device`'s log (its receiver and log level come back at destruction).
    explicit MeshLoadCheck(irr::IrrlichtDevice *device);
    ~MeshLoadCheck() override;
    MeshLoadCheck(const MeshLoadCheck &) = delete;
    MeshLoadCheck &operator=(const MeshLoadCheck &) = delete;

    //! Whether a loader reported damaged data since construction.
    bool Damaged() const { return m_damaged; }

    //! Whether `bytes` are a text X file whose objects are not all closed at its end: one cut
    //! short, where the X reader stops without a word and hands back what it read, or crashes.
    static bool TextXCutShort(const std::string &bytes);

    //! Notes log lines that report damage; every event still reaches the earlier receiver, and
    //! log lines below the earlier log level are held back as before.
    bool OnEvent(const irr::SEvent &event) override;

private:
    irr::IrrlichtDevice *m_device;
    irr::IEventReceiver *m_previous = nullptr;
    irr::ELOG_LEVEL m_previousLevel = irr::ELL_INFORMATION;
    bool m_damaged = false;
};

} // namespace qorv
