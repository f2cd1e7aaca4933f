/*
 * Checks the text and numbers that a cube record turns into. Records built by one helper go into a
 * CubeModel, whose vertex, normal, face and material texts are compared with literals or with
 * printf's output. The printing test takes its coordinates from CubeGeometry, so it covers
 * formatting alone; the geometry tests at the end check the coordinates themselves. Colours are
 * read by a static method, tested first without a model.
 */
#include "CubeGeometry.h"
#include "CubeModel.h"

#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <limits>

using namespace boxsmith;

namespace {

// The default colour reads without error, so addCube returns true unless a test passes a bad one.
CubeRecord Cube(float w, float h, float d, float x, float y, float z, float rx, float ry, float rz,
                float s, const std::string &colour = "ff8000") {
    CubeRecord c;
    c.width = w, c.height = h, c.depth = d, c.x = x, c.y = y, c.z = z;
    c.rotateX = rx, c.rotateY = ry, c.rotateZ = rz, c.scale = s;
    c.colour = colour;
    return c;
}

} // namespace

TEST(CubeColour, ReadsThreePairsInEitherCase) {
    int small[3], capital[3];
    EXPECT_TRUE(CubeModel::ReadColour("ff8000", small));
    EXPECT_TRUE(CubeModel::ReadColour("FF8000", capital));
    EXPECT_EQ(small[0], 255);
    EXPECT_EQ(small[1], 128);
    EXPECT_EQ(small[2], 0);
    EXPECT_EQ(std::vector<int>(small, small + 3), std::vector<int>(capital, capital + 3));
    int rgb[3];
    EXPECT_TRUE(CubeModel::ReadColour("0a0B0cXYZ", rgb)); // only six characters count
    EXPECT_EQ(rgb[0], 10);
    EXPECT_EQ(rgb[1], 11);
    EXPECT_EQ(rgb[2], 12);
}

// Each pair is read on its own, and all three values are set even when the result is false. In
// "zz80g0" the bad first pair does not stop 80 from giving 128; in "ff8" the lone 8 is not a pair
// and counts 0.
TEST(CubeColour, PairThatDoesNotReadCountsZero) {
    int rgb[3];
    EXPECT_FALSE(CubeModel::ReadColour("zz80g0", rgb));
    EXPECT_EQ(rgb[0], 0);
    EXPECT_EQ(rgb[1], 128);
    EXPECT_EQ(rgb[2], 0);
    EXPECT_FALSE(CubeModel::ReadColour("ff8", rgb));
    EXPECT_EQ(rgb[0], 255);
    EXPECT_EQ(rgb[1], 0);
    EXPECT_EQ(rgb[2], 0);
    EXPECT_FALSE(CubeModel::ReadColour("", rgb));
    EXPECT_FALSE(CubeModel::ReadColour("+f8000", rgb)); // a sign is no hexadecimal digit
    EXPECT_EQ(rgb[0], 0);
}

// A cube adds 8 corners and 6 normals, and OBJ indices start at 1 and run through the whole file.
// For cube2 the corners therefore start at 2 * 8 + 1 = 17 and the normals at 2 * 6 + 1 = 13.
TEST(CubeModel, NumbersRunOnPerCubeWithinAModel) {
    CubeModel model;
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(model.addCube(Cube(1, 1, 1, 0, 0, 0, 0, 0, 0, 1)));
    EXPECT_EQ(model.cubeCount(), 3);
    const std::string &faces = model.faceText();
    EXPECT_NE(faces.find("usemtl cube2\nf 17//13 19//13 20//13 18//13\n"), std::string::npos);
    // The last face line with the newlines on both sides is 31 characters; it uses the last
    // normal, 3 * 6 = 18.
    EXPECT_EQ(faces.substr(faces.size() - 31), "\nf 21//18 22//18 24//18 23//18\n");
    EXPECT_NE(model.materialText().find("newmtl cube2\n"), std::string::npos);
    EXPECT_EQ(std::count(model.vertexText().begin(), model.vertexText().end(), '\n'), 24);
    EXPECT_EQ(std::count(model.normalText().begin(), model.normalText().end(), '\n'), 18);
}

// False reports the colour only: the cube is still counted, and its material gets the pairs that
// did read, here 255, 0, 0.
TEST(CubeModel, UnreadColourStillAddsTheCube) {
    CubeModel model;
    EXPECT_FALSE(model.addCube(Cube(1, 1, 1, 0, 0, 0, 0, 0, 0, 1, "ff8")));
    EXPECT_EQ(model.cubeCount(), 1);
    EXPECT_NE(model.materialText().find("Kd 1.0000 0.0000 0.0000\n"), std::string::npos);
}

