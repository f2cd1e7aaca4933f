/*
 * Appends each cube to four growing texts, so that a model can be written out afterwards without
 * its records. A cube's corners and normals come from CubeGeometry, while its faces refer to them
 * by numbers worked out from cubes_. The vertex, normal and face texts must therefore hold the
 * same cubes in the same order.
 */
#include "CubeModel.h"

#include "CubeGeometry.h"
#include "platform/HexDigit.h"

#include <algorithm>
#include <charconv>
#include <cstdarg>
#include <cstdio>

namespace boxsmith {

namespace {

// Only for the short face and material lines: they fit the buffer.
[[gnu::format(printf, 2, 3)]] void AppendFormat(std::string &text, const char *format, ...) {
    char buffer[256];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    // The count is that of the whole formatted text, even when the buffer cut it, hence the limit
    // of 255; a negative count (a format error) adds nothing.
    if (n > 0)
        text.append(buffer, std::min(static_cast<size_t>(n), sizeof buffer - 1));
}

// printf's "%f" for large models is slow; to_chars gives the same exactly rounded digits.
void AppendFixed(std::string &text, float value, int decimals) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value),
                                      std::chars_format::fixed, decimals);
    // Every float fits: the largest has 39 digits before the point.
    text.append(buffer, result.ptr);
}

//! "<keyword> x y z\n" as printf's "<keyword> %f %f %f\n" writes it.
void AppendVectorLine(std::string &text, const char *keyword, const Vector3 &v) {
    text += keyword;
    text += ' ';
    AppendFixed(text, v.x, 6);
    text += ' ';
    AppendFixed(text, v.y, 6);
    text += ' ';
    AppendFixed(text, v.z, 6);
    text += '\n';
}

} // namespace

bool CubeModel::ReadColour(const std::string &word, int rgb[3]) {
    bool ok = true;
    for (size_t i = 0; i < 3; ++i) {
        // The size is tested before each index, so a short word is never read past its end: "FF8"
        // gives 255, 0, 0 and false.
        int high = word.size() > 2 * i ? qorv::platform::HexDigitValue(word[2 * i]) : -1;
        int low = word.size() > 2 * i + 1 ? qorv::platform::HexDigitValue(word[2 * i + 1]) : -1;
        if (high < 0 || low < 0) {
            rgb[i] = 0;
            ok = false;
        } else {
            rgb[i] = high * 16 + low;
        }
    }
    return ok;
}

bool CubeModel::addCube(const CubeRecord &cube) {
    const CubeGeometry geometry(cube);
    const int n = cubes_;
    for (int i = 0; i < 8; ++i)
        AppendVectorLine(vertices_, "v", geometry.corner(i));
    for (int i = 0; i < 6; ++i)
        AppendVectorLine(normals_, "vn", geometry.normal(i));
    AppendFormat(faces_, "usemtl cube%d\n", n);
    // OBJ numbers run on through the whole file from 1. For the third cube (n = 2) the bases are
    // 16 and 12, so its first face uses normal 13. No 1 is added to the corners, so kFaceCorners
    // has to count them from 1.
    const int vertexBase = 8 * n, normalBase = 6 * n;
    for (int face = 0; face < 6; ++face) {
        const int *c = CubeGeometry::kFaceCorners[face];
        const int vn = normalBase + face + 1;
        AppendFormat(faces_, "f %d//%d %d//%d %d//%d %d//%d\n", vertexBase + c[0], vn,
                     vertexBase + c[1], vn, vertexBase + c[2], vn, vertexBase + c[3], vn);
    }
    int rgb[3];
    const bool colourRead = ReadColour(cube.colour, rgb);
    // Dividing by 255.0 keeps the fraction that an int division would lose: 128 becomes 0.5020.
    AppendFormat(materials_,
                 "newmtl cube%d\nNs 300\nd 1\nillum 2\nKd %1.4f %1.4f %1.4f\n"
                 "Ks 0.0 0.0 0.0\nKa 0.0 0.0 0.0\n\n",
                 n, rgb[0] / 255.0, rgb[1] / 255.0, rgb[2] / 255.0);
    ++cubes_;
    return colourRead;
}

} // namespace boxsmith
