#pragma once
// The curtain: "default.jpg" of the execution folder drawn over the whole frame while no script
// plays, from start-up until a play begins and again after every stop. It can fade in or out by
// a step a drawn frame, and a host can switch it off.
#include <atomic>
#include <cstdint>

#include "foundation/QorvTypes.h"
#include "scene/Draw2D.h"

namespace qorv {

class CoverScreenTestAccess; // tests only

//! Where the curtain is going.
enum E_FADE_DIRECTION : std::int32_t {
    E_FADE_DIRECTION_UNCOVER = -1, //!< alpha falls to 0, then off
    E_FADE_DIRECTION_OFF = 0,      //!< not drawn
    E_FADE_DIRECTION_COVER = 1,    //!< alpha rises to 255, then covered
    E_FADE_DIRECTION_COVERED = 2,  //!< drawn at the current alpha
};

class CoverScreen {
public:
    //! Covered at full opacity; loads "default.jpg" from the execution folder when it can be
    //! read (without it the curtain draws nothing, and says nothing).
    CoverScreen();
    virtual ~CoverScreen();
    CoverScreen(const CoverScreen &) = delete;
    CoverScreen &operator=(const CoverScreen &) = delete;

    //! The host's switch: false hides the curtain without changing its state. Any thread.
    void SetValid(bool valid);
    bool GetValid() const;

    //! Sets the state and starts a fade of `speed` alpha a drawn frame (0 counts as 4):
    //! uncover and cover start from 255 and 0, off and covered are at once. Any other flag
    //! changes only the state.
    void FadeTrigger(E_FADE_DIRECTION flag, uINT32 speed);
    //! Draws the curtain over the frame and advances a fade by one step. True.
    bool Draw();

private:
    friend class CoverScreenTestAccess;

    Draw2D m_picture;
    std::atomic<bool> m_used{true};
    // State, step and alpha change under the engine mutex only (stop and the frame hold it).
    std::int32_t m_state = E_FADE_DIRECTION_COVERED;
    uINT32 m_step = 4;
    std::int32_t m_alpha = 255;
};

} // namespace qorv
