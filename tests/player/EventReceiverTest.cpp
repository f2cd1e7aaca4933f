// The input receiver on a null device, fed through the device's own event path.
#include <gtest/gtest.h>

#include <irrlicht.h>

#include "player/QorvEventReceiver.h"

namespace {

// Builds key and mouse events, posts them through a device that has the receiver attached, and
// reads back what the receiver holds. The cases show that key, button and wheel describe the
// latest event only, so an event of another kind sets them back to 0, while the mouse position
// stays until the next move. The order of posts within a case therefore matters.
irr::SEvent Key(irr::EKEY_CODE key, bool down) {
    irr::SEvent event{};
    event.EventType = irr::EET_KEY_INPUT_EVENT;
    event.KeyInput.Key = key;
    event.KeyInput.PressedDown = down;
    return event;
}

irr::SEvent Mouse(irr::EMOUSE_INPUT_EVENT kind, int x = 0, int y = 0, float wheel = 0.0f) {
    irr::SEvent event{};
    event.EventType = irr::EET_MOUSE_INPUT_EVENT;
    event.MouseInput.Event = kind;
    event.MouseInput.X = x;
    event.MouseInput.Y = y;
    event.MouseInput.Wheel = wheel;
    return event;
}

class EventReceiver : public ::testing::Test {
protected:
    void SetUp() override {
        irr::SIrrlichtCreationParameters parameters;
        parameters.DriverType = irr::video::EDT_NULL;
        parameters.LoggingLevel = irr::ELL_ERROR;
        parameters.EventReceiver = &receiver_;
        device_ = irr::createDeviceEx(parameters);
        ASSERT_NE(device_, nullptr);
    }
    // Runs even when the assertion in SetUp fails, hence the null check. The drop gives up the
    // reference from createDeviceEx while receiver_, a member of the fixture, is still alive.
    void TearDown() override {
        if (device_ != nullptr) {
            device_->drop();
        }
    }
    void Post(const irr::SEvent &event) { device_->postEventFromUser(event); }

    qorv::QorvEventReceiver receiver_;
    irr::IrrlichtDevice *device_ = nullptr;
};

TEST_F(EventReceiver, KeyThenMove) {
    Post(Key(irr::KEY_KEY_A, true));
    EXPECT_EQ(receiver_.GetKeyHit(), irr::KEY_KEY_A);
    Post(Mouse(irr::EMIE_MOUSE_MOVED, 120, 45));
    EXPECT_EQ(receiver_.GetKeyHit(), 0);
    EXPECT_EQ(receiver_.GetMouseButton(), 0);
    EXPECT_EQ(receiver_.GetMousePositionX(), 120);
    EXPECT_EQ(receiver_.GetMousePositionY(), 45);
}

TEST_F(EventReceiver, PressThenRelease) {
    Post(Key(irr::KEY_SPACE, true));
    EXPECT_EQ(receiver_.GetKeyHit(), irr::KEY_SPACE);
    Post(Key(irr::KEY_SPACE, false));
    EXPECT_EQ(receiver_.GetKeyHit(), 0);
    Post(Key(irr::KEY_KEY_CODES_COUNT, true)); // 255 is no key
    EXPECT_EQ(receiver_.GetKeyHit(), 0);
}

TEST_F(EventReceiver, WheelMinusOne) {
    // The press comes first so that the 0 read after the wheel event shows a cleared button, not
    // one that was never set.
    Post(Mouse(irr::EMIE_LMOUSE_PRESSED_DOWN));
    Post(Mouse(irr::EMIE_MOUSE_WHEEL, 0, 0, -1.0f));
    EXPECT_FLOAT_EQ(receiver_.GetMouseWheel(), -1.0f);
    EXPECT_EQ(receiver_.GetMouseButton(), 0);
}

TEST_F(EventReceiver, ButtonsAndOtherEvents) {
    struct Case {
        irr::EMOUSE_INPUT_EVENT kind;
        int button;
    };
    const Case cases[] = {
        {irr::EMIE_LMOUSE_PRESSED_DOWN, 1}, {irr::EMIE_RMOUSE_PRESSED_DOWN, 2},
        {irr::EMIE_MMOUSE_PRESSED_DOWN, 3}, {irr::EMIE_LMOUSE_LEFT_UP, 4},
        {irr::EMIE_RMOUSE_LEFT_UP, 5},      {irr::EMIE_MMOUSE_LEFT_UP, 6},
        {irr::EMIE_LMOUSE_DOUBLE_CLICK, 0},
    };
    Post(Mouse(irr::EMIE_MOUSE_MOVED, 7, 8));
    for (const Case &c : cases) {
        // A key is set before each mouse event, so the key check below proves that this very event
        // cleared it.
        Post(Key(irr::KEY_KEY_Z, true));
        // The coordinates differ from the 7, 8 of the earlier move: a button event that stored its
        // position would fail the checks after the loop.
        Post(Mouse(c.kind, 100, 100));
        EXPECT_EQ(receiver_.GetMouseButton(), c.button) << "event " << c.kind;
        EXPECT_EQ(receiver_.GetKeyHit(), 0) << "event " << c.kind;
    }
    // Only a move changes the position.
    EXPECT_EQ(receiver_.GetMousePositionX(), 7);
    EXPECT_EQ(receiver_.GetMousePositionY(), 8);

    irr::SEvent user{};
    user.EventType = irr::EET_USER_EVENT;
    Post(Mouse(irr::EMIE_RMOUSE_PRESSED_DOWN));
    // Called directly because Post passes on no result. False leaves the event unhandled, yet it
    // still clears the button 2 set by the press before it.
    EXPECT_FALSE(receiver_.OnEvent(user));
    EXPECT_EQ(receiver_.GetMouseButton(), 0);
    EXPECT_EQ(receiver_.GetMousePositionX(), 7);
}

} // namespace
