// Lights on the NULL driver (and Burning's, for the colours it is handed): creation, the far point
// light that stands in for a flat light, the direction the engine derives from the node's rotation,
// ambient, switch and shadows.
#include <gtest/gtest.h>

#include <irrlicht.h>

#include <cmath>
#include <functional>
#include <memory>

#include "PropTestSupport.h"
#include "XvfbServer.h"
#include "scene/Light.h"

using namespace qorv;
using namespace proptest;

namespace {

class LightTest : public PropTest {
protected:
    Light *MakeLight(const char *name = "L") {
        lights_.push_back(std::make_unique<Light>(Argument()));
        lights_.back()->SetName(name);
        return lights_.back().get();
    }
    void TearDown() override {
        lights_.clear();
        PropTest::TearDown();
    }
    // The engine brings the light data up to date with the node's transform as it draws.
    const irr::video::SLight &Drawn(const Light &light) {
        DrawAll();
        return light.GetNode()->getLightData();
    }
    std::vector<std::unique_ptr<Light>> lights_;
};

void ExpectVector(const irr::core::vector3df &got, const irr::core::vector3df &want, float tol,
                  const std::string &what) {
    EXPECT_NEAR(got.X, want.X, tol) << what;
    EXPECT_NEAR(got.Y, want.Y, tol) << what;
    EXPECT_NEAR(got.Z, want.Z, tol) << what;
}

TEST_F(LightTest, SpotsAndUnadjustedFlatLightsShineAlongTheirVector) {
    UseLighting(true, true, false);
    const irr::core::vector3df vectors[] = {
        {0, -1, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, -1}, {1, -1, 1}, {-2, 0.5f, 3}, {0.3f, -4, -1},
    };
    for (const irr::core::vector3df &v : vectors) {
        irr::core::vector3df want(-v.X, v.Y, v.Z);
        want.normalize();
        std::ostringstream what;
        what << "(" << v.X << ", " << v.Y << ", " << v.Z << ")";
        Light *spot = MakeLight("spot");
        ASSERT_TRUE(spot->Spot(1, 1, 1, 0, 2, 0, v.X, v.Y, v.Z, 45, 1, 0, 0));
        ExpectVector(Drawn(*spot).Direction, want, 1e-4f, "spot " + what.str());
        Light *flat = MakeLight("flat");
        ASSERT_TRUE(flat->Flat(1, 1, 1, v.X, v.Y, v.Z));
        const irr::video::SLight &data = Drawn(*flat);
        EXPECT_EQ(data.Type, irr::video::ELT_DIRECTIONAL);
        ExpectVector(data.Direction, want, 1e-4f, "flat " + what.str());
        lights_.clear();
    }
}

TEST_F(LightTest, AnAdjustedFlatLightIsAPointLight800UnitsAlongItsVector) {
    Light *light = MakeLight();
    ASSERT_TRUE(light->Flat(1, 0.5f, 0.25f, 0, -1, 0));
    ExpectVector(light->GetNode()->getPosition(), {0, -800, 0}, 1e-3f, "down");
    const irr::video::SLight &data = Drawn(*light);
    EXPECT_EQ(data.Type, irr::video::ELT_POINT);
    ExpectVector(data.Attenuation, {1, 0, 0}, 0, "attenuation");
    EXPECT_FLOAT_EQ(data.DiffuseColor.g, 0.5f);
    EXPECT_FALSE(data.CastShadows);
    ExpectVector(data.Position, {0, -800, 0}, 1e-3f, "drawn position");

    ASSERT_TRUE(light->Flat(1, 1, 1, 3, 0, 4)); // length 5: x mirrored
    ExpectVector(light->GetNode()->getPosition(), {-480, 0, 640}, 1e-3f, "slanted");
    ASSERT_TRUE(light->Flat(1, 1, 1, 0, 0, 0));
    ExpectVector(light->GetNode()->getPosition(), {0, 0, 0}, 0, "zero vector");
}

TEST_F(LightTest, PointAndSpotSetTheirShape) {
    Light *light = MakeLight();
    ASSERT_TRUE(light->Flat(1, 1, 1, 0, -1, 0));
    irr::scene::ILightSceneNode *node = light->GetNode();
    ASSERT_TRUE(light->Point(0.2f, 0.4f, 0.6f, 1, 2, 3, 1, 0.5f, 0.25f));
    EXPECT_EQ(light->GetNode(), node); // one node for the light's life
    const irr::video::SLight &point = Drawn(*light);
    EXPECT_EQ(point.Type, irr::video::ELT_POINT);
    ExpectVector(point.Position, {-1, 2, 3}, 1e-5f, "point");
    ExpectVector(point.Attenuation, {1, 0.5f, 0.25f}, 0, "point attenuation");
    EXPECT_FLOAT_EQ(point.DiffuseColor.b, 0.6f);
    EXPECT_FLOAT_EQ(node->getRadius(), 1000.0f);

    ASSERT_TRUE(light->Spot(1, 1, 1, 0, 5, 0, 0, -1, 0, 45, 1, 0, 0));
    const irr::video::SLight &spot = Drawn(*light);
    EXPECT_EQ(spot.Type, irr::video::ELT_SPOT);
    EXPECT_FLOAT_EQ(spot.InnerCone, 45.0f);
    EXPECT_FLOAT_EQ(spot.OuterCone, 54.0f);
}

TEST_F(LightTest, AnUnadjustedFlatLightKeepsTheAttenuationOfItsRadius) {
    UseLighting(true, true, false);
    Light *light = MakeLight();
    ASSERT_TRUE(light->Flat(1, 1, 1, 0, -1, 0));
    ExpectVector(light->GetLightData().Attenuation, {0, 0.001f, 0}, 1e-7f, "from radius 1000");
}

// Burning's lights a point or spot light with 3 (c + 1 - 1 / (d radius)) where the other
// drivers take 1 / (c + l d + q d^2): the node gets colours scaled so that the light at its own
// distance d from the origin (or averaged over the scene's meshes) comes out as on the other
// drivers; the script's light data keeps the colours as given, and a directional light is
// handed over as it is.
TEST_F(LightTest, BurningsGetsColoursScaledToTheAcceleratedDriversLight) {
    qorvtest::XvfbServer server;
    ASSERT_TRUE(server.ok()) << server.error();
    irr::SIrrlichtCreationParameters parameters;
    parameters.DriverType = irr::video::EDT_BURNINGSVIDEO;
    parameters.WindowSize = irr::core::dimension2d<irr::u32>(64, 48);
    irr::IrrlichtDevice *burning = irr::createDeviceEx(parameters);
    ASSERT_NE(burning, nullptr);
    burning->getLogger()->setLogLevel(irr::ELL_NONE);
    QorvObjectArgument argument;
    argument.device = burning;

    struct Case {
        const char *what;
        std::function<bool(Light &)> command;
        float scale; // worked out by hand from the two formulas
    };
    const Case cases[] = {
        // d 800, radius 1000, attenuation (1, 0, 0): 1 / (1 * 3 (2 - 1/800000))
        {"adjusted flat light", [](Light &l) { return l.Flat(0.8f, 0.6f, 0.4f, 0, 1, 0); },
         0.1666668f},
        // d sqrt 2, (0, 1, 0): 1 / (1.414214 * 3 (1 - 1/1414.214))
        {"point light, linear",
         [](Light &l) { return l.Point(0.8f, 0.6f, 0.4f, 0, 1, 1, 0, 1, 0); }, 0.2358690f},
        // d 5, (1, 0.5, 0.25): 1 / (9.75 * 3 (2 - 1/5000))
        {"point light, all three",
         [](Light &l) { return l.Point(0.8f, 0.6f, 0.4f, 0, 3, 4, 1, 0.5f, 0.25f); }, 0.01709573f},
        // d under 1 counts as 1: 1 / (1 * 3 (2 - 1/1000))
        {"point light near the origin",
         [](Light &l) { return l.Point(0.8f, 0.6f, 0.4f, 0, 0.5f, 0, 1, 0, 0); }, 0.1667500f},
        // d 5, (1, 0, 0): 1 / (1 * 3 (2 - 1/5000))
        {"spot", [](Light &l) { return l.Spot(0.8f, 0.6f, 0.4f, 0, 5, 0, 0, -1, 0, 30, 1, 0, 0); },
         0.1666833f},
    };
    for (const Case &c : cases) {
        Light light(argument);
        ASSERT_TRUE(c.command(light)) << c.what;
        const irr::video::SLight &handed = light.GetNode()->getLightData();
        EXPECT_NEAR(handed.DiffuseColor.r, 0.8f * c.scale, 1e-6f) << c.what;
        EXPECT_NEAR(handed.DiffuseColor.g, 0.6f * c.scale, 1e-6f) << c.what;
        EXPECT_NEAR(handed.DiffuseColor.b, 0.4f * c.scale, 1e-6f) << c.what;
        EXPECT_NEAR(handed.SpecularColor.r, light.GetLightData().SpecularColor.r * c.scale, 1e-6f)
            << c.what << ": the specular part too";
        EXPECT_FLOAT_EQ(light.GetLightData().DiffuseColor.r, 0.8f) << c.what;
        // Ambient is not attenuated by either driver and goes over as given.
        ASSERT_TRUE(light.Ambient(0.3f, 0.2f, 0.1f));
        EXPECT_FLOAT_EQ(light.GetNode()->getLightData().AmbientColor.r, 0.3f) << c.what;
        EXPECT_NEAR(light.GetNode()->getLightData().DiffuseColor.r, 0.8f * c.scale, 1e-6f)
            << c.what << ": scaled once, not again";
    }

    UseLighting(true, true, false);
    {
        Light light(argument);
        ASSERT_TRUE(light.Flat(0.8f, 0.6f, 0.4f, 0, 1, 0));
        EXPECT_EQ(light.GetNode()->getLightData().Type, irr::video::ELT_DIRECTIONAL);
        EXPECT_FLOAT_EQ(light.GetNode()->getLightData().DiffuseColor.r, 0.8f)
            << "a directional light";
    }

    // With a mesh in the scene the scale follows the light over the mesh's box instead: a cube
    // of side 2 at the origin and a light 3 in front of it with (0, 1, 0). The mean of 1/d over
    // the box's corners (four at sqrt 6, four at sqrt 18) and face centres (2, 4, and four at
    // sqrt 10) is 0.327908; over 3 (1 - 1/3000) that is 0.109339, where the light's distance
    // from the origin alone gives 1 / (3 * 2.999) = 0.111148.
    {
        irr::scene::ISceneManager *scene = burning->getSceneManager();
        irr::scene::IMesh *cube =
            scene->getGeometryCreator()->createCubeMesh(irr::core::vector3df(2, 2, 2));
        irr::scene::IMeshSceneNode *node = scene->addMeshSceneNode(cube);
        cube->drop();
        Light light(argument);
        ASSERT_TRUE(light.Point(0.8f, 0.6f, 0.4f, 0, 0, 3, 0, 1, 0));
        EXPECT_NEAR(light.GetNode()->getLightData().DiffuseColor.r, 0.8f * 0.109339f, 1e-6f)
            << "averaged over the cube";
        node->setVisible(false);
        Light hidden(argument);
        ASSERT_TRUE(hidden.Point(0.8f, 0.6f, 0.4f, 0, 0, 3, 0, 1, 0));
        EXPECT_NEAR(hidden.GetNode()->getLightData().DiffuseColor.r, 0.8f * 0.111148f, 1e-6f)
            << "a hidden mesh does not count";
        node->remove();
    }
    burning->drop();
}

TEST_F(LightTest, AmbientSwitchAndShadowsNeedTheNode) {
    Light *light = MakeLight("lamp");
    EXPECT_FALSE(light->Ambient(1, 1, 1));
    EXPECT_TRUE(Logged(
        "Light: Cannot set ambient color. Light source has not been created. Light name = lamp"));
    EXPECT_FALSE(light->Switch(E_LIGHT_SWITCH_OFF));
    EXPECT_TRUE(Logged(
        "Light: Cannot switch on/off light. Light source has not been created. Light name = lamp"));
    EXPECT_FALSE(light->SetStateShadow(true));
    EXPECT_FALSE(light->GetStateShadow());
    EXPECT_EQ(light->GetNode(), nullptr);

    ASSERT_TRUE(light->Point(1, 1, 1, 0, 0, 0, 1, 0, 0));
    EXPECT_FALSE(light->GetStateShadow());
    EXPECT_TRUE(light->SetStateShadow(true));
    EXPECT_TRUE(light->GetStateShadow());
    EXPECT_TRUE(light->Ambient(0.1f, 0.2f, 0.3f));
    EXPECT_FLOAT_EQ(light->GetNode()->getLightData().AmbientColor.g, 0.2f);
    const irr::video::SLight before = light->GetLightData();
    EXPECT_TRUE(light->Switch(E_LIGHT_SWITCH_OFF));
    EXPECT_FALSE(light->GetNode()->isVisible());
    EXPECT_TRUE(light->Switch(E_LIGHT_SWITCH_ON));
    EXPECT_TRUE(light->GetNode()->isVisible());
    EXPECT_EQ(light->GetLightData().DiffuseColor.r, before.DiffuseColor.r);
    EXPECT_EQ(light->GetLightData().Attenuation, before.Attenuation);
}

TEST_F(LightTest, WithoutADeviceNothingIsMade) {
    QorvObjectArgument none;
    Light light(none);
    EXPECT_TRUE(Logged("Light: Device is NULL."));
    EXPECT_FALSE(light.Flat(1, 1, 1, 0, -1, 0));
    EXPECT_TRUE(Logged("Light: Cannot create light source. Scene Manager is NULL."));
    EXPECT_EQ(light.GetNode(), nullptr);
}

} // namespace
