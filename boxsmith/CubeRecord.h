#pragma once
#include <string>

namespace boxsmith {

//! One cube of a list, in the order of the cube line's fields.
struct CubeRecord {
    float width = 0.0f;  //!< extent along x
    float height = 0.0f; //!< extent along y; the cube rises from y = 0
    float depth = 0.0f;  //!< extent along z
    float x = 0.0f;      //!< position
    float y = 0.0f;
    float z = 0.0f;
    float rotateX = 0.0f; //!< degrees
    float rotateY = 0.0f;
    float rotateZ = 0.0f;
    float scale = 0.0f;           //!< one factor for all three axes
    std::string colour{"000000"}; //!< RRGGBB; only the first six characters count
};

} // namespace boxsmith
