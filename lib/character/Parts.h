#pragma once
// qorv::Parts: a body part, a loaded mesh that can stand in for one joint's mesh of any number of
// characters. It keeps one hidden master node under its own root and hands out a copy of it for
// each exchange. Each copy is held (grabbed) by the part while the part lives: a copy hanging on a
// character outlives a recast or removal of that character's body, so that SetRoot can always
// take it back under the part's root.
#include <cstdint>
#include <memory>
#include <vector>

#include "scene/Prop.h"

namespace qorv {

class SceneArchiveMount;

class Parts : public Prop {
public:
    //! An empty body part of class 10.
    explicit Parts(const QorvObjectArgument &argument);
    //! Lets go of every copy handed out, then removes the part's nodes as a prop does.
    ~Parts() override;

    //! Puts the master node and every copy handed out back under the part's root node.
    void SetRoot() override;
    //! Loads the mesh from a mesh file or an archive's model member (the name is already resolved
    //! by the data-file search) as the hidden master node; 0 done, -1 failed (logged).
    std::int32_t openObj(const CHAR8 *fileName) override;
    //! A new copy of the master node (hidden, under the master's parent), kept in the list of
    //! copies; null before a mesh is loaded.
    irr::scene::ISceneNode *getNode();

    //! The master node (null before a mesh is loaded).
    irr::scene::IAnimatedMeshSceneNode *GetMeshNode() const { return meshNode; }
    //! Every copy handed out, in order.
    const std::vector<irr::scene::ISceneNode *> &GetHandedOutNodes() const {
        return handedOutNodes;
    }

private:
    irr::scene::IAnimatedMeshSceneNode *meshNode = nullptr; //!< grabbed
    std::vector<irr::scene::ISceneNode *> handedOutNodes;   //!< each grabbed
    //! The archive the mesh came from, mounted while this part lives.
    std::shared_ptr<SceneArchiveMount> archive;
};

} // namespace qorv
