#pragma once
// The watermark: the engine library's own small picture, drawn half transparent in the top-right
// corner of every rendered frame, over the curtain too.
#include "foundation/QorvTypes.h"
#include "scene/Draw2D.h"

namespace qorv {

class WaterMarkTestAccess; // tests only

class WaterMark {
public:
    //! Loads the picture from the engine library's resources. Without it a message box says so,
    //! an error is logged, and the watermark draws nothing.
    WaterMark();
    virtual ~WaterMark();
    WaterMark(const WaterMark &) = delete;
    WaterMark &operator=(const WaterMark &) = delete;

    //! Draws the picture's top-left 85 x 45 scaled with the screen at half opacity; the draw
    //! helper's result.
    bool Draw();

    //! Where the picture lives: resource type and number in the engine library.
    static const CHAR8 *const kResourceType;
    static const uINT32 kResourceId = 135;

private:
    friend class WaterMarkTestAccess;

    Draw2D m_picture;
    //! The engine library's file name, which on the original platform named the module whose
    //! resources were searched; the lookup here does not need it.
    WSTRING m_moduleName;
};

} // namespace qorv
