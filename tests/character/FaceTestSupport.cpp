/*
 * Builds a character's head parts from small in-memory meshes and describes the scene nodes that
 * casting makes of them as text. A test fills the model through Mesh, Group or GroupFromObj, calls
 * the character's casting steps, then reads the outcome from Nodes, Fields and CopiesArePrivate.
 * The shared state is names_, which gives each model mesh a readable name: a mesh that a node
 * shows but names_ lacks counts as a copy. The cube meshes also take their x from the running
 * nextX_, so the first vertex tells which mesh a copy came from.
 */
#include "FaceTestSupport.h"

#include <CDynamicMeshBuffer.h>

#include <cstdio>
#include <set>

namespace qorvtest {

namespace {

// The eight corners and twelve triangles of a unit cube at (x, y, 0).
void AddCube(std::vector<irr::video::S3DVertex> &vertices, std::vector<irr::u32> &indices, float x,
             float y) {
    // Indices count from the cube's own first vertex, so a second cube in the same buffer starts
    // at 8.
    const irr::u32 base = static_cast<irr::u32>(vertices.size());
    for (int i = 0; i < 8; ++i) {
        // The bits of i choose the corner: bit 0 adds 1 to x, bit 1 to y, bit 2 to z. Corner 5 is
        // (x + 1, y, 1).
        vertices.emplace_back(x + (i & 1), y + ((i >> 1) & 1), static_cast<float>((i >> 2) & 1),
                              0.0f, 0.0f, 1.0f, irr::video::SColor(0xffffffff), 0.0f, 0.0f);
    }
    // Two triangles a side, in the order z = 0, z = 1, y = 0, y = 1, x = 0, x = 1.
    const irr::u32 faces[12][3] = {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6},
                                   {0, 1, 5}, {0, 5, 4}, {2, 6, 7}, {2, 7, 3},
                                   {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}};
    for (const auto &face : faces) {
        for (irr::u32 corner : face)
            indices.push_back(base + corner);
    }
}

// Returns a buffer with one reference, which the caller has to drop. Both branches hold the same
// geometry and differ in buffer class and index width.
irr::scene::IMeshBuffer *Buffer(const std::vector<irr::video::S3DVertex> &vertices,
                                const std::vector<irr::u32> &indices, bool index32) {
    if (index32) {
        auto *buffer =
            new irr::scene::CDynamicMeshBuffer(irr::video::EVT_STANDARD, irr::video::EIT_32BIT);
        for (const auto &v : vertices)
            buffer->getVertexBuffer().push_back(v);
        for (irr::u32 i : indices)
            buffer->getIndexBuffer().push_back(i);
        buffer->recalculateBoundingBox();
        return buffer;
    }
    auto *buffer = new irr::scene::SMeshBuffer;
    for (const auto &v : vertices)
        buffer->Vertices.push_back(v);
    // The narrowing holds while a buffer has at most 65536 vertices, which is 8192 cubes.
    for (irr::u32 i : indices)
        buffer->Indices.push_back(static_cast<irr::u16>(i));
    buffer->recalculateBoundingBox();
    return buffer;
}

// Turns "expression_happy" into "happy"; a name without the prefix stays whole.
std::string Short(const std::string &expression) {
    const std::string prefix = "expression_";
    return expression.compare(0, prefix.size(), prefix) == 0 ? expression.substr(prefix.size())
                                                             : expression;
}

} // namespace

// The caller gets the only reference to the returned mesh.
irr::scene::IAnimatedMesh *CubeMesh(const CubeShape &shape) {
    irr::scene::SMesh *mesh = new irr::scene::SMesh;
    for (int b = 0; b < shape.buffers; ++b) {
        std::vector<irr::video::S3DVertex> vertices;
        std::vector<irr::u32> indices;
        // Only the first buffer takes the shape's cube count; each further one holds a single
        // cube.
        const int cubes = b == 0 ? shape.cubes : 1;
        // Cubes are one unit wide but 2 apart in x, and buffers 3 apart in y, so none touch: with
        // y = 0, buffer 1 starts at y = 3.
        for (int c = 0; c < cubes; ++c)
            AddCube(vertices, indices, shape.x + 2.0f * c, shape.y + 3.0f * b);
        irr::scene::IMeshBuffer *buffer = Buffer(vertices, indices, shape.index32);
        mesh->addMeshBuffer(buffer);
        // The mesh took its own reference in addMeshBuffer, so this leaves it the sole owner.
        buffer->drop();
    }
    // Must come before the wrapping below, because SAnimatedMesh takes its box from the mesh when
    // it is built.
    mesh->recalculateBoundingBox();
    irr::scene::SAnimatedMesh *animated = new irr::scene::SAnimatedMesh(mesh, irr::scene::EAMT_OBJ);
    mesh->drop();
    return animated;
}

