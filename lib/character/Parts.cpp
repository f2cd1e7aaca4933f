#include "character/Parts.h"

#include "UnZip.h"
#include "foundation/DataFileOpen.h"
#include "foundation/ConfigData.h"
#include "foundation/FileHelpers.h"
#include "foundation/Log.h"
#include "foundation/PathHelpers.h"
#include "platform/PathLayer.h"
#include "scene/GuardedMeshLoad.h"
#include "scene/SceneArchive.h"
#include "scene/SceneArchiveMount.h"

namespace qorv {

namespace {

void LogParts(int number, const CHAR8 *text) {
    Log(__FILE__, __LINE__)(Log::GetLevel(E_VYN_CLASS_PARTS, number),
                            Log::GetMessageString(E_VYN_CLASS_PARTS, number), text);
}

bool CharacterLighting() {
    try {
        if (ConfigData *config = ConfigData::GetInstance())
            return config->GetCharacterLighting();
    } catch (const std::exception &) {
        // A configuration that cannot be read keeps the default.
    }
    return true;
}

} // namespace

Parts::Parts(const QorvObjectArgument &argument) : Prop(argument) {
    SetQorvObjectClass(E_QORVOBJECT_CLASS_PARTS);
}

Parts::~Parts() {
    // Props attached below a copy let go before the root node takes the copies with it.
    DetachAllUnder(GetRootNode(), this);
    for (irr::scene::ISceneNode *copy : handedOutNodes)
        copy->drop();
    handedOutNodes.clear();
    if (meshNode != nullptr) {
        meshNode->drop();
        meshNode = nullptr;
    }
}

std::int32_t Parts::openObj(const CHAR8 *fileName) {
    if (fileName == nullptr) {
        Log(__FILE__, __LINE__)(Log::GetLevel(E_VYN_CLASS_PARTS, 0), "%s",
                                Log::GetMessageString(E_VYN_CLASS_PARTS, 0));
        return -1;
    }
    if (const platform::ReadRefusal refusal = DataFileRefusal(fileName, "Parts");
        refusal != platform::ReadRefusal::None) {
        if (refusal == platform::ReadRefusal::Missing)
            LogParts(1, fileName);
        return -1;
    }
    irr::scene::ISceneManager *sceneManager = SceneManager();
    if (sceneManager == nullptr || GetRootNode() == nullptr || meshNode != nullptr) {
        LogParts(2, fileName);
        return -1;
    }
    // A disk file goes to the engine by its spelling on disk; an archive's model member by the
    // name under this archive's own mount, so that another archive's member of the same name is
    // never taken for it.
    irr::io::path meshPath(platform::SystemPathNarrow(fileName).c_str());
    std::shared_ptr<SceneArchiveMount> mount;
    if (IsArchiveFileA(fileName)) {
        CSTRING member;
        mount = SceneArchiveMount::OpenModel(sceneManager->getFileSystem(), fileName, member);
        if (mount != nullptr)
            meshPath = mount->MemberPath(member.c_str());
    }
    irr::scene::IAnimatedMesh *mesh = nullptr;
    if (mount != nullptr)
        mount->Archive().SetRootNames(true);
    mesh = LoadGuardedMesh(sceneManager, meshPath);
    if (mount != nullptr)
        mount->Archive().SetRootNames(false);
    if (mesh == nullptr) {
        LogParts(2, meshPath.c_str());
        return -1;
    }
    meshNode = sceneManager->addAnimatedMeshSceneNode(
        mesh, GetRootNode(), -1, irr::core::vector3df(0, 0, 0), irr::core::vector3df(0, 0, 0),
        irr::core::vector3df(1, 1, 1));
    if (meshNode == nullptr) {
        LogParts(2, meshPath.c_str());
        return -1;
    }
    meshNode->grab();
    meshNode->setMaterialFlag(irr::video::EMF_LIGHTING, CharacterLighting());
    meshNode->setVisible(false);
    archive = mount;
    return 0;
}

irr::scene::ISceneNode *Parts::getNode() {
    if (meshNode == nullptr)
        return nullptr;
    // The copy takes the master's parent and its hidden state; its owner is the scene graph,
    // and this part holds it too (see the class comment).
    irr::scene::ISceneNode *copy = meshNode->clone(nullptr, nullptr);
    if (copy == nullptr)
        return nullptr;
    copy->grab();
    handedOutNodes.push_back(copy);
    return copy;
}

void Parts::SetRoot() {
    irr::scene::ISceneNode *root = GetRootNode();
    if (root == nullptr)
        return;
    if (meshNode != nullptr)
        meshNode->setParent(root);
    for (irr::scene::ISceneNode *copy : handedOutNodes) {
        if (copy != nullptr)
            copy->setParent(root);
    }
}

} // namespace qorv
