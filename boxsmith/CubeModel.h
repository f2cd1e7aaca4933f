#pragma once
#include "CubeRecord.h"

#include <string>

namespace boxsmith {

//! The cubes of one model as the four texts its OBJ and MTL files are made of; the texts grow
//! cube by cube, and cube numbers (and the vertex and normal numbers) start at 0 in every model.
class CubeModel {
public:
    //! Adds the cube as number cubeCount(). False when the colour's first six characters are
    //! not six hexadecimal digits: each pair that does not read counts 0, the cube is added.
    bool addCube(const CubeRecord &cube);

    int cubeCount() const { return cubes_; }
    //! Eight "v" lines per cube.
    const std::string &vertexText() const { return vertices_; }
    //! Six "vn" lines per cube.
    const std::string &normalText() const { return normals_; }
    //! "usemtl cubeN" and six "f" lines per cube.
    const std::string &faceText() const { return faces_; }
    //! One "newmtl cubeN" material per cube, each ending with an empty line.
    const std::string &materialText() const { return materials_; }

    //! Red, green and blue (0 to 255) from a colour word; false when a pair does not read.
    static bool ReadColour(const std::string &word, int rgb[3]);

private:
    int cubes_ = 0;
    std::string vertices_;
    std::string normals_;
    std::string faces_;
    std::string materials_;
};

} // namespace boxsmith
