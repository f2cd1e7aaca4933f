#pragma once
// TEMPORARY: the automatic camera director's interface with empty steps, so the player can own
// and drive one; the director itself replaces this file.
#include "foundation/QorvTypes.h"

namespace qorv {

class QorvPlayer;

class Automation {
public:
    explicit Automation(QorvPlayer *player) : m_player(player) {}
    virtual ~Automation();
    Automation(const Automation &) = delete;
    Automation &operator=(const Automation &) = delete;

    //! Forgets the director's state (empty for now).
    void ResetAuto() {}
    //! The per-frame step (empty for now).
    void ExecuteAuto() {}
    //! Switches automatic camera choice (empty for now).
    void SetCameraAutoswitching(bool, const CHAR8 *) {}

private:
    QorvPlayer *m_player;
};

} // namespace qorv
