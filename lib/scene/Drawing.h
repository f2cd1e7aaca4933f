#pragma once
// TEMPORARY: the drawing kind with only what the object registry and the frame loop call (layer,
// the caption drawing's set-up and clearing, the 2-D pass); the drawing object replaces this
// file.
#include "scene/QorvObject.h"

namespace irr {
namespace video {
class ITexture;
}
} // namespace irr

namespace qorv {

//! A drawing measure: pixels, or a percentage of a reference size.
struct ValueWithUnit {
    FLOAT32 value = 0.0f;
    std::int32_t unit = 1; //!< 0 pixels, 1 percent
};

class Drawing : public QorvObject {
public:
    //! A drawing of class 4 on layer 0.
    explicit Drawing(const QorvObjectArgument &argument);
    ~Drawing() override;

    std::int32_t GetLayer() const { return m_layer; }
    void SetLayer(std::int32_t layer) { m_layer = layer; }
    //! Makes this the system caption drawing (author system, layer 200000).
    void InitSuperCaption();
    //! Clears the caption at once; state only, no drawing.
    void CaptionOut() { ++m_captionOuts; }
    //! How often CaptionOut ran.
    std::int32_t GetCaptionOutCount() const { return m_captionOuts; }
    //! Sets up the caption (switch, display time, colour, font, measures, border); there is
    //! no caption to show yet, so nothing is kept.
    void SetCaption(bool, FLOAT32, std::int32_t, const CHAR8 *, ValueWithUnit, ValueWithUnit,
                    ValueWithUnit, ValueWithUnit, ValueWithUnit, bool, std::int32_t, std::int32_t,
                    bool) {}
    //! The 2-D pass of the frame; nothing to draw yet.
    void Draw() {}

    // TEMPORARY (drawing plates, until the drawing object lands): the texture a plate shows.
    irr::video::ITexture *GetTexture() const { return m_plateTexture; }
    //! Stand-in only: what GetTexture gives, for the plates' tests.
    void SetPlateTexture(irr::video::ITexture *texture) { m_plateTexture = texture; }

private:
    irr::video::ITexture *m_plateTexture = nullptr;
    std::int32_t m_layer = 0;
    std::int32_t m_captionOuts = 0;
};

} // namespace qorv
