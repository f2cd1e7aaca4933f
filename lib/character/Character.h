#pragma once
// TEMPORARY: the character kind with only what the object registry and the frame loop call
// (name, casting state, speech stop, pause and resume, push and pop); the character object
// replaces this file.
#include "scene/QorvObject.h"

namespace irr {
namespace scene {
class ISceneNode;
}
} // namespace irr

namespace qorv {

class Character : public QorvObject {
public:
    //! A character of class 2 without a model.
    explicit Character(const QorvObjectArgument &argument);
    ~Character() override;

    //! Whether a model is cast on the character; none can be yet.
    bool IsCasting() const { return false; }
    //! Stop, pause and resume the character's speech; counted, since nothing speaks yet.
    void Stop() { ++m_stops; }
    void Pause() { ++m_pauses; }
    void Resume() { ++m_resumes; }
    std::int32_t GetStopCount() const { return m_stops; }
    std::int32_t GetPauseCount() const { return m_pauses; }
    std::int32_t GetResumeCount() const { return m_resumes; }
    //! Keep and restore the character's state; nothing to keep yet.
    void Push() {}
    void Pop() {}
    //! Puts back the named body parts; none can be worn yet.
    void Resetparts(const CHAR8 *) {}

    //! World positions (script space) of the head markers: bottom, two sides, front, back, top;
    //! and the heading (root ry). Stand-in: what SetHeadAlignment stored (all 0 until then).
    void getHeadAlignment2(float bottom[3], float side1[3], float side2[3], float front[3],
                           float back[3], float top[3], float &heading) const;
    //! Stand-in only: the markers getHeadAlignment2 reports, for the cameras' framing tests.
    void SetHeadAlignment(const float markers[6][3], float heading);

    // TEMPORARY (until body parts land): the scene node of a named joint; none yet, so props
    // cannot attach to characters.
    irr::scene::ISceneNode *getPartsNodesByName(const CHAR8 *) const { return nullptr; }

private:
    float m_headMarkers[6][3] = {};
    float m_heading = 0.0f;
    std::int32_t m_stops = 0;
    std::int32_t m_pauses = 0;
    std::int32_t m_resumes = 0;
};

} // namespace qorv
