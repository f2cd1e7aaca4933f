// Lights on the NULL driver: creation, the far point light that stands in for a flat light, the
// direction the engine derives from the node's rotation, ambient, switch and shadows.
#include <gtest/gtest.h>

#include <irrlicht.h>

#include <cmath>
#include <memory>

#include "PropTestSupport.h"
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
