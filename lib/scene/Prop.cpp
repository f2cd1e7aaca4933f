/*
 * Shows a mesh as a scene node under a root node of the object's own, and moves, throws, attaches
 * and measures it on command. The commands mostly write stored position, rotation and scale, or
 * leave a request. Animation turns requests into new stored values each frame, and Setgraphics
 * then copies those values to the node, so it has to come after Animation for a frame's motion to
 * show. Stored values are mirrored against the engine's: x and the y and z rotations change sign
 * on the way to the node and back. While the prop hangs on another object, the stored values are
 * relative to that parent.
 */
#include "scene/Prop.h"

#include "UnZip.h"
#include "foundation/DataFileOpen.h"
#include "foundation/ConfigData.h"
#include "foundation/FileHelpers.h"
#include "foundation/Log.h"
#include "foundation/PathHelpers.h"
#include "foundation/QorvException.h"
#include "platform/PathLayer.h"
#include "scene/GuardedMeshLoad.h"
#include "scene/SceneArchive.h"
#include "scene/SceneArchiveMount.h"
#include "scene/TransformHelpers.h"

namespace qorv {

namespace {

// DetachAllUnder casts objects of these kinds to Prop with no further check, so a kind may be
// added here only if its objects derive from Prop.
bool IsPropKind(E_QORVOBJECT_CLASS kind) {
    return kind == E_QORVOBJECT_CLASS_PROP || kind == E_QORVOBJECT_CLASS_SET ||
           kind == E_QORVOBJECT_CLASS_PARTS;
}

// Whether `node` is `ancestor` or hangs somewhere below it.
bool IsUnder(const irr::scene::ISceneNode *node, const irr::scene::ISceneNode *ancestor) {
    // Climbs parent by parent to the top of the scene. A node counts as being under itself, which
    // is how Attach also refuses a prop as its own parent; a null `node` gives false.
    for (; node != nullptr; node = node->getParent()) {
        if (node == ancestor) {
            return true;
        }
    }
    return false;
}

// Lets the archive a mesh loads from answer names given from its root, for the load's length.
class RootNamesScope {
public:
    // A null mount, as for a file on disk, makes the whole scope do nothing.
    explicit RootNamesScope(SceneArchiveMount *mount) : m_mount(mount) {
        if (m_mount != nullptr) {
            m_mount->Archive().SetRootNames(true);
        }
    }
    // Runs also when the load throws, so root names never stay on after it. It switches them off
    // rather than back to an earlier setting, so two scopes on one archive must not nest.
    ~RootNamesScope() {
        if (m_mount != nullptr) {
            m_mount->Archive().SetRootNames(false);
        }
    }
    RootNamesScope(const RootNamesScope &) = delete;
    RootNamesScope &operator=(const RootNamesScope &) = delete;

private:
    // Not owned: the caller's shared_ptr must outlive the scope, as it does in OpenMesh, where it
    // is declared outside the scope's block.
    SceneArchiveMount *m_mount;
};

} // namespace

// Without a device or scene manager no root is made; the object still exists and takes commands,
// but OpenMesh refuses to load.
Prop::Prop(const QorvObjectArgument &argument) : QorvObject(argument) {
    QORV_TRY
    SetQorvObjectClass(E_QORVOBJECT_CLASS_PROP);
    irr::IrrlichtDevice *device = GetDevice();
    if (device != nullptr) {
        m_sceneManager = device->getSceneManager();
        m_videoDriver = device->getVideoDriver();
    }
    if (m_sceneManager != nullptr) {
        m_root = m_sceneManager->addEmptySceneNode(nullptr, -1);
        if (m_root != nullptr) {
            // The object's own reference besides the scene's, given back by the drop in Remove.
            m_root->grab();
        }
    }
    QORV_CATCH("Prop::Prop(const QorvObjectArgument& argument)")
}

Prop::~Prop() {
    try {
        Remove();
    } catch (...) {
        // A destructor throws nothing; the nodes die with the scene manager.
    }
}

// Takes the mesh node away before the root it may hang from, so that props attached to it are
// moved to their own roots while the tree is still whole. Each pointer is nulled once released, so
// a second call finds nothing to do.
void Prop::Remove() {
    RemoveNode();
    if (m_root != nullptr) {
        m_root->remove();
        m_root->drop();
        m_root = nullptr;
    }
    if (m_plateMesh != nullptr) {
        m_plateMesh->drop();
        m_plateMesh = nullptr;
    }
}

void Prop::RemoveNode() {
    if (m_node == nullptr) {
        return;
    }
    // Removing a node frees its children: props hanging under it let go first and stay where
    // they are in the world.
    DetachAllUnder(m_node, this);
    // remove takes the node from whatever parent it has now, its own root or an attach target;
    // drop gives back the reference grabbed in OpenMesh. With m_node null again, OpenMesh accepts
    // another file.
    m_node->remove();
    m_node->drop();
    m_node = nullptr;
}

// Searches the list of all object instances, since a node does not tell which Prop it belongs to.
// Detach only moves nodes and leaves that list alone, so the walk can go on after it.
void Prop::DetachAllUnder(const irr::scene::ISceneNode *node, const Prop *except) {
    if (node == nullptr) {
        return;
    }
    for (QorvObject *object = GetInstanceHead(); object != nullptr;
         object = object->GetInstanceNext()) {
        if (object == except || !IsPropKind(object->GetQorvObjectClass())) {
            continue;
        }
        Prop *other = static_cast<Prop *>(object);
        // Props at their own root are passed over, as they hang on nobody. For a chain, the list's
        // order decides the outcome: if B hangs under `node` and A under B, meeting B first takes
        // both away together and A stays on B, while meeting A first detaches each of them.
        if (other->m_node != nullptr && other->m_node->getParent() != other->m_root &&
            IsUnder(other->m_node, node)) {
            other->Detach();
        }
    }
}

// ---- Loading ----

std::int32_t Prop::openObj(const CHAR8 *fileName) {
    QORV_TRY
    bool lighting = true;
    try {
        ConfigData *config = ConfigData::GetInstance();
        if (config != nullptr) {
            lighting = config->GetPropLighting();
        }
    } catch (const std::exception &) {
        // A configuration that cannot be read keeps the default.
    }
    return OpenMesh(fileName, E_VYN_CLASS_PROP, 1, "Prop: File '%s' cannot be opened by '%s'.",
                    lighting);
    QORV_CATCH("Prop::openObj(const char* fileName)")
}

// Returns 0 once a mesh is shown and -1 otherwise. m_node is set only after the last check, so a
// failed load leaves the prop as empty as before. `secondOpenFormat` must take two strings: the
// file name, then this object's name.
std::int32_t Prop::OpenMesh(const CHAR8 *fileName, int logClass, unsigned firstMessage,
                            const CHAR8 *secondOpenFormat, bool lighting) {
    const E_VYN_CLASS_ID id = static_cast<E_VYN_CLASS_ID>(logClass);
    // Three messages in a row from `firstMessage`: openObj passes 1, so 1 is a null name, 2 a
    // missing file and 3 a failed load.
    const unsigned noName = firstMessage, noFile = firstMessage + 1, failed = firstMessage + 2;
    if (fileName == nullptr) {
        Log(__FILE__, __LINE__)(Log::GetLevel(id, noName), "%s", Log::GetMessageString(id, noName));
        return -1;
    }
    if (const platform::ReadRefusal refusal = DataFileRefusal(fileName, "Prop");
        refusal != platform::ReadRefusal::None) {
        // Only a missing file is logged with the class's message here; any other refusal just
        // returns -1.
        if (refusal == platform::ReadRefusal::Missing)
            Log(__FILE__, __LINE__)(Log::GetLevel(id, noFile), Log::GetMessageString(id, noFile),
                                    fileName);
        return -1;
    }
    // One mesh at a time: a second file is refused, not swapped in, until RemoveNode has run.
    if (m_node != nullptr) {
        Log(__FILE__, __LINE__)(1, secondOpenFormat, fileName, GetNameC());
        return -1;
    }
    if (m_sceneManager == nullptr || m_root == nullptr) {
        Log(__FILE__, __LINE__)(Log::GetLevel(id, failed), Log::GetMessageString(id, failed),
                                fileName);
        return -1;
    }
    // A disk file goes to the engine by its spelling on disk; an archive's model member by the
    // name the archive's mount gives it.
    irr::io::path loadPath(platform::SystemPathNarrow(fileName).c_str());
    std::shared_ptr<SceneArchiveMount> mount;
    if (IsArchiveFileA(fileName)) {
        CSTRING member;
        mount = SceneArchiveMount::OpenModel(m_sceneManager->getFileSystem(), fileName, member);
        // Without a mount the path keeps its disk spelling and the load is still tried with that.
        if (mount != nullptr) {
            loadPath = mount->MemberPath(member.c_str());
        }
    }
    irr::scene::IAnimatedMesh *mesh = nullptr;
    {
        // The block ends the scope right after the load, before any later return, so root names
        // are answered for the mesh and what it pulls in and for nothing else.
        RootNamesScope rootNames(mount.get());
        mesh = LoadGuardedMesh(m_sceneManager, loadPath);
    }
    if (mesh == nullptr) {
        Log(__FILE__, __LINE__)(Log::GetLevel(id, failed), Log::GetMessageString(id, failed),
                                loadPath.c_str());
        return -1;
    }
    // Starts at the root's origin with scale 1; the stored place reaches the node at the next
    // Setgraphics.
    irr::scene::IAnimatedMeshSceneNode *node = m_sceneManager->addAnimatedMeshSceneNode(
        mesh, m_root, -1, irr::core::vector3df(0, 0, 0), irr::core::vector3df(0, 0, 0),
        irr::core::vector3df(1, 1, 1));
    if (node == nullptr) {
        Log(__FILE__, __LINE__)(Log::GetLevel(id, failed), Log::GetMessageString(id, failed),
                                loadPath.c_str());
        return -1;
    }
    // A reference besides the parent's keeps m_node valid while it changes parents or when a
    // parent lets go of it.
    node->grab();
    node->setMaterialFlag(irr::video::EMF_LIGHTING, lighting);
    m_node = node;
    // Sharing the mount keeps it alive after this call; for a disk file this is null.
    m_archive = mount;
    return 0;
}

// ---- Commands ----

std::int32_t Prop::Visible(std::int32_t on) {
    QORV_TRY
    if (m_node != nullptr && (on == 0 || on == 1)) {
        // Values other than 0 and 1 are ignored, still with a return of 0. Nothing is stored, so a
        // call before the mesh is loaded has no effect on it later.
        m_node->setVisible(on == 1);
    }
    return 0;
    QORV_CATCH("Prop::Visible(int on)")
}

// Places the prop in the world: it also ends an attachment, since the node goes back under its own
// root. The values are only stored here; the node takes them in Setgraphics.
std::int32_t Prop::Position(FLOAT32 x, FLOAT32 y, FLOAT32 z, FLOAT32 rx, FLOAT32 ry, FLOAT32 rz,
                            FLOAT32 scale) {
    QORV_TRY
    const FLOAT32 place[3] = {x, y, z};
    const FLOAT32 turn[3] = {rx, ry, rz};
    const FLOAT32 size[3] = {scale, scale, scale};
    // Must run before the values are stored, because it compares the new ones with those still
    // held to see which moves to stop.
    CutOffMotions(place, turn, size);
    if (m_node != nullptr && m_root != nullptr) {
        m_node->setParent(m_root);
    }
    m_position[0] = x;
    m_position[1] = y;
    m_position[2] = z;
    m_rotation[0] = rx;
    m_rotation[1] = ry;
    m_rotation[2] = rz;
    m_scale[0] = m_scale[1] = m_scale[2] = scale;
    return 0;
    QORV_CATCH("Prop::Position(float x, float y, float z, float rx, float ry, float rz, "
               "float scale)")
}

namespace {

// Stores a timed move's target, or with skip applies it at once to the axes not at state 2.
void RequestMove(FLOAT32 target0, FLOAT32 target1, FLOAT32 target2, std::int32_t state0,
                 std::int32_t state1, std::int32_t state2, FLOAT32 duration, bool skip,
                 std::int32_t &request, std::int32_t &running, FLOAT32 target[3],
                 std::int32_t state[3], FLOAT32 &storedDuration, FLOAT32 value[3]) {
    const FLOAT32 targets[3] = {target0, target1, target2};
    const std::int32_t states[3] = {state0, state1, state2};
    for (int i = 0; i < 3; ++i) {
        target[i] = targets[i];
        state[i] = states[i];
    }
    storedDuration = duration;
    if (!skip) {
        // `running` goes up together with `request`, so a reader sees the move as under way even
        // before the next Animation starts it.
        request = 1;
        running = 1;
        return;
    }
    // A skip also ends a timed move of the same kind already under way, on all its axes.
    request = 0;
    running = 0;
    // With values 1, 2, 3, targets 5, 6, 7 and states 0, 2, 0 the result is 5, 2, 7: the axis at
    // state 2 keeps its value.
    for (int i = 0; i < 3; ++i) {
        if (states[i] != 2) {
            value[i] = targets[i];
        }
    }
}

} // namespace

// Needs no mesh, as it works on stored values only. A new call replaces the target of a move under
// way, which then starts afresh from wherever the prop has got to.
std::int32_t Prop::Movepos(FLOAT32 x, FLOAT32 y, FLOAT32 z, std::int32_t stateX,
                           std::int32_t stateY, std::int32_t stateZ, FLOAT32 duration, bool skip) {
    QORV_TRY
    RequestMove(x, y, z, stateX, stateY, stateZ, duration, skip, m_movepos.request,
                m_movepos.running, m_movepos.target, m_movepos.state, m_movepos.duration,
                m_position);
    return 0;
    QORV_CATCH("Prop::Movepos(float x, float y, float z, int statex, int statey, int statez, "
               "float duration, bool skip)")
}

// Angles are in degrees, as Detach stores them, and are not brought into any range here.
std::int32_t Prop::Moverot(FLOAT32 rx, FLOAT32 ry, FLOAT32 rz, std::int32_t stateX,
                           std::int32_t stateY, std::int32_t stateZ, FLOAT32 duration, bool skip) {
    QORV_TRY
    RequestMove(rx, ry, rz, stateX, stateY, stateZ, duration, skip, m_moverot.request,
                m_moverot.running, m_moverot.target, m_moverot.state, m_moverot.duration,
                m_rotation);
    return 0;
    QORV_CATCH("Prop::Moverot(float rx, float ry, float rz, int statex, int statey, int statez, "
               "float duration, bool skip)")
}

// The one state is copied to all three axes, which is why Advance and CutOffMotions can read just
// the first.
std::int32_t Prop::Movescale(FLOAT32 scale, std::int32_t state, FLOAT32 duration, bool skip) {
    QORV_TRY
    RequestMove(scale, scale, scale, state, state, state, duration, skip, m_movescale.request,
                m_movescale.running, m_movescale.target, m_movescale.state, m_movescale.duration,
                m_scale);
    return 0;
    QORV_CATCH("Prop::Movescale(float scale, int state, float duration, bool skip)")
}

// Only notes the throw. Its starting point is the stored position at the next Animation; a
// Position call before that cancels it, as CutOffMotions clears both flags.
std::int32_t Prop::Throw(FLOAT32 vx, FLOAT32 vy, FLOAT32 vz, FLOAT32 v0, FLOAT32 ylevel,
                         FLOAT32 bounce, FLOAT32 gravity) {
    QORV_TRY
    m_throw.direction[0] = vx;
    m_throw.direction[1] = vy;
    m_throw.direction[2] = vz;
    m_throw.v0 = v0;
    m_throw.ylevel = ylevel;
    m_throw.bounce = bounce;
    m_throw.gravity = gravity;
    m_throw.request = 1;
    m_throw.running = 1;
    return 0;
    QORV_CATCH("Prop::Throw(float vx, float vy, float vz, float v0, float ylevel, float bounce, "
               "float gravity)")
}

// Characters are searched before props, so a character wins a name both use. An unknown name, or
// an object that is no AttachTarget, ends as null through the dynamic_cast.
irr::scene::ISceneNode *Prop::ResolveAttachTarget(const CHAR8 *target, const CHAR8 *joint) const {
    QorvObject *object =
        GetQorvObjectByName(target, E_QORVOBJECT_CLASS_CHARACTER, E_QORVOBJECT_AUTHOR_SCRIPT);
    if (object == nullptr) {
        object = GetQorvObjectByName(target, E_QORVOBJECT_CLASS_PROP, E_QORVOBJECT_AUTHOR_SCRIPT);
    }
    const auto *attach = dynamic_cast<const AttachTarget *>(object);
    return attach != nullptr ? attach->GetAttachNode(joint) : nullptr;
}

// Others hang on the mesh node, not the root, so they follow the prop's motion. The joint name is
// ignored, and until a mesh is loaded the result is null, which makes Attach return -1.
irr::scene::ISceneNode *Prop::GetAttachNode(const CHAR8 * /*joint*/) const {
    return m_node;
}

std::int32_t Prop::Attach(const CHAR8 *target, const CHAR8 *joint, bool switchOn, FLOAT32 x,
                          FLOAT32 y, FLOAT32 z, FLOAT32 rx, FLOAT32 ry, FLOAT32 rz, FLOAT32 scale) {
    QORV_TRY
    if (target == nullptr || joint == nullptr) {
        Log(__FILE__, __LINE__)(
            Log::GetLevel(E_VYN_CLASS_PROP, 0), Log::GetMessageString(E_VYN_CLASS_PROP, 0),
            target != nullptr ? target : "NULL", joint != nullptr ? joint : "NULL");
        return -1;
    }
    // Looked up for switching off too: a target that does not resolve returns -1 before Detach is
    // reached.
    irr::scene::ISceneNode *parent = ResolveAttachTarget(target, joint);
    if (parent == nullptr) {
        return -1;
    }
    if (m_node == nullptr) {
        return 0;
    }
    if (switchOn) {
        // A prop never hangs under itself or under a prop hanging from it: the engine would
        // walk that loop for ever.
        if (IsUnder(parent, m_node)) {
            return -1;
        }
        // addChild takes the node from its former parent first. From here the stored values count
        // from the new parent, not from the world.
        parent->addChild(m_node);
        m_position[0] = x;
        m_position[1] = y;
        m_position[2] = z;
        m_rotation[0] = rx;
        m_rotation[1] = ry;
        m_rotation[2] = rz;
        m_scale[0] = m_scale[1] = m_scale[2] = scale;
    } else {
        Detach();
    }
    return 0;
    QORV_CATCH("Prop::Attach(const char* target, const char* joint, bool switchOn, float x, "
               "float y, float z, float rx, float ry, float rz, float scale)")
}

// Moves the node back to its own root and rewrites the stored place and turn so that it stays put
// in the world. The scale is left as stored; a parent's scale is not carried over.
void Prop::Detach() {
    if (m_node == nullptr || m_root == nullptr) {
        return;
    }
    // Works out this node's matrix from its parent's as last computed; the parents themselves are
    // not brought up to date.
    m_node->updateAbsolutePosition();
    const irr::core::matrix4 &world = m_node->getAbsoluteTransformation();
    const irr::core::vector3df r = world.getRotationDegrees();
    const irr::core::vector3df t = world.getTranslation();
    m_node->setParent(m_root);
    // Undoes the mirroring of Setgraphics: a node at world x -4 is stored as 4, which Setgraphics
    // turns into -4 again. This relies on the root staying at the origin unturned.
    m_rotation[0] = r.X;
    m_rotation[1] = -r.Y;
    m_rotation[2] = -r.Z;
    m_position[0] = -t.X;
    m_position[1] = t.Y;
    m_position[2] = t.Z;
}

// Unlike Detach, keeps the stored values as they are: numbers that counted from a joint now count
// from the root, so an attached prop may jump.
void Prop::SetRoot() {
    QORV_TRY
    if (m_node != nullptr && m_root != nullptr) {
        m_node->setParent(m_root);
    }
    QORV_CATCH("Prop::SetRoot()")
}

// ---- Per frame ----

void Prop::CutOffMotions(const FLOAT32 place[3], const FLOAT32 turn[3], const FLOAT32 size[3]) {
    // A line that places the prop takes it from a move that drives a value it changes (the
    // move would go on from the new place toward a target set for the old one) and from its
    // throw; a wait for them ends here. A move of values the line leaves as they are goes on.
    const struct {
        MoveRequest &record;
        const FLOAT32 *now;
        const FLOAT32 *placed;
        bool oneState;
    } moves[] = {{m_movepos, m_position, place, false},
                 {m_moverot, m_rotation, turn, false},
                 {m_movescale, m_scale, size, true}};
    for (const auto &move : moves) {
        for (int i = 0; i < 3; ++i) {
            // Position 1, 2, 3 placed at 1, 5, 3 changes only y: a move with y at state 2 goes on,
            // one driving y stops on all axes. The comparison is exact, so the smallest difference
            // counts.
            if (move.record.state[move.oneState ? 0 : i] != 2 && move.placed[i] != move.now[i]) {
                move.record.request = 0;
                move.record.running = 0;
            }
        }
    }
    // The throw ends even when the line repeats the present place.
    m_throw.request = 0;
    m_throw.running = 0;
}

// Starts a requested move and takes its first step in the same call. The start is read here, not
// when the command was given, so changes made in between are its starting point.
void Prop::Advance(MoveRequest &record, Move &driver, FLOAT32 value[3], bool oneState) {
    if (record.request == 1) {
        record.request = 0;
        record.running = 1;
        driver.InitUniform(value[0], value[1], value[2], record.target[0], record.target[1],
                           record.target[2], record.duration);
    }
    if (record.running == 1) {
        // The driver works on a copy, because it handles three axes at once and those at state 2
        // must not take its results.
        FLOAT32 now[3] = {value[0], value[1], value[2]};
        driver.CalcUniform(&now[0], &now[1], &now[2]);
        for (int i = 0; i < 3; ++i) {
            if (record.state[oneState ? 0 : i] != 2) {
                value[i] = now[i];
            }
        }
        // Checked after the values are stored, so the last step lands before the move counts as
        // over.
        if (driver.IsMoving() == 0) {
            record.running = 0;
        }
    }
}

void Prop::Animation() {
    QORV_TRY
    Advance(m_movepos, m_moveposDriver, m_position, false);
    Advance(m_moverot, m_moverotDriver, m_rotation, false);
    Advance(m_movescale, m_movescaleDriver, m_scale, true);
    // The throw comes last, so it decides the position over a move running with it.
    if (m_throw.request == 1) {
        m_throw.request = 0;
        m_throw.running = 1;
        // Starts from the position after this frame's Advance, so a position move's step is
        // already in it.
        m_throwDriver.InitThrow(m_position[0], m_position[1], m_position[2], m_throw.direction[0],
                                m_throw.direction[1], m_throw.direction[2], m_throw.v0,
                                m_throw.ylevel, m_throw.bounce, m_throw.gravity);
    }
    if (m_throw.running == 1) {
        m_throwDriver.CalcThrow(&m_position[0], &m_position[1], &m_position[2]);
        if (m_throwDriver.IsThrowing() == 0) {
            m_throw.running = 0;
        }
    }
    QORV_CATCH("Prop::Animation()")
}

void Prop::Setgraphics() {
    QORV_TRY
    if (m_node == nullptr) {
        return;
    }
    // Scale goes to the node by itself; the matrix below carries only place and turn.
    m_node->setScale(irr::core::vector3df(m_scale[0], m_scale[1], m_scale[2]));
    irr::core::matrix4 m;
    // A stored place 4, 1, 2 with turn 10, 20, 30 goes in as -4, 1, 2 and 10, -20, -30. Detach and
    // the queries flip the same signs back, so a change here must be made there too.
    MatrixTranslate(m, -m_position[0], m_position[1], m_position[2]);
    MatrixRotate(m, m_rotation[0], -m_rotation[1], -m_rotation[2]);
    SetNodeTransform(m, m_node);
    QORV_CATCH("Prop::Setgraphics()")
}

// ---- Queries ----

void Prop::getPosition(FLOAT32 &x, FLOAT32 &y, FLOAT32 &z) {
    QORV_TRY
    if (m_node == nullptr) {
        x = m_position[0];
        y = m_position[1];
        z = m_position[2];
        return;
    }
    // Gives the place in the world even while attached, but as the node stands: values stored
    // since the last Setgraphics do not show yet.
    m_node->updateAbsolutePosition();
    const irr::core::vector3df t = m_node->getAbsoluteTransformation().getTranslation();
    x = -t.X;
    y = t.Y;
    z = t.Z;
    QORV_CATCH("Prop::getPosition(float& x, float& y, float& z)")
}

// Gives the stored values at once, relative to the parent while attached. One scale stands for
// three, as Position, Attach and Movescale set them alike.
void Prop::getPosition(FLOAT32 &x, FLOAT32 &y, FLOAT32 &z, FLOAT32 &rx, FLOAT32 &ry, FLOAT32 &rz,
                       FLOAT32 &scale) const {
    x = m_position[0];
    y = m_position[1];
    z = m_position[2];
    rx = m_rotation[0];
    ry = m_rotation[1];
    rz = m_rotation[2];
    scale = m_scale[0];
}

void Prop::getAlignment(FLOAT32 &x1, FLOAT32 &y1, FLOAT32 &z1, FLOAT32 &x2, FLOAT32 &y2,
                        FLOAT32 &z2, FLOAT32 &ry) const {
    QORV_TRY
    ry = m_rotation[1];
    if (m_node == nullptr) {
        x1 = y1 = z1 = x2 = y2 = z2 = 0.0f;
        return;
    }
    const irr::core::aabbox3df box = m_node->getTransformedBoundingBox();
    // Negating x turns the order round: a box from -1 to 3 in the engine's x gives x1 = 1 and x2 =
    // -3, so x1 is the larger while y1 and z1 are the smaller.
    x1 = -box.MinEdge.X;
    y1 = box.MinEdge.Y;
    z1 = box.MinEdge.Z;
    x2 = -box.MaxEdge.X;
    y2 = box.MaxEdge.Y;
    z2 = box.MaxEdge.Z;
    QORV_CATCH("Prop::getAlignment(float& x1, float& y1, float& z1, float& x2, float& y2, "
               "float& z2, float& ry)")
}

void Prop::GetFramingPoints(FramingPoints &points) const {
    FLOAT32 x1 = 0, y1 = 0, z1 = 0, x2 = 0, y2 = 0, z2 = 0;
    getAlignment(x1, y1, z1, x2, y2, z2, points.yaw);
    // Six of the box's eight corners; (x1, y2, z1) and (x2, y1, z2) are left out. Without a mesh
    // all six are the origin, and only the yaw has meaning.
    points.p[0].set(x1, y1, z1);
    points.p[1].set(x1, y2, z2);
    points.p[2].set(x2, y1, z1);
    points.p[3].set(x1, y1, z2);
    points.p[4].set(x2, y2, z1);
    points.p[5].set(x2, y2, z2);
}

// Leaves `box` untouched, so a caller must not read it after false.
bool Prop::GetFramingBody(irr::core::aabbox3df & /*box*/) const {
    return false;
}

} // namespace qorv