// The model is set directly instead of through casting(), so no head part exists until the test
// calls a casting step. Of the skeleton there are just two empty nodes, the head below the
// skullbase.
FaceFixture::FaceFixture() {
    model_ = device_.NewModel();
    qorv::QorvObjectArgument argument;
    argument.device = device_.get();
    character_.reset(new FaceCharacter(argument));
    character_->model = model_.get();
    irr::scene::ISceneNode *skullbase = scene()->addEmptySceneNode(nullptr, -1);
    character_->partsNodes["skullbase"] = skullbase;
    character_->partsNodes["head"] = scene()->addEmptySceneNode(skullbase, -1);
}

// The character is parted from the model and destroyed before it. The device is a member and so
// outlives both.
FaceFixture::~FaceFixture() {
    character_->model = nullptr;
    character_.reset();
    model_.reset();
}

// With loaded false the name is entered with a null mesh, which is not the same as a name the
// model lacks. A loaded mesh's one reference passes to the model.
void FaceFixture::Mesh(const std::string &name, bool loaded) {
    irr::scene::IAnimatedMesh *mesh = nullptr;
    if (loaded) {
        CubeShape shape;
        shape.x = nextX_ += 10.0f;
        mesh = CubeMesh(shape);
        names_[mesh] = name;
    }
    model_->meshes[name] = mesh;
}

// Absent indices get a null entry, so the others keep their place: count 4 with missing {1} gives
// mesh, null, mesh, mesh. Call it once for each group, since a second call appends meshes but
// names them from [0] again.
void FaceFixture::Group(const std::string &name, int count, const std::vector<int> &missing,
                        const std::map<int, CubeShape> &shapes) {
    std::vector<irr::scene::IAnimatedMesh *> &group = model_->meshGroups[name];
    for (int i = 0; i < count; ++i) {
        bool absent = false;
        for (int m : missing)
            absent = absent || m == i;
        if (absent) {
            group.push_back(nullptr);
            continue;
        }
        const auto found = shapes.find(i);
        CubeShape shape = found == shapes.end() ? CubeShape() : found->second;
        // Replaces the x of a shape passed in as well, to keep the first vertex of each mesh
        // unique.
        shape.x = nextX_ += 10.0f;
        irr::scene::IAnimatedMesh *mesh = CubeMesh(shape);
        names_[mesh] = name + "[" + std::to_string(i) + "]";
        group.push_back(mesh);
    }
}

// Goes through Irrlicht's OBJ loader, so these meshes keep the positions the loader gives them and
// take no x from nextX_. A file that does not load leaves a null entry.
void FaceFixture::GroupFromObj(const std::string &name, const std::vector<std::string> &objects) {
    std::vector<irr::scene::IAnimatedMesh *> &group = model_->meshGroups[name];
    for (std::size_t i = 0; i < objects.size(); ++i) {
        const std::string path = dir_.write(name + std::to_string(i) + ".obj", objects[i]);
        irr::scene::IAnimatedMesh *mesh = scene()->getMesh(path.c_str());
        if (mesh) {
            mesh->grab(); // the model's own reference
            names_[mesh] = name + "[" + std::to_string(i) + "]";
        }
        group.push_back(mesh);
    }
}

// Gives null for a name that was never entered.
irr::scene::IAnimatedMesh *FaceFixture::MeshNamed(const std::string &name) const {
    for (const auto &entry : names_) {
        if (entry.second == name)
            return static_cast<irr::scene::IAnimatedMesh *>(entry.first);
    }
    return nullptr;
}

// Gives "none" for null, the plain name for a model mesh such as "eye[1]", and "copy eye[1]" for a
// copy of it. Once a morph has moved a copy's first vertex away from every model mesh, it reads
// "copy ?".
std::string FaceFixture::MeshName(irr::scene::IAnimatedMesh *mesh) const {
    if (!mesh)
        return "none";
    const auto found = names_.find(mesh);
    if (found != names_.end())
        return found->second;
    // A copy: the model mesh with the same first position.
    const irr::core::vector3df first = mesh->getMeshBuffer(0)->getPosition(0);
    for (const auto &entry : names_) {
        if (entry.first->getMeshBuffer(0)->getPosition(0) == first)
            return "copy " + entry.second;
    }
    return "copy ?";
}

