/*
 * Drives one Irrlicht light node as a flat, point or spot light. Flat, Point and Spot make the
 * node through CreateLight if there is none yet, write their values into m_data and pass them on
 * with HandToNode. That step may rescale the colours for the software renderer, but on a copy, so
 * m_data keeps the values asked for. Ambient, Switch and SetStateShadow return false until a node
 * exists. Positions and directions have their x negated on the way into the engine.
 */
#include "scene/Light.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "foundation/ConfigData.h"
#include "foundation/Log.h"
#include "foundation/QorvException.h"

namespace qorv {

namespace {

// Without a name the message goes through "%s", so a percent sign in it is printed as it is. With
// a name the message itself is the format and has to take one string.
void LogLight(unsigned int index, const CHAR8 *name = nullptr) {
    if (name == nullptr) {
        Log(__FILE__, __LINE__)(Log::GetLevel(E_VYN_CLASS_LIGHT, index), "%s",
                                Log::GetMessageString(E_VYN_CLASS_LIGHT, index));
    } else {
        Log(__FILE__, __LINE__)(Log::GetLevel(E_VYN_CLASS_LIGHT, index),
                                Log::GetMessageString(E_VYN_CLASS_LIGHT, index), name);
    }
}

// A flat light placed far away sits this far along its vector.
constexpr FLOAT32 kFlatDistance = 1000.0f * 0.8f;

} // namespace

Light::Light(const QorvObjectArgument &argument) : QorvObject(argument) {
    QORV_TRY
    SetQorvObjectClass(E_QORVOBJECT_CLASS_LIGHT);
    if (GetDevice() != nullptr) {
        m_sceneManager = GetDevice()->getSceneManager();
    } else {
        // Construction goes on without a scene manager; CreateLight then refuses to make a node.
        LogLight(0);
    }
    try {
        ConfigData *config = ConfigData::GetInstance();
        if (config != nullptr) {
            m_lightIsAdjusted = config->GetLightIsAdjusted();
        }
    } catch (const std::exception &) {
        // A configuration that cannot be read keeps the default.
    }
    QORV_CATCH("Light::Light(const QorvObjectArgument& argument)")
}

Light::~Light() {
    if (m_node != nullptr) {
        // Detaches the node from the scene, which gives up the scene's reference; the drop then
        // gives up the one CreateLight grabbed. In this order the node is still alive for both
        // calls.
        m_node->remove();
        m_node->drop();
        m_node = nullptr;
    }
}

// With a node already there this succeeds and ignores its arguments, so the callers set colour and
// position again themselves.
bool Light::CreateLight(FLOAT32 x, FLOAT32 y, FLOAT32 z, FLOAT32 r, FLOAT32 g, FLOAT32 b) {
    if (m_node != nullptr) {
        return true;
    }
    if (m_sceneManager == nullptr) {
        LogLight(1);
        return false;
    }
    m_node = m_sceneManager->addLightSceneNode(nullptr, irr::core::vector3df(-x, y, z),
                                               irr::video::SColorf(r, g, b, 1.0f), 1000.0f,
                                               static_cast<irr::s32>(GetID()));
    if (m_node == nullptr) {
        LogLight(2, GetNameC());
        return false;
    }
    // The scene graph owns the node it returns; this reference keeps m_node valid even if the
    // scene is cleared.
    m_node->grab();
    // Starts from the node's own defaults, such as its radius of 1000, which later calls leave in
    // place.
    m_data = m_node->getLightData();
    m_data.CastShadows = false;
    HandToNode();
    return true;
}

namespace {

// The mean of the accelerated drivers' attenuation 1 / (c + l d + q d^2) over what a light
// at `at` shines on: the corners and face centres of the box that holds the scene's meshes
// (the set above all, whose walls fill most of a picture). Zero when no mesh is loaded yet.
FLOAT32 LitSceneAttenuation(irr::scene::ISceneManager *sceneManager, const irr::core::vector3df &at,
                            const irr::core::vector3df &a) {
    irr::core::array<irr::scene::ISceneNode *> nodes;
    sceneManager->getSceneNodesFromType(irr::scene::ESNT_MESH, nodes);
    // Adds to the nodes the first call found; it does not replace them.
    sceneManager->getSceneNodesFromType(irr::scene::ESNT_ANIMATED_MESH, nodes);
    bool any = false;
    irr::core::aabbox3df box;
    for (irr::u32 i = 0; i < nodes.size(); ++i) {
        if (!nodes[i]->isTrulyVisible() || nodes[i]->getBoundingBox().isEmpty()) {
            continue;
        }
        // The absolute transformation may date from the last drawn frame, and the box below is
        // computed from it.
        nodes[i]->updateAbsolutePosition();
        const irr::core::aabbox3df b = nodes[i]->getTransformedBoundingBox();
        // One test for six numbers: a NaN or infinity in any of them makes the sum non-finite, and
        // such a box would spoil the union.
        if (!std::isfinite(b.MinEdge.X + b.MinEdge.Y + b.MinEdge.Z + b.MaxEdge.X + b.MaxEdge.Y +
                           b.MaxEdge.Z)) {
            continue;
        }
        // The first box is assigned, because a default box already spans -1 to 1 around the origin
        // and would be counted in.
        if (any) {
            box.addInternalBox(b);
        } else {
            box = b;
            any = true;
        }
    }
    if (!any) {
        return 0.0f;
    }
    irr::core::vector3df points[14];
    // Fills points 0 to 7 with the corners; the six face centres follow.
    box.getEdges(points);
    const irr::core::vector3df c = box.getCenter();
    const irr::core::vector3df lo = box.MinEdge;
    const irr::core::vector3df hi = box.MaxEdge;
    points[8] = {lo.X, c.Y, c.Z};
    points[9] = {hi.X, c.Y, c.Z};
    points[10] = {c.X, lo.Y, c.Z};
    points[11] = {c.X, hi.Y, c.Z};
    points[12] = {c.X, c.Y, lo.Z};
    points[13] = {c.X, c.Y, hi.Z};
    double sum = 0.0;
    int counted = 0;
    for (const irr::core::vector3df &p : points) {
        // Distances under 1 count as 1, so a point next to a light without a constant term cannot
        // dominate the mean.
        const double d = std::max(static_cast<double>(p.getDistanceFrom(at)), 1.0);
        const double wanted = a.X + a.Y * d + a.Z * d * d;
        if (wanted > 0.0) {
            sum += 1.0 / wanted;
            ++counted;
        }
    }
    return counted > 0 ? static_cast<FLOAT32>(sum / counted) : 0.0f;
}

} // namespace

void Light::HandToNode() {
    // Works on a copy: scaling m_data itself would shrink the colours again on every call.
    irr::video::SLight data = m_data;
    const irr::video::IVideoDriver *driver =
        m_sceneManager != nullptr ? m_sceneManager->getVideoDriver() : nullptr;
    if (driver != nullptr && driver->getDriverType() == irr::video::EDT_BURNINGSVIDEO &&
        data.Type != irr::video::ELT_DIRECTIONAL) {
        // The software renderer lights a point or spot light with 3 (c + 1 - 1 / (d radius))
        // instead of 1 / (c + l d + q d^2): no fall-off, so a far flat light comes out six times
        // too bright and a near point light washes the far walls to white. Its colours are
        // scaled so that it gives the accelerated drivers' light averaged over the scene's
        // meshes, or at the light's own distance from the set's origin before any is loaded.
        const FLOAT32 d = std::max(m_node->getPosition().getLength(), 1.0f);
        const irr::core::vector3df &a = data.Attenuation;
        const FLOAT32 wanted = a.X + a.Y * d + a.Z * d * d;
        const FLOAT32 given = 3.0f * (a.X + 1.0f - 1.0f / (d * data.Radius));
        // Measured at the moment of the call, from the meshes visible then.
        FLOAT32 lit = LitSceneAttenuation(m_sceneManager, m_node->getPosition(), a);
        if (lit <= 0.0f && wanted > 0.0f) {
            lit = 1.0f / wanted;
        }
        if (lit > 0.0f && given > 0.0f) {
            // For a flat light 800 away with attenuation (1, 0, 0) and radius 1000, `lit` is 1 and
            // `given` just under 6, so the colours fall to about a sixth.
            const FLOAT32 scale = lit / given;
            data.DiffuseColor =
                irr::video::SColorf(data.DiffuseColor.r * scale, data.DiffuseColor.g * scale,
                                    data.DiffuseColor.b * scale, data.DiffuseColor.a);
            data.SpecularColor =
                irr::video::SColorf(data.SpecularColor.r * scale, data.SpecularColor.g * scale,
                                    data.SpecularColor.b * scale, data.SpecularColor.a);
        }
    }
    m_node->setLightData(data);
}

void Light::AimAlong(const irr::core::vector3df &direction) {
    // The engine turns the node's +z by its rotation to find where the light shines: the
    // rotation is the angle pair that carries +z onto the vector, not the vector itself.
    m_node->setRotation(direction.getHorizontalAngle());
}

bool Light::Flat(FLOAT32 r, FLOAT32 g, FLOAT32 b, FLOAT32 vx, FLOAT32 vy, FLOAT32 vz) {
    QORV_TRY
    if (m_lightIsAdjusted) {
        const FLOAT32 length = std::sqrt(vx * vx + vy * vy + vz * vz);
        // Brings the vector to a length of 800, inside the node's radius of 1000: (0, 0, -2) is
        // multiplied by 400. A zero vector is left alone, which puts the light at the origin.
        const FLOAT32 s = length > 0.0f ? kFlatDistance / length : 1.0f;
        vx *= s;
        vy *= s;
        vz *= s;
        if (!CreateLight(vx, vy, vz, r, g, b)) {
            return false;
        }
        m_data.Type = irr::video::ELT_POINT;
        m_data.DiffuseColor = irr::video::SColorf(r, g, b, m_data.DiffuseColor.a);
        // A constant term alone means no fall-off with distance, as with parallel light.
        m_data.Attenuation = irr::core::vector3df(1.0f, 0.0f, 0.0f);
        // Must come before HandToNode, which reads the node's position to work out the software
        // renderer's scale. Point and Spot keep the same order.
        m_node->setPosition(irr::core::vector3df(-vx, vy, vz));
        HandToNode();
        return true;
    }
    if (!CreateLight(vx, vy, vz, r, g, b)) {
        return false;
    }
    m_data.Type = irr::video::ELT_DIRECTIONAL;
    m_data.DiffuseColor = irr::video::SColorf(r, g, b, m_data.DiffuseColor.a);
    m_data.Direction = irr::core::vector3df(-vx, vy, vz);
    HandToNode();
    AimAlong(irr::core::vector3df(-vx, vy, vz));
    return true;
    QORV_CATCH("Light::Flat(float r, float g, float b, float vx, float vy, float vz)")
}

bool Light::Point(FLOAT32 r, FLOAT32 g, FLOAT32 b, FLOAT32 x, FLOAT32 y, FLOAT32 z,
                  FLOAT32 constant, FLOAT32 linear, FLOAT32 quadratic) {
    QORV_TRY
    if (!CreateLight(x, y, z, r, g, b)) {
        return false;
    }
    m_data.Type = irr::video::ELT_POINT;
    m_data.DiffuseColor = irr::video::SColorf(r, g, b, m_data.DiffuseColor.a);
    m_data.Position = irr::core::vector3df(-x, y, z);
    m_data.Attenuation = irr::core::vector3df(constant, linear, quadratic);
    m_node->setPosition(irr::core::vector3df(-x, y, z));
    HandToNode();
    return true;
    QORV_CATCH("Light::Point(float r, float g, float b, float x, float y, float z, "
               "float constant, float linear, float quadratic)")
}

bool Light::Spot(FLOAT32 r, FLOAT32 g, FLOAT32 b, FLOAT32 x, FLOAT32 y, FLOAT32 z, FLOAT32 vx,
                 FLOAT32 vy, FLOAT32 vz, FLOAT32 cutoff, FLOAT32 constant, FLOAT32 linear,
                 FLOAT32 quadratic) {
    QORV_TRY
    if (!CreateLight(x, y, z, r, g, b)) {
        return false;
    }
    m_data.Type = irr::video::ELT_SPOT;
    m_data.DiffuseColor = irr::video::SColorf(r, g, b, m_data.DiffuseColor.a);
    m_data.Position = irr::core::vector3df(-x, y, z);
    m_data.Direction = irr::core::vector3df(-vx, vy, vz);
    // The light fades out between the two cones: a cutoff of 30 gives full light to 30 degrees and
    // none past 36.
    m_data.OuterCone = cutoff * 1.2f;
    m_data.InnerCone = cutoff;
    m_data.Attenuation = irr::core::vector3df(constant, linear, quadratic);
    m_node->setPosition(irr::core::vector3df(-x, y, z));
    HandToNode();
    AimAlong(irr::core::vector3df(-vx, vy, vz));
    return true;
    QORV_CATCH("Light::Spot(float r, float g, float b, float x, float y, float z, float vx, "
               "float vy, float vz, float cutoff, float constant, float linear, float quadratic)")
}

bool Light::Ambient(FLOAT32 r, FLOAT32 g, FLOAT32 b) {
    QORV_TRY
    if (m_node == nullptr) {
        LogLight(3, GetNameC());
        return false;
    }
    m_data.AmbientColor = irr::video::SColorf(r, g, b, m_data.AmbientColor.a);
    HandToNode();
    return true;
    QORV_CATCH("Light::Ambient(float r, float g, float b)")
}

bool Light::Switch(E_LIGHT_SWITCH sw) {
    QORV_TRY
    if (m_node == nullptr) {
        LogLight(4, GetNameC());
        return false;
    }
    m_switch = sw;
    // Irrlicht does not register an invisible light node for drawing, so it lights nothing, while
    // its settings stay in m_data for switching on again.
    m_node->setVisible(sw == E_LIGHT_SWITCH_ON);
    return true;
    QORV_CATCH("Light::Switch(E_LIGHT_SWITCH sw)")
}

bool Light::SetStateShadow(bool castShadow) {
    QORV_TRY
    if (m_node == nullptr) {
        return false;
    }
    m_data.CastShadows = castShadow;
    HandToNode();
    return true;
    QORV_CATCH("Light::SetStateShadow(bool castShadow)")
}

bool Light::GetStateShadow() const {
    // Before a node exists the answer is false, whatever m_data holds.
    return m_node != nullptr && m_data.CastShadows;
}

} // namespace qorv
