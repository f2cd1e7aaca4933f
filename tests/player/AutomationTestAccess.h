#pragma once
// The tests' and the trace tool's view into the camera director's fields. Not product API.
#include <cstdint>
#include <string>

#include "player/Automation.h"

namespace qorv {

class AutomationTestAccess {
public:
    explicit AutomationTestAccess(Automation &director) : d_(director) {}

    //! Speaker k (0 the current one, 1 the one before, ...): its index and its name.
    std::int32_t Speaker(int k) const { return d_.m_speaker[k]; }
    const std::string &SpeakerName(int k) const { return d_.m_speakerName[k]; }
    std::int32_t ShotCode() const { return d_.m_shotCode; }
    const std::string &ShotName() const { return d_.m_shotName; }
    std::int32_t GazeTarget() const { return d_.m_gazeTarget; }
    std::int32_t CharacterCount() const { return d_.m_characterCount; }
    //! Entry k of the turn history of character index (1 to 10).
    std::int32_t History(std::int32_t index, int k) const { return d_.m_history[index - 1][k]; }
    float TurnStart() const { return d_.m_turnStart; }
    float ShotStart() const { return d_.m_shotStart; }
    float OutOfShot() const { return d_.m_outOfShot; }
    float GazeStart() const { return d_.m_gazeStart; }
    float GazedNod() const { return d_.m_gazedNod; }
    float OthersNod() const { return d_.m_othersNod; }
    bool FirstRun() const { return d_.m_firstRun; }
    bool Valid() const { return d_.m_valid; }
    bool Switching() const { return d_.m_switching; }
    const std::string &Type() const { return d_.m_type; }
    //! The stopwatch reading now.
    float Now() const { return d_.m_stopwatch.GetTime(); }
    //! What the last ExecuteAuto did.
    const AutomationFrame &Frame() const { return d_.m_frame; }

private:
    Automation &d_;
};

} // namespace qorv
