// Actions that a later line cuts off: for each kind of object (character, drawing, prop,
// camera), each action a wait can wait for and each line that places, re-opens or turns its
// object while it runs, the wait line that follows passes at once (or once the cutting line's
// own short action ends), and the object then stays where it is. Scripts through a player on
// the null driver, the clock at 16 ms a frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <memory>
#include <string>

#include "BinDir.h"
#include "FakeClock.h"
#include "PlayerLogSupport.h"
#include "QorvPlayer.h"
#include "QorvPlayerTestAccess.h"
#include "character/Character.h"
#include "scene/Camera.h"
#include "scene/Drawing.h"
#include "scene/Prop.h"

namespace {

using qorv::QorvPlayer;

class ActionCut : public ::testing::Test {
protected:
    void SetUp() override {
        const char *display = std::getenv("DISPLAY");
        if (display != nullptr) {
            savedDisplay_ = display;
            hadDisplay_ = true;
        }
        unsetenv("DISPLAY");
        ASSERT_TRUE(folder_.Enter("english"));
    }
    void TearDown() override {
        player_.reset();
        if (hadDisplay_)
            setenv("DISPLAY", savedDisplay_.c_str(), 1);
    }
    bool Play(const std::string &body) {
        // One player a process: the last case's goes first.
        player_.reset();
        player_.reset(qorv::createQorvplayer(320, 240, false));
        if (player_ == nullptr)
            return false;
        std::wstring text = L"//! QORV Version 3.0\n" + std::wstring(body.begin(), body.end());
        return player_->playScript(&text[0], nullptr, false);
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            qorvtest::FakeClock::Advance(16);
            player_->Draw();
        }
    }
    //! Frames until the line counter passes `line` (at most `limit`); -1 when it does not.
    int FramesPast(int line, int limit) {
        for (int frame = 1; frame <= limit; ++frame) {
            Frames(1);
            if (player_->getLinenumber() > line)
                return frame;
        }
        return -1;
    }
    //! Where the named object is: a character's root and heading, a drawing's place and size.
    std::string Place(const std::string &kind) {
        char text[160] = "gone";
        if (kind == "character") {
            qorv::Character *a = player_->getCharacterByname("A");
            if (a == nullptr)
                return text;
            float x, y, z, rx, ry, rz, scale;
            a->getPosition(x, y, z, rx, ry, rz, scale);
            std::snprintf(text, sizeof text, "%.4f %.4f %.4f %.3f", x, y, z, ry);
        } else if (kind == "camera") {
            qorv::Camera *camera = player_->getCameraByname("c1");
            if (camera == nullptr)
                return text;
            float x, y, z;
            camera->getPosition(x, y, z);
            std::snprintf(text, sizeof text, "%.4f %.4f %.4f", x, y, z);
        } else if (kind == "prop") {
            qorv::Prop *p = player_->getPropByname("p");
            if (p == nullptr)
                return text;
            float x, y, z;
            p->getPosition(x, y, z);
            std::snprintf(text, sizeof text, "%.4f %.4f %.4f", x, y, z);
        } else {
            qorv::Drawing *d = player_->getDrawingByname("board");
            if (d == nullptr)
                return text;
            std::snprintf(text, sizeof text, "%.2f %.2f %.2f %.2f", d->GetX().value,
                          d->GetY().value, d->GetWidth().value, d->GetHeight().value);
        }
        return text;
    }

    qorvtest::FakeClock clock_{1000};
    playertest::FixtureFolder folder_;
    std::unique_ptr<QorvPlayer> player_;
    std::string savedDisplay_;
    bool hadDisplay_ = false;
};

const char *const kBoard = "drawing:openbase(name=board, x=10, y=10, width=100, height=50)\n"
                           "captionout()\n";

