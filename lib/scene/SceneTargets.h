#pragma once
// What the scene's objects ask of the objects above them (characters, voices) without knowing
// those kinds: a camera frames a FramingTarget, a prop hangs from an AttachTarget, and a caption
// stays up while its CaptionVoice speaks.
#include "foundation/QorvTypes.h"
#include "scene/CameraFraming.h"

namespace irr {
namespace scene {
class ISceneNode;
}
} // namespace irr

namespace qorv {

//! Something a camera's closeup, twoshot and catch can frame.
class FramingTarget {
public:
    //! The six reference points and the heading, in script coordinates, as they stand now.
    virtual void GetFramingPoints(FramingPoints &points) const = 0;
    //! The box (script coordinates) that the body it shows fills now, which a framing's line of
    //! sight must not cross; false when it shows no body that stands in the way.
    virtual bool GetFramingBody(irr::core::aabbox3df &box) const = 0;

protected:
    ~FramingTarget() = default;
};

//! Something a prop can hang from.
class AttachTarget {
public:
    //! The node a prop attached at the script's joint word hangs under; null for a word the
    //! target does not know.
    virtual irr::scene::ISceneNode *GetAttachNode(const CHAR8 *joint) const = 0;

protected:
    ~AttachTarget() = default;
};

//! The voice a caption waits for before its display time starts to run out.
class CaptionVoice {
public:
    //! True while the voice is still speaking or playing.
    virtual bool GetStatus() = 0;
    //! True while the speech is still being made: nothing of it is heard yet, so its caption
    //! waits (a capture then shows the caption with the first sound, not a synthesis early).
    virtual bool IsPreparing() = 0;

protected:
    ~CaptionVoice() = default;
};

} // namespace qorv
