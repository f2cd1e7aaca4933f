#pragma once
// TEMPORARY: the prop kind with only what the object registry calls (a mesh load that fails,
// root and visibility); the prop object replaces this file.
#include "scene/QorvObject.h"

namespace qorv {

class Prop : public QorvObject {
public:
    //! A prop of class 5.
    explicit Prop(const QorvObjectArgument &argument);
    ~Prop() override;

    //! Loads the mesh; -1 on failure. No mesh loads yet, so every load fails (logged).
    virtual std::int32_t openObj(const CHAR8 *fileName);
    //! Puts the node back under the prop's own root; nothing without a node.
    virtual void SetRoot() {}
    //! Shows or hides the prop.
    void Visible(bool visible) { m_visible = visible; }
    bool IsVisible() const { return m_visible; }

    //! The world box's corners (script space: minimum then maximum with x negated) and the y
    //! rotation. Stand-in: what SetAlignment stored (all 0 until then).
    void getAlignment(float &x1, float &y1, float &z1, float &x2, float &y2, float &z2,
                      float &ry) const;
    //! Stand-in only: the values getAlignment reports, for the cameras' framing tests.
    void SetAlignment(float x1, float y1, float z1, float x2, float y2, float z2, float ry);

private:
    bool m_visible = true;
    float m_alignment[7] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
};

} // namespace qorv
