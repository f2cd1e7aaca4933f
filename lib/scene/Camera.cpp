#include "scene/Camera.h"

#include <irrlicht.h>

namespace qorv {

Camera::Camera(const QorvObjectArgument &argument) : QorvObject(argument) {
    SetQorvObjectClass(E_QORVOBJECT_CLASS_CAMERA);
    irr::IrrlichtDevice *device = GetDevice();
    if (device != nullptr && device->getSceneManager() != nullptr) {
        m_node = device->getSceneManager()->addCameraSceneNode(
            nullptr, irr::core::vector3df(0, 0, 0), irr::core::vector3df(0, 0, 1), -1, false);
        if (m_node != nullptr) {
            m_node->grab();
        }
    }
}

Camera::~Camera() {
    if (m_node != nullptr) {
        irr::IrrlichtDevice *device = GetDevice();
        if (device->getSceneManager()->getActiveCamera() == m_node) {
            device->getSceneManager()->setActiveCamera(nullptr);
        }
        m_node->remove();
        m_node->drop();
    }
}

std::int32_t Camera::Position(FLOAT32 x, FLOAT32 y, FLOAT32 z, FLOAT32 rx, FLOAT32 ry, FLOAT32 rz,
                              FLOAT32 angle) {
    const FLOAT32 pose[7] = {x, y, z, rx, ry, rz, angle};
    for (int i = 0; i < 7; ++i) {
        m_pose[i] = pose[i];
    }
    if (m_node != nullptr) {
        // Script space is the engine's mirrored in x.
        m_node->setPosition(irr::core::vector3df(-x, y, z));
        m_node->setRotation(irr::core::vector3df(rx, -ry, -rz));
        m_node->setFOV(angle * 3.141592f / 180.0f);
    }
    return 0;
}

void Camera::getPosition(FLOAT32 &x, FLOAT32 &y, FLOAT32 &z, FLOAT32 &rx, FLOAT32 &ry, FLOAT32 &rz,
                         FLOAT32 &angle) const {
    x = m_pose[0];
    y = m_pose[1];
    z = m_pose[2];
    rx = m_pose[3];
    ry = m_pose[4];
    rz = m_pose[5];
    angle = m_pose[6];
}

} // namespace qorv
