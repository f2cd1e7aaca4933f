// Rotated cubes against an independent single-precision reference in Python
// (rotation_reference.py), compared numerically: the last printed digit may differ.
#include "BoxsmithTool.h"
#include "TempDir.h"

#include <cmath>
#include <gtest/gtest.h>
#include <sstream>

using namespace boxsmithtest;
using qorvtest::TempDir;

namespace {

struct RotationCase {
    const char *name;
    const char *numbers; // width height depth x y z rx ry rz scale
    bool mirrored;       // negative scale: faces wind against their normals
};

//! The numbers of the "v" and "vn" lines, in order.
std::vector<double> Coordinates(const std::string &text) {
    std::vector<double> values;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string key;
        words >> key;
        if (key != "v" && key != "vn")
            continue;
        double a, b, c;
        words >> a >> b >> c;
        values.insert(values.end(), {a, b, c});
    }
    return values;
}

bool Close(double a, double b) {
    return std::fabs(a - b) <= 2e-6 + 1e-6 * std::fabs(b);
}

std::vector<double> Reference(const std::string &numbers, const std::string &order) {
    std::vector<std::string> args;
    std::istringstream in(numbers);
    for (std::string w; in >> w;)
        args.push_back(w);
    args.push_back("--order=" + order);
    const auto run = RunPython("rotation_reference.py", args);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return Coordinates(run.out);
}

// Names the case in test listings.
void PrintTo(const RotationCase &c, std::ostream *os) {
    *os << c.name;
}

class Rotation : public ::testing::TestWithParam<RotationCase> {};

TEST_P(Rotation, MatchesTheSinglePrecisionReference) {
    const RotationCase &c = GetParam();
    TempDir dir;
    dir.write("blockparade.txt", std::string("file box\n") + c.numbers + " 336699\n");
    const auto run = RunBoxsmith(dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.out;
    const std::vector<double> got = Coordinates(TempDir::read(dir.file("box.obj")));
    const std::vector<double> want = Reference(c.numbers, "yxz");
    ASSERT_EQ(got.size(), 42u);
    ASSERT_EQ(want.size(), 42u);
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_PRED2(Close, got[i], want[i])
            << (i < 24 ? "corner " : "normal ") << (i < 24 ? i / 3 + 1 : (i - 24) / 3 + 1);
    std::vector<std::string> args{dir.file("box.obj")};
    if (c.mirrored)
        args.insert(args.begin(), {"--mirrored", "cube0"});
    const auto check = RunPython("check_obj.py", args);
    EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Rotation,
    ::testing::Values(RotationCase{"x90", "2 3 4 10 20 30 90 0 0 1", false},
                      RotationCase{"y90", "2 3 4 10 20 30 0 90 0 1", false},
                      RotationCase{"z90", "2 3 4 10 20 30 0 0 90 1", false},
                      RotationCase{"x_minus45_scaled", "1 2 3 0 0 0 -45 0 0 2.5", false},
                      RotationCase{"all_three", "2 3 4 1 -2 3 30 45 60 1.5", false},
                      RotationCase{"all_three_mirrored_scale", "2 3 4 0 0 0 200 -70 10 -1", true}),
    [](const auto &info) { return std::string(info.param.name); });

// With one angle about each axis, each other order of the turns gives another model: the
// tool's output matches only y first, then x, then z.
TEST(RotationOrder, YThenXThenZ) {
    const std::string numbers = "2 3 4 1 -2 3 30 45 60 1.5";
    TempDir dir;
    dir.write("blockparade.txt", "file box\n" + numbers + " 336699\n");
    ASSERT_EQ(RunBoxsmith(dir.path()).exitCode, 0);
    const std::vector<double> got = Coordinates(TempDir::read(dir.file("box.obj")));
    ASSERT_EQ(got.size(), 42u);
    for (const char *order : {"yxz", "xyz", "xzy", "yzx", "zxy", "zyx"}) {
        const std::vector<double> want = Reference(numbers, order);
        ASSERT_EQ(want.size(), 42u);
        size_t differing = 0;
        for (size_t i = 0; i < got.size(); ++i)
            differing += Close(got[i], want[i]) ? 0 : 1;
        if (std::string(order) == "yxz")
            EXPECT_EQ(differing, 0u) << order;
        else
            EXPECT_GT(differing, 0u) << order;
    }
}

} // namespace
