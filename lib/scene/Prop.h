#pragma once
// qorv::Prop: a script object that shows one mesh in the 3-D scene, loaded from a mesh file or a
// content archive, or a flat textured plate. Scripts place it, show or hide it, move, turn and
// scale it over time, throw it, and attach it to a character joint or another prop. Positions
// are in script space (x mirrored against the engine's); everything runs on the drawing thread.
#include <cstdint>
#include <memory>

#include "scene/IrrlichtHeaders.h"

#include "scene/Move.h"
#include "scene/PictureTiles.h"
#include "foundation/QorvTypes.h"
#include "scene/QorvObject.h"
#include "scene/SceneTargets.h"

namespace qorv {

class SceneArchiveMount;

//! How an image plate meets its picture's proportions.
enum E_PROP_IMAGE_ASPECT : std::int32_t {
    E_PROP_IMAGE_ASPECT_FREE = 0, //!< stretched over the plate
    E_PROP_IMAGE_ASPECT_FIT = 1,  //!< the plate shrinks to the picture's proportions
    E_PROP_IMAGE_ASPECT_TRIM = 2, //!< the picture is cropped, centred, to the plate's
};

class Prop : public QorvObject, public FramingTarget, public AttachTarget {
public:
    //! A prop of class 5 with its own empty root node under the scene root.
    explicit Prop(const QorvObjectArgument &argument);
    //! Removes both nodes (props attached to this one detach first) and the plate mesh.
    ~Prop() override;

    //! Runs the position move, rotation move, scale change and throw, in that order.
    void Animation() override;
    //! Hands scale, position and rotation to the node (relative to its parent).
    void Setgraphics() override;
    //! Puts the node back under the prop's own root node.
    virtual void SetRoot();
    //! Lets every prop whose node hangs below `node` go first, keeping its place in the world:
    //! for an owner that is about to remove `node` with its children.
    static void DetachAllUnder(const irr::scene::ISceneNode *node, const Prop *except = nullptr);
    //! Loads a mesh file or an archive's model member (the name is already resolved by the
    //! data-file search); 0 done, -1 failed (logged). A prop with a node refuses a second mesh.
    virtual std::int32_t openObj(const CHAR8 *fileName);

    //! Image, movie and drawing plates; 0 done, -1 failed (logged). A failure leaves an older
    //! node in place.
    std::int32_t openimageplate(const CHAR8 *fileName, FLOAT32 hsize, FLOAT32 vsize,
                                E_PROP_IMAGE_ASPECT aspect);
    std::int32_t openmovieplate(const CHAR8 *movieName, FLOAT32 hsize, FLOAT32 vsize);
    std::int32_t opendrawingplate(const CHAR8 *drawingName, FLOAT32 hsize, FLOAT32 vsize);

    //! 1 shows the node, 0 hides it, any other value does nothing. Returns 0.
    std::int32_t Visible(std::int32_t on);
    //! Ends the throw under way and each move that drives a value it changes, detaches, then
    //! stores the pose (the node takes it at the next Setgraphics). Returns 0.
    std::int32_t Position(FLOAT32 x, FLOAT32 y, FLOAT32 z, FLOAT32 rx, FLOAT32 ry, FLOAT32 rz,
                          FLOAT32 scale);
    //! Timed moves to a target in `duration` seconds; axes whose state is 2 (template default)
    //! are kept. With skip the target is reached at once. Return 0.
    std::int32_t Movepos(FLOAT32 x, FLOAT32 y, FLOAT32 z, std::int32_t stateX, std::int32_t stateY,
                         std::int32_t stateZ, FLOAT32 duration, bool skip);
    std::int32_t Moverot(FLOAT32 rx, FLOAT32 ry, FLOAT32 rz, std::int32_t stateX,
                         std::int32_t stateY, std::int32_t stateZ, FLOAT32 duration, bool skip);
    std::int32_t Movescale(FLOAT32 scale, std::int32_t state, FLOAT32 duration, bool skip);
    //! A throw from the current position along (vx, vy, vz) at v0, bouncing on y = ylevel.
    std::int32_t Throw(FLOAT32 vx, FLOAT32 vy, FLOAT32 vz, FLOAT32 v0, FLOAT32 ylevel,
                       FLOAT32 bounce, FLOAT32 gravity);
    //! Hangs the node under a character joint or another prop's node (switch on) or puts it back
    //! under the root keeping its world pose (switch off). 0 done, -1 failed.
    std::int32_t Attach(const CHAR8 *target, const CHAR8 *joint, bool switchOn, FLOAT32 x,
                        FLOAT32 y, FLOAT32 z, FLOAT32 rx, FLOAT32 ry, FLOAT32 rz, FLOAT32 scale);

    //! 1 while that motion runs.
    std::int32_t GetStatusMovepos() const { return m_movepos.running; }
    std::int32_t GetStatusMoverot() const { return m_moverot.running; }
    std::int32_t GetStatusMovescale() const { return m_movescale.running; }
    std::int32_t GetStatusThrow() const { return m_throw.running; }
    //! The wait handshakes: the script holds while a set one's motion runs.
    void setMoveposAsync(std::int32_t wait) { m_movepos.wait = wait; }
    void setMoverotAsync(std::int32_t wait) { m_moverot.wait = wait; }
    void setMovescaleAsync(std::int32_t wait) { m_movescale.wait = wait; }
    void setThrowAsync(std::int32_t wait) { m_throw.wait = wait; }
    std::int32_t getMoveposAsync() const { return m_movepos.wait; }
    std::int32_t getMoverotAsync() const { return m_moverot.wait; }
    std::int32_t getMovescaleAsync() const { return m_movescale.wait; }
    std::int32_t getThrowAsync() const { return m_throw.wait; }

