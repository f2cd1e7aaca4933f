// The BVH reader on one input file. Besides crashes it stops when a result and the object's
// state disagree, or when a read frame or sampling a read motion leaves its frames or gives a
// value that is not finite.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

#include "FuzzEngineLog.h"
#include "FuzzFinite.h"
#include "FuzzSupport.h"
#include "character/MotionCapture.h"

namespace {

// The frames a check reads back at most: enough for every seed, little time on a long motion.
const int kFramesChecked = 64;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    qorvfuzz::StartEngineLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string path = qorvfuzz::PrivateFolder() + "input.bvh";
    qorvfuzz::WriteFile(path, data, size);
    qorv::MotionCapture motion;
    const int result = motion.Open(path.c_str());
    if (result != 0 && result != -1)
        qorvfuzz::Fail("Open gave neither 0 nor -1");
    if (result == -1) {
        if (motion.GetRoot() != nullptr || motion.getFramecount() != 0 ||
            motion.GetFrame(0) != nullptr || motion.GetMappedJointCount() != 0)
            qorvfuzz::Fail("a failed Open left a motion");
        return 0;
    }
    const int frames = motion.getFramecount();
    if (motion.GetRoot() == nullptr)
        qorvfuzz::Fail("a motion read without its tree");
    if (frames < 0 || (frames > 0 && motion.GetFrame(frames - 1) == nullptr) ||
        motion.GetFrame(frames) != nullptr)
        qorvfuzz::Fail("the frames read differ from the count");
    if (motion.GetMappedJointCount() > qorv::E_JOINT_COUNT)
        qorvfuzz::Fail("more mapped joints than the character has");
    if (!(motion.GetFrameTime() > 0.0f) || !(motion.GetHipHeight() != 0.0f))
        qorvfuzz::Fail("a frame time or hip height that was not refused");
    for (int i = 0; i < frames && i < kFramesChecked; ++i)
        qorvfuzz::CheckPose(*motion.GetFrame(i), "a read value that is not finite");
    qorvfuzz::CheckFinite(motion.GetHipHeight(), "a hip height that is not finite");
    qorvfuzz::CheckFinite(motion.GetFrameTime(), "a frame time that is not finite");
    const float ft = motion.GetFrameTime();
    const float times[] = {0.0f,
                           0.5f * ft,
                           1.5f * ft,
                           1e6f,
                           -1.0f,
                           std::numeric_limits<float>::quiet_NaN(),
                           std::numeric_limits<float>::infinity()};
    const int ranges[][2] = {{0, frames - 1}, {-5, 1000}, {0, 0}, {frames, -3}, {3, 1}};
    for (const int *range : ranges) {
        motion.getTotaltime(range[0], range[1]);
        for (float t : times) {
            qorv::ManData pose;
            const bool playing = motion.getMotiondata(pose, t, range[0], range[1], t > 1.0f);
            if (frames == 0 && playing)
                qorvfuzz::Fail("a motion without frames plays");
            if (!std::isnan(t) && frames > 0)
                qorvfuzz::CheckPose(pose, "a sampled value that is not finite");
        }
    }
    return 0;
}