TEST_F(ActionCut, ALaterLineThatCutsAnActionOffEndsItsWait) {
    // Each script has two lines of setup, the action (line 3, not waited for), the lines that
    // cut it off (from line 4) and the wait after them. `most` frames the wait may hold: 1 when
    // it ends at once, more when the cutting line's own action (a second walk) runs first.
    const struct {
        const char *kind, *action, *cut, *wait;
        int most;
    } cases[] = {
        // The cuts this file is about.
        {"character", "character:walk(name=A, x=-1.0, z=1.0, wait=no)",
         "character:position(name=A, x=0.8, ry=-60.0)\ncaptionout()", "character:wait_walk(name=A)",
         1},
        {"character", "character:walk(name=A, x=-1.0, z=1.0, wait=no)",
         "character:turn(name=A, d=90, wait=no)\ncaptionout()", "character:wait_walk(name=A)", 1},
        {"character", "character:walk(name=A, steps=40, wait=no)",
         "character:turn(name=A, d=90, wait=no)\ncaptionout()", "character:wait_walk(name=A)", 1},
        {"character", "character:sit(name=A, wait=no)",
         "character:position(name=A, x=0.8, ry=-60.0)\ncaptionout()", "character:wait_sit(name=A)",
         1},
        {"character", "character:turn(name=A, d=170, speed=0.05, wait=no)",
         "character:position(name=A, x=0.8, ry=-60.0)\ncaptionout()", "character:wait_turn(name=A)",
         1},
        {"character", "character:step(name=A, x=0.3, z=0.3, speed=0.05, wait=no)",
         "character:position(name=A, x=0.8, ry=-60.0)\ncaptionout()", "character:wait_step(name=A)",
         1},
        {"drawing", "drawing:move(name=board, x=200, y=10, speed=5, wait=no)",
         "drawing:openbase(name=board, x=20, y=30, width=100, height=50)\ncaptionout()",
         "drawing:wait_move(name=board)", 1},
        {"drawing", "drawing:move(name=board, x=200, y=10, speed=5, wait=no)",
         "skipscript(switch=on)\ndrawing:openbase(name=board, x=20, y=30, width=100, height=50)\n"
         "skipscript(switch=off)",
         "drawing:wait_move(name=board)", 1},
        {"drawing", "drawing:move(name=board, x=200, y=10, speed=5, wait=no)",
         "drawing:position(name=board, y=40)\ncaptionout()", "drawing:wait_move(name=board)", 1},
        {"drawing", "drawing:move(name=board, x=200, y=10, speed=5, wait=no)",
         "drawing:settext(name=board, text=hello, y=40)\ncaptionout()",
         "drawing:wait_move(name=board)", 1},
        {"prop", "prop:move(name=p, x=2, tspeed=20, wait=no)",
         "prop:position(name=p, x=0.5, y=1, z=-5)\ncaptionout()", "prop:wait_move(name=p)", 1},
        {"prop", "prop:throw(name=p, vy=1, v0=2, gravity=0.0001, wait=no)",
         "prop:position(name=p, x=0, y=1, z=-5)\ncaptionout()", "prop:wait_throw(name=p)", 1},
        // Cuts that held before: a stop, a second walk, a second move, a camera placed.
        {"camera", "camera:move(name=c1, x=2, speed=20s, type=uniform, wait=no)",
         "camera:position(name=c1, x=0, y=1, z=-5)\ncaptionout()", "camera:wait_move(name=c1)", 1},
        {"character", "character:walk(name=A, x=-1.0, z=1.0, wait=no)",
         "character:stop(name=A, wait=no)\ncaptionout()", "character:wait_walk(name=A)", 1},
        {"character", "character:walk(name=A, x=-3.0, z=3.0, wait=no)",
         "character:walk(name=A, steps=1, wait=no)\ncaptionout()", "character:wait_walk(name=A)",
         600},
        {"drawing", "drawing:move(name=board, x=200, y=10, speed=5, wait=no)",
         "drawing:move(name=board, x=20, speed=0)\ncaptionout()", "drawing:wait_move(name=board)",
         1},
    };
    const std::string model = qorvtest::BinDir() + "/Datafiles/samples/characters/sep30/char.bm";
    const std::string crate = qorvtest::BinDir() + "/Datafiles/samples/props/crate.obj";
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.action) + " / " + c.cut);
        const std::string kind = c.kind;
        const std::string setup =
            kind == "character" ? "character:openmodel(model=m, filename=" + model +
                                      ")\ncharacter:casting(name=A, model=m)\n"
            : kind == "prop"   ? "prop:openmodel(name=p, filename=" + crate + ")\ncaptionout()\n"
            : kind == "camera" ? std::string("camera:position(name=c1, x=0, y=1, z=-3)\n"
                                             "captionout()\n")
                               : std::string(kBoard);
        ASSERT_TRUE(Play(setup + c.action + "\n" + c.cut + "\n" + c.wait +
                         "\ncaptionout()\ncaptionout()\ncaptionout()\n"));
        const int waitLine =
            4 + static_cast<int>(std::count(c.cut, c.cut + std::strlen(c.cut), '\n')) + 1;
        ASSERT_GT(FramesPast(waitLine - 1, 200), 0);
        const int held = FramesPast(waitLine, 700);
        EXPECT_GT(held, 0) << "the wait held on";
        if (held < 0)
            continue;
        EXPECT_LE(held, c.most);
        // Nothing goes on moving once its closing step (if any) is done.
        Frames(120);
        const std::string settled = Place(c.kind);
        Frames(120);
        EXPECT_EQ(Place(c.kind), settled);
    }
}

} // namespace
