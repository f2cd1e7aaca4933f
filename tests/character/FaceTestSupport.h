#pragma once
// Shared pieces of the face tests: a character whose casts and face steps the tests call one
// by one, and small meshes of cubes built in memory.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <irrlicht.h>

#include "ModelTestSupport.h"
#include "TempDir.h"
#include "character/Model.h"
#include "qorv_castdump_format.h"

namespace qorvtest {

//! A character whose head-part casts, face steps and timers the tests reach.
class FaceCharacter : public CastCharacter {
public:
    using CastCharacter::CastCharacter;
    using qorv::Character::calcexpression;
    using qorv::Character::castingEyelidOfSeparatesModel;
    using qorv::Character::castingEyelidOfSeparatesModel30;
    using qorv::Character::castingEyeOfSeparatesModel;
    using qorv::Character::castingEyeOfSeparatesModel30;
    using qorv::Character::castingGeneralHeadPartsOfSeparatesModel;
    using qorv::Character::castingGeneralHeadPartsOfSeparatesModel30;
    using qorv::Character::castingHeadOfSeparatesModel;
    using qorv::Character::castingHeadOfSeparatesModel30;
    using qorv::Character::castingMouthOfSeparatesModel;
    using qorv::Character::castingMouthOfSeparatesModel30;
    using qorv::Character::expressionName;
    using qorv::Character::expressionTimers;
    using qorv::Character::eyeCloseKey;
    using qorv::Character::eyeOpenKey;
    using qorv::Character::faceMophing;
};

//! How a test mesh is built: `cubes` unit cubes in a row from x, in `buffers` buffers (the
//! cubes go to the first), with 16- or 32-bit indices.
struct CubeShape {
    float x = 0.0f;
    float y = 0.0f;
    int cubes = 1;
    int buffers = 1;
    bool index32 = false;
};

//! A one-frame animated mesh of standard vertices; the caller holds its one reference.
irr::scene::IAnimatedMesh *CubeMesh(const CubeShape &shape);

//! An in-memory model on a NULL device and a character with an empty "skullbase" and "head"
//! to cast head parts on. The model owns its meshes; every mesh gets a name the tests print.
class FaceFixture {
public:
    FaceFixture();
    ~FaceFixture();
    FaceFixture(const FaceFixture &) = delete;
    FaceFixture &operator=(const FaceFixture &) = delete;

    qorv::Model &model() { return *model_; }
    FaceCharacter &character() { return *character_; }
    irr::scene::ISceneManager *scene() const { return device_.get()->getSceneManager(); }

    //! A single mesh of the part (null: listed but not loaded).
    void Mesh(const std::string &name, bool loaded = true);
    //! A group of `count` meshes; `missing` lists the members that did not load; `shapes`
    //! overrides members' shapes (by index).
    void Group(const std::string &name, int count, const std::vector<int> &missing = {},
               const std::map<int, CubeShape> &shapes = {});
    //! A group loaded from OBJ texts, one file each, through the engine's mesh loader.
    void GroupFromObj(const std::string &name, const std::vector<std::string> &objects);
    //! The model mesh of that name ("mouth[2]").
    irr::scene::IAnimatedMesh *MeshNamed(const std::string &name) const;
    //! The name of a model mesh ("mouth[2]", "eye"), "copy " + the name of the mesh whose
    //! positions a private copy holds, or "none".
    std::string MeshName(irr::scene::IAnimatedMesh *mesh) const;
    //! One line per node the casts made: those under "skullbase", then those under the heads,
    //! each in the order they were made: "<roles> <parent> v<visible> r<rotation y> <mesh>".
    std::vector<std::string> Nodes() const;
    //! The casts' face fields in one line.
    std::string Fields() const;
    //! Whether every private copy is shown by one node only and differs from the model's.
    bool CopiesArePrivate() const;

private:
    NullDevice device_;
    TempDir dir_;
    std::unique_ptr<qorv::Model> model_;
    std::unique_ptr<FaceCharacter> character_;
    std::map<irr::scene::IMesh *, std::string> names_;
    float nextX_ = 0.0f;
};

} // namespace qorvtest
