#pragma once
// TEMPORARY: the movie kind with only what the object registry and the frame loop call; the
// movie object replaces this file.
#include "scene/QorvObject.h"

namespace irr {
namespace video {
class ITexture;
}
} // namespace irr

namespace qorv {

class Movie : public QorvObject {
public:
    //! A movie of class 9; it plays nothing yet.
    explicit Movie(const QorvObjectArgument &argument);
    ~Movie() override;

    //! The 2-D pass of the frame; nothing to draw yet.
    void Draw() {}

    // TEMPORARY (movie plates, until the movie object lands): the texture a plate shows, the
    // used part of it, and the switch that stops the movie drawing over the whole screen.
    irr::video::ITexture *GetTexture() const { return m_plateTexture; }
    FLOAT32 GetU() const { return m_plateU; }
    FLOAT32 GetV() const { return m_plateV; }
    void RedirectOutput(std::int32_t on) { m_redirected = on; }
    std::int32_t GetRedirectOutput() const { return m_redirected; }
    //! Stand-in only: what GetTexture, GetU and GetV give, for the plates' tests.
    void SetPlateTexture(irr::video::ITexture *texture, FLOAT32 u, FLOAT32 v) {
        m_plateTexture = texture;
        m_plateU = u;
        m_plateV = v;
    }

private:
    irr::video::ITexture *m_plateTexture = nullptr;
    FLOAT32 m_plateU = 1.0f;
    FLOAT32 m_plateV = 1.0f;
    std::int32_t m_redirected = 0;
};

} // namespace qorv
