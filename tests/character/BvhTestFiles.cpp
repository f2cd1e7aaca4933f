/*
 * Builds BVH motion-capture text in memory for tests, all from one fixed skeleton table. The
 * hierarchy text and the per-frame number lines both walk that table in row order, so the values
 * in a frame line up with the declared channels. A caller makes frame lines from sparse channel
 * values, then joins them with the hierarchy and a motion header into a whole file.
 */
#include "BvhTestFiles.h"

#include <cstdio>

namespace qorvtest {

namespace {

// The tree is held flat: a row's parent is the nearest earlier row whose depth is one less, so
// moving a row can change its parent. x, y, z is the offset from that parent; ex, ey, ez is read
// only when endSite is set.
struct BodyJoint {
    const char *name;
    int depth;
    double x, y, z;
    bool endSite;
    double ex, ey, ez;
};

// The body of the sample motions (metres), in file order.
const BodyJoint kBody[] = {
    {"Hips", 0, 0, 0, 0, false, 0, 0, 0},
    {"LeftHip", 1, 0.10, -0.05, 0, false, 0, 0, 0},
    {"LeftKnee", 2, 0, -0.45, 0, false, 0, 0, 0},
    {"LeftAnkle", 3, 0, -0.40, 0, true, 0, -0.08, 0.10},
    {"RightHip", 1, -0.10, -0.05, 0, false, 0, 0, 0},
    {"RightKnee", 2, 0, -0.45, 0, false, 0, 0, 0},
    {"RightAnkle", 3, 0, -0.40, 0, true, 0, -0.08, 0.10},
    {"Chest", 1, 0, 0.20, 0, false, 0, 0, 0},
    {"LeftCollar", 2, 0.05, 0.25, 0, false, 0, 0, 0},
    {"LeftShoulder", 3, 0.12, 0, 0, false, 0, 0, 0},
    {"LeftElbow", 4, 0, -0.28, 0, false, 0, 0, 0},
    {"LeftWrist", 5, 0, -0.25, 0, true, 0, -0.12, 0},
    {"RightCollar", 2, -0.05, 0.25, 0, false, 0, 0, 0},
    {"RightShoulder", 3, -0.12, 0, 0, false, 0, 0, 0},
    {"RightElbow", 4, 0, -0.28, 0, false, 0, 0, 0},
    {"RightWrist", 5, 0, -0.25, 0, true, 0, -0.12, 0},
    {"Neck", 2, 0, 0.25, 0, false, 0, 0, 0},
    {"Head", 3, 0, 0.10, 0, true, 0, 0.22, 0},
};
const int kBodyCount = sizeof(kBody) / sizeof(kBody[0]);

// Fixed six decimals, never an exponent, so 0.1 becomes "0.100000".
std::string Number(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.6f", v);
    return text;
}

std::string Offset(double x, double y, double z) {
    return "OFFSET " + Number(x) + " " + Number(y) + " " + Number(z) + "\n";
}

} // namespace

const std::vector<std::pair<std::string, std::vector<std::string>>> &BvhBodyChannels() {
    static const std::vector<std::pair<std::string, std::vector<std::string>>> channels = [] {
        std::vector<std::pair<std::string, std::vector<std::string>>> list;
        for (const BodyJoint &joint : kBody) {
            std::vector<std::string> names;
            // Only the root has position channels, giving 18 * 3 + 3 = 57 values per frame. Names
            // and order here must match the CHANNELS text in BvhBodyHierarchy.
            if (joint.depth == 0)
                names = {"Xposition", "Yposition", "Zposition"};
            names.insert(names.end(), {"Zrotation", "Xrotation", "Yrotation"});
            list.emplace_back(joint.name, names);
        }
        return list;
    }();
    return channels;
}

std::string BvhBodyHierarchy() {
    std::string text = "HIERARCHY\n";
    for (int i = 0; i < kBodyCount; ++i) {
        const BodyJoint &joint = kBody[i];
        const std::string indent(2 * joint.depth, ' ');
        text += indent + (joint.depth == 0 ? "ROOT " : "JOINT ") + joint.name + "\n";
        text += indent + "{\n";
        text += indent + "  " + Offset(joint.x, joint.y, joint.z);
        text += indent + (joint.depth == 0 ? "  CHANNELS 6 Xposition Yposition Zposition "
                                             "Zrotation Xrotation Yrotation\n"
                                           : "  CHANNELS 3 Zrotation Xrotation Yrotation\n");
        if (joint.endSite) {
            text += indent + "  End Site\n" + indent + "  {\n";
            text += indent + "    " + Offset(joint.ex, joint.ey, joint.ez);
            text += indent + "  }\n";
        }
        // Close this joint and every enclosing one the next joint is not inside.
        const int nextDepth = i + 1 < kBodyCount ? kBody[i + 1].depth : 0;
        for (int d = joint.depth; d >= nextDepth; --d)
            text += std::string(2 * d, ' ') + "}\n";
    }
    return text;
}

// Channels absent from the map are written as zero, and keys that match no joint and channel are
// ignored, so a misspelt name has no effect.
std::string BvhFrameLine(const std::map<std::pair<std::string, std::string>, double> &values) {
    std::string line;
    for (const auto &joint : BvhBodyChannels()) {
        for (const std::string &channel : joint.second) {
            const auto found = values.find({joint.first, channel});
            if (!line.empty())
                line += " ";
            line += Number(found != values.end() ? found->second : 0.0);
        }
    }
    return line;
}

// The frame count comes from the number of lines, and frameTime is copied in verbatim.
std::string BvhBodyFile(const std::vector<std::string> &lines, const std::string &frameTime) {
    std::string text = BvhBodyHierarchy() + "MOTION\nFrames: " + std::to_string(lines.size()) +
                       "\nFrame Time: " + frameTime + "\n";
    for (const std::string &line : lines)
        text += line + "\n";
    return text;
}

// The empty map yields an all-zero pose, repeated for each frame; frames must not be negative,
// since it becomes an unsigned vector size.
std::string BvhStillFile(int frames) {
    return BvhBodyFile(std::vector<std::string>(frames, BvhFrameLine({})));
}

} // namespace qorvtest
