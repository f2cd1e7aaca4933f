// bench_character_pose: one frame of the pose work (calcpose, calcaction, calcbyebye) for 1, 20
// and 100 characters, each in the middle of a script sequence, an action and a wave, against as
// many whole-body pose copies, the per-frame copy the pose code does without. Run by hand from
// bin/, never by ctest:
//
//   bin/bench_character_pose [--benchmark_...]
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "CharacterTestAccess.h"
#include "ModelTestSupport.h"
#include "character/Character.h"

namespace {

using qorv::Character;
using qorv::CharacterTestAccess;

const std::int32_t kGiven = qorv::E_PARAMETER_STATE_GIVEN;
const std::int32_t kFree = qorv::E_PARAMETER_STATE_DEFAULT;

struct Cast {
    qorvtest::NullDevice device;
    std::vector<std::unique_ptr<Character>> characters;
    std::vector<std::unique_ptr<CharacterTestAccess>> access;

    explicit Cast(int count) {
        qorv::QorvObjectArgument argument;
        argument.device = device.get();
        for (int i = 0; i < count; ++i) {
            characters.emplace_back(new Character(argument));
            Character &c = *characters.back();
            access.emplace_back(new CharacterTestAccess(c));
            c.Definepose("lean", "Chest", 10, 5, 0, 0, 0, 0, kGiven, kGiven, kGiven, kFree, kFree,
                         kFree, false);
            c.Definepose("lean", "Head", 0, 0, 12, 0, 0, 0, kGiven, kGiven, kGiven, kFree, kFree,
                         kFree, false);
            c.Definepose("lean", "Root", 3, 0, 0, 0, 0.1f, 0, kGiven, kFree, kGiven, kFree, kGiven,
                         kFree, false);
            c.Definesequencepose("seq", "lean", 0.5f, qorv::E_CHARACTER_POSE_TYPE_UNIFORM);
            c.Definesequencepose("seq", "default", 0.5f, qorv::E_CHARACTER_POSE_TYPE_SERVO);
            // Slow enough to stay in their first steps for the whole run: a uniform step of
            // 500 s, a nod of 200 s, the wave's servo raising the arm.
            c.Sequencepose("seq", 0.001f, false);
            c.Action("nod", 0.001f, 1, false);
            c.Byebye(qorv::E_CHARACTER_BYEBYE_HAND_BOTH, 0.001f, 1, false);
            CharacterTestAccess &a = *access.back();
            a.SetFrameTime(1.0f);
            for (int frame = 0; frame < 3; ++frame)
                Frame(a);
        }
    }
    static void Frame(CharacterTestAccess &a) {
        a.CalcPose();
        a.CalcAction();
        a.CalcByebye();
    }
};

void PoseFrame(benchmark::State &state) {
    Cast cast(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        for (auto &a : cast.access)
            Cast::Frame(*a);
    }
    if (cast.characters.front()->GetStatusSequencepose() != 1 ||
        cast.characters.front()->GetStatusAction() != 1 ||
        cast.characters.front()->GetStatusByebye() != 1)
        state.SkipWithError("the motions ended during the run");
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void ManDataCopy(benchmark::State &state) {
    Cast cast(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        for (auto &a : cast.access) {
            qorv::ManData copy = a->Man();
            benchmark::DoNotOptimize(copy);
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(PoseFrame)->Arg(1)->Arg(20)->Arg(100);
BENCHMARK(ManDataCopy)->Arg(1)->Arg(20)->Arg(100);

} // namespace

BENCHMARK_MAIN();
