#pragma once
// TEMPORARY: the camera kind with only what the object registry and the frame loop call (name,
// placing, its scene node); the camera object replaces this file.
#include "foundation/QorvTypes.h"
#include "scene/QorvObject.h"

namespace irr {
namespace scene {
class ICameraSceneNode;
}
} // namespace irr

namespace qorv {

class Camera : public QorvObject {
public:
    //! A camera of class 1 with an engine camera node when the device has a scene manager.
    explicit Camera(const QorvObjectArgument &argument);
    ~Camera() override;

    //! Places the camera at once (script space) with the view angle in degrees; returns 0.
    std::int32_t Position(FLOAT32 x, FLOAT32 y, FLOAT32 z, FLOAT32 rx, FLOAT32 ry, FLOAT32 rz,
                          FLOAT32 angle);
    //! The pose last given to Position.
    void getPosition(FLOAT32 &x, FLOAT32 &y, FLOAT32 &z, FLOAT32 &rx, FLOAT32 &ry, FLOAT32 &rz,
                     FLOAT32 &angle) const;
    //! The engine camera node (null without a scene manager).
    irr::scene::ICameraSceneNode *GetSceneNode() const { return m_node; }

private:
    irr::scene::ICameraSceneNode *m_node = nullptr;
    FLOAT32 m_pose[7] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
};

} // namespace qorv