// The vertex and normal lines must read exactly as printf's "%f" writes the values.
TEST(CubeModel, CoordinatesPrintAsPrintfFixedSixDecimals) {
    const float inf = std::numeric_limits<float>::infinity();
    // Values where a hand-written formatter could part from printf: the minus sign kept on a
    // rounded zero, rounding at the sixth decimal, very long numbers, infinities and NaN of either
    // sign.
    const CubeRecord cubes[] = {
        Cube(2, 3, 4, 10, 20, 30, 0, 0, 0, 1),
        Cube(1e-7f, 3e-7f, 5e-7f, -1e-7f, 0, 0, 0, 0, 0, 1),                  // -0.000000 appears
        Cube(0.1f, 0.7f, 1.3f, 0.0000005f, 0.0000015f, -2.5e-6f, 0, 0, 0, 1), // near ties
        Cube(1, 1, 1, 3.4e38f, -3.4e38f, 1e30f, 0, 0, 0, 1), // 39 digits before the point
        Cube(1, 1, 1, inf, -inf, 0, 0, 0, 0, 1),
        Cube(1, 1, 1, 0, 0, 0, 0, 0, 0, std::nanf("")),
        Cube(1, 1, 1, 0, 0, 0, 0, 0, 0, -std::nanf("")),
        Cube(2.5f, 3.25f, 4.125f, 1.5f, -2.75f, 3.0625f, 33, -47, 123, -1.75f),
    };
    for (const CubeRecord &cube : cubes) {
        CubeModel model;
        model.addCube(cube);
        const CubeGeometry geometry(cube);
        std::string vertices, normals;
        // Room for the longest line: a sign, 39 digits, the point and 6 decimals make 47
        // characters, so three numbers with the key, spaces and newline stay under 150.
        char line[256];
        for (int i = 0; i < 8; ++i) {
            const Vector3 &v = geometry.corner(i);
            std::snprintf(line, sizeof line, "v %f %f %f\n", v.x, v.y, v.z);
            vertices += line;
        }
        for (int i = 0; i < 6; ++i) {
            const Vector3 &v = geometry.normal(i);
            std::snprintf(line, sizeof line, "vn %f %f %f\n", v.x, v.y, v.z);
            normals += line;
        }
        EXPECT_EQ(model.vertexText(), vertices);
        EXPECT_EQ(model.normalText(), normals);
    }
}

// The two cubes share only their angles. The normals must match exactly, not nearly, so they have
// to come from the angles alone; the scale of -3 also shows that a mirrored cube does not flip
// them.
TEST(CubeGeometry, NormalsIgnoreScaleAndPosition) {
    const CubeGeometry plain(Cube(1, 1, 1, 0, 0, 0, 33, -47, 123, 1));
    const CubeGeometry moved(Cube(5, 6, 7, 10, -20, 30, 33, -47, 123, -3));
    for (int i = 0; i < 6; ++i) {
        const Vector3 &a = plain.normal(i);
        const Vector3 &b = moved.normal(i);
        EXPECT_EQ(a.x, b.x);
        EXPECT_EQ(a.y, b.y);
        EXPECT_EQ(a.z, b.z);
        EXPECT_NEAR(std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z), 1.0, 1e-6);
    }
}

// The position is the middle of the base: x is 10 - 1 and 10 + 1, z is 30 - 2 and 30 + 2, but y
// runs from 20 up to 23. Corners go through x fastest, then y, then z, an order the face indices
// depend on. These values are whole numbers that a float holds exactly, so plain equality works.
TEST(CubeGeometry, UnrotatedCornersAreExact) {
    const CubeGeometry g(Cube(2, 3, 4, 10, 20, 30, 0, 0, 0, 1));
    const float want[8][3] = {{9, 20, 28}, {11, 20, 28}, {9, 23, 28}, {11, 23, 28},
                              {9, 20, 32}, {11, 20, 32}, {9, 23, 32}, {11, 23, 32}};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(g.corner(i).x, want[i][0]) << "corner " << i + 1;
        EXPECT_EQ(g.corner(i).y, want[i][1]) << "corner " << i + 1;
        EXPECT_EQ(g.corner(i).z, want[i][2]) << "corner " << i + 1;
    }
}