    //! The node's world position in script space (the stored one without a node).
    void getPosition(FLOAT32 &x, FLOAT32 &y, FLOAT32 &z);
    //! The stored position, rotation and scale.
    void getPosition(FLOAT32 &x, FLOAT32 &y, FLOAT32 &z, FLOAT32 &rx, FLOAT32 &ry, FLOAT32 &rz,
                     FLOAT32 &scale) const;
    //! The node's world box as (-min.x, min.y, min.z, -max.x, max.y, max.z) and the stored y
    //! rotation; all 0 without a node.
    void getAlignment(FLOAT32 &x1, FLOAT32 &y1, FLOAT32 &z1, FLOAT32 &x2, FLOAT32 &y2, FLOAT32 &z2,
                      FLOAT32 &ry) const;
    //! The corners of that box as a camera frames them.
    void GetFramingPoints(FramingPoints &points) const override;
    //! False: the framings look past characters only, and a set or plate is a prop too.
    bool GetFramingBody(irr::core::aabbox3df &box) const override;
    //! The mesh or plate node, whatever the joint word.
    irr::scene::ISceneNode *GetAttachNode(const CHAR8 *joint) const override;

    //! The mesh or plate node (null before one is opened) and the root node.
    irr::scene::ISceneNode *GetNode() const { return m_node; }
    irr::scene::ISceneNode *GetRootNode() const { return m_root; }
    //! The plate's texture (null for a mesh prop, and for a picture shown in tiles).
    irr::video::ITexture *GetTexture() const { return m_picture.texture; }
    //! The plate's picture: one texture or tiles (empty for a mesh prop).
    const ShownPicture &GetPicture() const { return m_picture; }

protected:
    //! Loads a mesh as openObj does, with the messages of `logClass` and the given lighting.
    //! `firstMessage` is the index of the class's "file name is NULL" message; "no such file"
    //! and "failed to retrieve data" follow it.
    std::int32_t OpenMesh(const CHAR8 *fileName, int logClass, unsigned firstMessage,
                          const CHAR8 *secondOpenFormat, bool lighting);
    irr::scene::ISceneManager *SceneManager() const { return m_sceneManager; }
    irr::video::IVideoDriver *VideoDriver() const { return m_videoDriver; }

private:
    struct MoveRequest {
        std::int32_t request = 0;
        std::int32_t running = 0;
        FLOAT32 target[3] = {0.0f, 0.0f, 0.0f};
        FLOAT32 duration = 0.0f;
        std::int32_t state[3] = {0, 0, 0};
        std::int32_t wait = 0;
    };
    struct ThrowRequest {
        std::int32_t request = 0;
        std::int32_t running = 0;
        FLOAT32 direction[3] = {0.0f, 0.0f, 0.0f};
        FLOAT32 v0 = 0.0f;
        FLOAT32 ylevel = 0.0f;
        FLOAT32 bounce = 0.0f;
        FLOAT32 gravity = 0.0f;
        std::int32_t wait = 0;
    };

    //! Ends the throw, and each move that drives a value the placing line changes to `place`,
    //! `turn` or `size` (their waits end with them).
    void CutOffMotions(const FLOAT32 place[3], const FLOAT32 turn[3], const FLOAT32 size[3]);
    //! Removes both nodes and deletes the plate mesh.
    void Remove();
    //! Removes the mesh or plate node; props hanging under it detach first.
    void RemoveNode();
    //! Puts the node under the root keeping its world pose (as Attach with switch off).
    void Detach();
    //! One timed move of three values in `value`.
    void Advance(MoveRequest &record, Move &driver, FLOAT32 value[3], bool oneState);
    //! The parent node Attach hangs under; null when the target or joint does not resolve.
    irr::scene::ISceneNode *ResolveAttachTarget(const CHAR8 *target, const CHAR8 *joint) const;
    //! Plate building shared by the three plate kinds (under the engine mutex): the part
    //! [uMin, uMax] x [vMin, vMax] of the plate's picture, one rectangle for each of its pieces.
    void BuildPlate(FLOAT32 hsize, FLOAT32 vsize, FLOAT32 uMin, FLOAT32 vMin, FLOAT32 uMax,
                    FLOAT32 vMax);
    //! The aspect rule of image plates.
    static void GetValueAspect(E_PROP_IMAGE_ASPECT aspect, FLOAT32 width, FLOAT32 height,
                               FLOAT32 &hsize, FLOAT32 &vsize, FLOAT32 &uMin, FLOAT32 &vMin,
                               FLOAT32 &uMax, FLOAT32 &vMax);
    friend class PropTestAccess; // tests only

    irr::scene::ISceneManager *m_sceneManager = nullptr;
    irr::video::IVideoDriver *m_videoDriver = nullptr;
    irr::scene::ISceneNode *m_root = nullptr; //!< grabbed
    irr::scene::ISceneNode *m_node = nullptr; //!< grabbed
    irr::scene::SMesh *m_plateMesh = nullptr;
    ShownPicture m_picture;
    //! The archive the mesh came from, mounted while this prop lives.
    std::shared_ptr<SceneArchiveMount> m_archive;
    Move m_moveposDriver;
    Move m_moverotDriver;
    Move m_movescaleDriver;
    Move m_throwDriver;
    FLOAT32 m_rotation[3] = {0.0f, 0.0f, 0.0f};
    FLOAT32 m_position[3] = {0.0f, 0.0f, 0.0f};
    FLOAT32 m_scale[3] = {1.0f, 1.0f, 1.0f};
    MoveRequest m_movepos;
    MoveRequest m_moverot;
    MoveRequest m_movescale;
    ThrowRequest m_throw;
};

} // namespace qorv