// Gives one line for each mesh node: its roles, parent, visibility, y rotation and mesh, as in
// "hp:eyebrow head v0 r0 copy eyebrow[0]".
std::vector<std::string> FaceFixture::Nodes() const {
    FaceCharacter &c = *character_;
    std::map<irr::scene::ISceneNode *, std::string> roles;
    const auto role = [&](irr::scene::ISceneNode *node, const std::string &name) {
        if (!node)
            return;
        std::string &text = roles[node];
        // A node held under several names gets them joined, as in "mouth=mouthClose", so sharing
        // shows in the text.
        text += (text.empty() ? "" : "=") + name;
    };
    for (const auto &entry : c.partsNodes)
        role(entry.second, entry.first);
    role(c.mouthCloseNode, "mouthClose");
    role(c.mouthOpenNode, "mouthOpen");
    for (int i = 0; i < 3; ++i) {
        role(c.eyeCloseNodes[i], "eyeClose" + std::to_string(i));
        role(c.eyeOpenNodes[i], "eyeOpen" + std::to_string(i));
    }
    for (const auto &entry : c.headPartNodes)
        role(entry.second, "hp:" + entry.first);
    for (const auto &expression : c.expressionPartNodes) {
        for (const auto &entry : expression.second)
            role(entry.second, "ex:" + Short(expression.first) + ":" + entry.first);
    }
    std::vector<std::string> lines;
    irr::scene::ISceneNode *skullbase = c.partsNodes.at("skullbase");
    irr::scene::ISceneNode *head = c.partsNodes.at("head");
    // Children of the skullbase come first, then their children; deeper nodes are not listed. The
    // head is among the children, but as an empty node it is passed over below.
    std::vector<irr::scene::ISceneNode *> order;
    for (irr::scene::ISceneNode *child : skullbase->getChildren())
        order.push_back(child);
    for (irr::scene::ISceneNode *child : skullbase->getChildren()) {
        for (irr::scene::ISceneNode *grandchild : child->getChildren())
            order.push_back(grandchild);
    }
    for (irr::scene::ISceneNode *node : order) {
        if (node->getType() != irr::scene::ESNT_ANIMATED_MESH)
            continue;
        const auto found = roles.find(node);
        const std::string parent = node->getParent() == skullbase ? "skullbase"
                                   : node->getParent() == head    ? "head"
                                                                  : "?";
        char rotation[32];
        std::snprintf(rotation, sizeof rotation, "%g", node->getRotation().Y);
        // A mesh node that no field of the character refers to still gets a line, with "?" as its
        // role.
        lines.push_back(
            (found == roles.end() ? std::string("?") : found->second) + " " + parent + " v" +
            (node->isVisible() ? "1" : "0") + " r" + rotation + " " +
            MeshName(static_cast<irr::scene::IAnimatedMeshSceneNode *>(node)->getMesh()));
    }
    return lines;
}

std::string FaceFixture::Fields() const {
    const FaceCharacter &c = *character_;
    return "mouth " + c.mouthPartName + "," + c.mouthCloseKey + "," + c.mouthOpenKey + " eye " +
           c.eyePartName + "," + c.eyeCloseKey + "," + c.eyeOpenKey + " paired " +
           (c.eyesPaired ? "1" : "0");
}

// Walks the whole tree below the skullbase, deeper than Nodes does. The result is also true when
// there is no copy at all.
bool FaceFixture::CopiesArePrivate() const {
    std::set<irr::scene::IAnimatedMesh *> seen;
    std::vector<irr::scene::ISceneNode *> stack{character_->partsNodes.at("skullbase")};
    while (!stack.empty()) {
        irr::scene::ISceneNode *node = stack.back();
        stack.pop_back();
        for (irr::scene::ISceneNode *child : node->getChildren())
            stack.push_back(child);
        if (node->getType() != irr::scene::ESNT_ANIMATED_MESH)
            continue;
        irr::scene::IAnimatedMesh *mesh =
            static_cast<irr::scene::IAnimatedMeshSceneNode *>(node)->getMesh();
        // Nodes may share the model's own meshes, so those are not checked.
        if (!mesh || names_.count(mesh))
            continue;
        // A copy: held by this node alone, its vertices its own.
        if (!seen.insert(mesh).second || mesh->getReferenceCount() != 1)
            return false;
        // Equal vertex addresses would mean that morphing the copy also changes the model's mesh.
        // Only the first buffer is compared.
        for (const auto &entry : names_) {
            if (entry.first->getMeshBuffer(0)->getVertices() ==
                mesh->getMeshBuffer(0)->getVertices())
                return false;
        }
    }
    return true;
}

} // namespace qorvtest
