#pragma once
// Meshes animated by whole frames (MD2, MD3 and the other formats whose Irrlicht mesh gives
// each frame's vertices rather than joints), rebuilt in the player from the mesh form: the
// buffers of one frame, and for every keyframe each vertex's position and normal and the boxes.
// Each kind picks and blends keyframes for a frame number as Irrlicht's own mesh of that format
// does, so an animated mesh node plays it alike; the MD2 and MD3 kinds also answer the format's
// own interface (frame loops and animation names, tags), as their mesh type promises.
#include <cstdint>
#include <string>
#include <vector>

#include "scene/IrrlichtHeaders.h"

namespace qorv {

//! The frames of a keyframe mesh, checked by the reader: every buffer holds the same vertices in
//! every frame.
struct Keyframes {
    std::vector<irr::scene::IMeshBuffer *> buffers; //!< one reference each, taken over
    std::uint32_t count = 0;                        //!< keyframes, at least one
    std::vector<irr::core::aabbox3df> meshBoxes;    //!< per keyframe
    std::vector<irr::core::aabbox3df> bufferBoxes;  //!< per keyframe, per buffer
    //! Per keyframe, per buffer in turn, per vertex.
    std::vector<irr::core::vector3df> positions;
    std::vector<irr::core::vector3df> normals;
};

//! An MD2 animation: its keyframe range and pace as IAnimatedMeshMD2::getFrameLoop gives them.
struct Md2Loop {
    std::string name; //!< empty for the standard kinds
    irr::s32 begin = 0;
    irr::s32 end = 0;
    irr::s32 fps = 0;
};

//! One MD3 tag in one keyframe.
struct Md3TagFrame {
    irr::core::vector3df position;
    irr::core::quaternion rotation;
};

//! Frames picked and blended as Irrlicht's MD2 mesh does (four steps a keyframe), reporting
//! EAMT_MD2. `standard` holds the EMAT_COUNT standard loops in order, `named` the file's own.
irr::scene::IAnimatedMesh *CreateMd2Mesh(Keyframes frames, irr::f32 speed,
                                         std::vector<Md2Loop> standard, std::vector<Md2Loop> named);

//! Frames as Irrlicht's MD3 mesh picks them, with its tags (`tagNames`, then per keyframe one
//! Md3TagFrame per tag), reporting EAMT_MD3.
irr::scene::IAnimatedMesh *CreateMd3Mesh(Keyframes frames, irr::f32 speed,
                                         std::vector<std::string> tagNames,
                                         std::vector<Md3TagFrame> tags);

//! One keyframe per frame number, the fraction the node passes as the detail level (thousandths)
//! blending to the next, reporting `type` (never MD2, MD3 or skinned).
irr::scene::IAnimatedMesh *CreateFrameMesh(Keyframes frames, irr::f32 speed,
                                           irr::scene::E_ANIMATED_MESH_TYPE type);

} // namespace qorv
