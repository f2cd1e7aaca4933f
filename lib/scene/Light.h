#pragma once
// qorv::Light: a script light owning at most one engine light node. The first flat, point or
// spot command makes the node; later ones reshape it (a light may turn from flat to spot and
// back). Positions and directions are in script space (x mirrored against the engine's).
// Lights have no per-frame work.
#include <cstdint>

#include "scene/IrrlichtHeaders.h"

#include "foundation/QorvTypes.h"
#include "scene/QorvObject.h"

namespace qorv {

//! A light's switch.
enum E_LIGHT_SWITCH : std::int32_t {
    E_LIGHT_SWITCH_ON = 0,
    E_LIGHT_SWITCH_OFF = 1,
};

class Light : public QorvObject {
public:
    //! A light of class 7 without a node; whether flat lights are placed far away (the
    //! configuration's LightIsAdjusted, default true) is read here once.
    explicit Light(const QorvObjectArgument &argument);
    //! Removes the node.
    ~Light() override;

    //! A light shining along (vx, vy, vz): a far point light, or a directional one when flat
    //! lights are not adjusted.
    bool Flat(FLOAT32 r, FLOAT32 g, FLOAT32 b, FLOAT32 vx, FLOAT32 vy, FLOAT32 vz);
    //! A point light at (x, y, z) with the attenuation's three factors.
    bool Point(FLOAT32 r, FLOAT32 g, FLOAT32 b, FLOAT32 x, FLOAT32 y, FLOAT32 z,
               FLOAT32 constant, FLOAT32 linear, FLOAT32 quadratic);
    //! A spot at (x, y, z) pointing along (vx, vy, vz) with a cone of `cutoff` degrees.
    bool Spot(FLOAT32 r, FLOAT32 g, FLOAT32 b, FLOAT32 x, FLOAT32 y, FLOAT32 z, FLOAT32 vx,
              FLOAT32 vy, FLOAT32 vz, FLOAT32 cutoff, FLOAT32 constant, FLOAT32 linear,
              FLOAT32 quadratic);
    //! The light's own ambient colour; false (logged) before the node exists.
    bool Ambient(FLOAT32 r, FLOAT32 g, FLOAT32 b);
    //! Shows or hides the node; false (logged) before the node exists.
    bool Switch(E_LIGHT_SWITCH sw);
    //! Whether the light casts shadows (off once the node is made); false without a node.
    bool SetStateShadow(bool castShadow);
    bool GetStateShadow() const;

    //! The node (null before the first flat, point or spot) and the data handed to it.
    irr::scene::ILightSceneNode *GetNode() const { return m_node; }
    const irr::video::SLight &GetLightData() const { return m_data; }
    E_LIGHT_SWITCH GetSwitch() const { return m_switch; }

private:
    //! Makes the node at (x, y, z) when there is none.
    bool CreateLight(FLOAT32 x, FLOAT32 y, FLOAT32 z, FLOAT32 r, FLOAT32 g, FLOAT32 b);
    //! Hands the light data to the node, in the terms of the node's video driver.
    void HandToNode();
    //! The node turned so that it shines along the engine vector.
    void AimAlong(const irr::core::vector3df &direction);

    irr::scene::ISceneManager *m_sceneManager = nullptr;
    irr::scene::ILightSceneNode *m_node = nullptr; //!< grabbed
    irr::video::SLight m_data;
    E_LIGHT_SWITCH m_switch = E_LIGHT_SWITCH_ON;
    bool m_lightIsAdjusted = true;
};

} // namespace qorv
