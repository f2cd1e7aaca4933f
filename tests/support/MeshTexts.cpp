/*
 * Builds text-format X meshes by joining fixed text with the caller's pieces, which go in
 * unchecked.
 */
#include "MeshTexts.h"

namespace qorvtest {

std::string SkinnedTriangleX(const std::string &scale, const std::string &more) {
    // The scale lands on the first three diagonal entries. The same matrix text serves as the
    // bone's frame transform and as its matrix in SkinWeights.
    const std::string matrix = scale + ",0.0,0.0,0.0,0.0," + scale + ",0.0,0.0,0.0,0.0," + scale +
                               ",0.0,0.0,0.0,0.0,1.0;;\n";
    return "xof 0303txt 0032\n"
           "Frame bone {\n FrameTransformMatrix {\n  " +
           matrix +
           " }\n}\n"
           "Mesh body {\n 3;\n 0.0;0.0;0.0;,\n 1.0;0.0;0.0;,\n 0.0;1.0;0.0;;\n 1;\n 3;0,1,2;;\n" +
           more +
           " XSkinMeshHeader {\n  1;\n  1;\n  1;\n }\n"
           " SkinWeights {\n  \"bone\";\n  3;\n  0,1,2;\n  1.0,1.0,1.0;\n  " +
           matrix + " }\n}\n";
}

// Three coordinate pairs, one for each corner of SkinnedTriangleX's mesh, in the same order.
std::string TriangleTextureX(const std::string &picture) {
    return " MeshTextureCoords {\n  3;\n  0.0;0.0;,\n  1.0;0.0;,\n  0.0;1.0;;\n }\n"
           " MeshMaterialList {\n  1;\n  1;\n  0;;\n  Material {\n   1.0;1.0;1.0;1.0;;\n   0.0;\n"
           "   0.0;0.0;0.0;;\n   0.0;0.0;0.0;;\n   TextureFilename {\n    \"" +
           picture + "\";\n   }\n  }\n }\n";
}

} // namespace qorvtest
