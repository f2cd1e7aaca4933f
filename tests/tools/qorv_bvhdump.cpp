// qorv_bvhdump: reads a BVH file as the player does and prints what it read: the joint tree
// with bound names, offsets and channels, the counts, the hip height and every frame's values
// (the root positions divided by the hip height), for the motion-capture tests and by hand.
//
//   qorv_bvhdump FILE [--sample T FROM TO YDIFF] ...
//
// Each --sample prints the pose at T seconds of a playback from FROM to TO: the root move and
// the angles of joints 0 to 18. A refused file prints "result -1" and the log's English line;
// exit status 1 then.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "character/MotionCapture.h"
#include "foundation/Log.h"
#include "foundation/TextEncoding.h"

namespace {

using qorv::JointData;
using qorv::MotionCapture;

const char *const kChannels[] = {"Xposition", "Yposition", "Zposition",
                                 "Xrotation", "Yrotation", "Zrotation"};

float Value(const JointData &joint, const std::string &channel) {
    const float values[] = {joint.mx, joint.my, joint.mz, joint.rx, joint.ry, joint.rz};
    for (int i = 0; i < 6; ++i) {
        if (channel == kChannels[i])
            return values[i];
    }
    return 0.0f;
}

void PrintTree(const MotionCapture::BvhJoint &joint, int depth) {
    std::printf("joint %d %s bound=%s offset %.9g %.9g %.9g channels", depth, joint.name.c_str(),
                joint.boundName.empty() ? "-" : joint.boundName.c_str(), joint.offsetX,
                joint.offsetY, joint.offsetZ);
    for (const std::string &channel : joint.channels)
        std::printf(" %s", channel.c_str());
    std::printf("\n");
    for (const MotionCapture::BvhJoint *child : joint.children)
        PrintTree(*child, depth + 1);
}

void PrintValues(const qorv::ManData &frame, const MotionCapture::BvhJoint &joint) {
    for (const std::string &channel : joint.channels) {
        const auto found = frame.named.find(joint.boundName);
        if (joint.boundName.empty() || found == frame.named.end())
            std::printf(" -");
        else
            std::printf(" %.9g", Value(found->second, channel));
    }
    for (const MotionCapture::BvhJoint *child : joint.children)
        PrintValues(frame, *child);
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: qorv_bvhdump FILE [--sample T FROM TO YDIFF] ...\n");
        return 2;
    }
    // The reader's log lines go to a folder of their own, read back on failure.
    char folder[] = "/tmp/qorv_bvhdump-XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        std::perror("qorv_bvhdump: mkdtemp");
        return 2;
    }
    qorv::Log::SetLevel(5);
    qorv::Log::SetMode(qorv::E_LANGUAGE_ENGLISH);
    qorv::Log::SetDir(folder);
    MotionCapture motion;
    const int result = motion.Open(argv[1]);
    const std::string logFile = qorv::Log::GetFilePathA();
    qorv::Log::SetLevel(0);
    std::printf("file %s\nresult %d\n", argv[1], result);
    if (result != 0) {
        std::ifstream in(logFile);
        std::string line;
        while (std::getline(in, line)) {
            // The log is Shift-JIS; the English line and its detail are ASCII.
            std::string utf8;
            qorv::ConvertWideToMultiByte(qorv::WideOfSjis(line), utf8, qorv::CODE_KIND_UTF8);
            const std::size_t at = utf8.find("MotionCapture: ");
            if (at != std::string::npos && utf8.find("Error", at) != std::string::npos)
                std::printf("log %s\n", utf8.c_str() + at);
        }
    }
    std::remove(logFile.c_str());
    rmdir(folder);
    if (result != 0)
        return 1;

    PrintTree(*motion.GetRoot(), 0);
    std::printf("mapped %d\nframes %d\nframetime %.9g\nhipheight %.9g\n",
                motion.GetMappedJointCount(), motion.getFramecount(), motion.GetFrameTime(),
                motion.GetHipHeight());
    for (int i = 0; i < motion.getFramecount(); ++i) {
        std::printf("frame %d", i);
        PrintValues(*motion.GetFrame(i), *motion.GetRoot());
        std::printf("\n");
    }
    for (int i = 2; i + 4 < argc && std::string(argv[i]) == "--sample"; i += 5) {
        const float t = static_cast<float>(std::atof(argv[i + 1]));
        const int from = std::atoi(argv[i + 2]);
        const int to = std::atoi(argv[i + 3]);
        const bool ydiff = std::atoi(argv[i + 4]) != 0;
        qorv::ManData pose;
        const bool playing = motion.getMotiondata(pose, t, from, to, ydiff);
        std::printf("sample %s %d %d %d playing %d root %.9g %.9g %.9g", argv[i + 1], from, to,
                    ydiff ? 1 : 0, playing ? 1 : 0, pose.joints[0].mx, pose.joints[0].my,
                    pose.joints[0].mz);
        for (int j = 0; j <= qorv::E_JOINT_JAW; ++j)
            std::printf(" %.9g %.9g %.9g", pose.joints[j].rx, pose.joints[j].ry, pose.joints[j].rz);
        std::printf("\n");
    }
    return 0;
}
