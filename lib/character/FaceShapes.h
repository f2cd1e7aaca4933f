#pragma once
// FaceShapes: the vertex work of the face. Every shape of one face part is a variant of one
// mesh (the same buffers, index lists of the same lengths naming corresponding vertices); a
// shape is written by walking the index lists of all the shapes involved in step.
#include "scene/IrrlichtHeaders.h"

namespace qorv {

class FaceShapes {
public:
    //! The mesh a node shows: its animated mesh for an animated-mesh node, else null.
    static irr::scene::IMesh *MeshOf(irr::scene::ISceneNode *node);
    //! Whether the face may walk `mesh`: standard vertices only, every index below its
    //! buffer's vertex count. False for null.
    static bool Usable(const irr::scene::IMesh *mesh);
    //! Whether two usable shapes are variants of one mesh: the same buffer count and, buffer
    //! by buffer, the same index type and index count.
    static bool Agree(const irr::scene::IMesh *a, const irr::scene::IMesh *b);
    //! D.vertex[D.index[k]] := (1 - w) A.vertex[A.index[k]] + w B.vertex[B.index[k]], positions
    //! only, with D's buffer and index counts; then D's vertices are marked changed so that a
    //! copy on the graphics card follows. A missing mesh, or a buffer that does not match
    //! (another count, vertex format or an index out of range), is left as it is.
    static void Blend(irr::scene::IMesh *d, const irr::scene::IMesh *a, const irr::scene::IMesh *b,
                      float w);
    //! The positions of A into D by the same walk.
    static void Copy(irr::scene::IMesh *d, const irr::scene::IMesh *a) { Blend(d, a, a, 1.0f); }
};

} // namespace qorv
