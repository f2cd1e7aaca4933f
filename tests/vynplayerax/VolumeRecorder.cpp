#include "VolumeRecorder.h"

#include <dlfcn.h>
#include <mutex>

namespace vynaxtest {
namespace {

// qorv::QorvPlayer::setVolume(int, int, int, bool) by its mangled name.
const char kSetVolume[] = "_ZN4qorv10QorvPlayer9setVolumeEiiib";

std::mutex g_mutex;
std::vector<VolumeCall> g_calls;

} // namespace

std::vector<VolumeCall> RecordedVolumeCalls() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_calls;
}

} // namespace vynaxtest

// The player's static volume call: recorded, then passed on to the engine library's.
extern "C" __attribute__((visibility("default"))) bool
RecordedSetVolume(std::int32_t value, std::int32_t minimum, std::int32_t maximum,
                  bool mute) __asm__("_ZN4qorv10QorvPlayer9setVolumeEiiib");

extern "C" bool RecordedSetVolume(std::int32_t value, std::int32_t minimum, std::int32_t maximum,
                                  bool mute) {
    using SetVolume = bool (*)(std::int32_t, std::int32_t, std::int32_t, bool);
    static const SetVolume engine =
        reinterpret_cast<SetVolume>(dlsym(RTLD_NEXT, vynaxtest::kSetVolume));
    const bool result = engine != nullptr && engine(value, minimum, maximum, mute);
    std::lock_guard<std::mutex> lock(vynaxtest::g_mutex);
    vynaxtest::g_calls.push_back({value, minimum, maximum, mute, result});
    return result;
}
