// One character frame (Animation) of N talking, gesturing and looking characters, sep30 and
// skin30 by turns, against the same N running only the joint composition. Run by hand, never by
// ctest; the per-character time is the frame time divided by N.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "FrameTestSupport.h"
#include "scene/Prop.h"

namespace {

class Crowd {
public:
    explicit Crowd(int n) {
        for (int i = 0; i < n; ++i) {
            people_.emplace_back(new qorvtest::SampleCharacter(i % 2 ? "skin30" : "sep30", 1000));
            qorvtest::SampleCharacter &p = *people_.back();
            if (!prop_) {
                qorv::QorvObjectArgument argument;
                argument.device = p.device().get();
                prop_.reset(new qorv::Prop(argument));
                prop_->Position(1.0f, 1.5f, 2.0f, 0.0f, 0.0f, 0.0f, 1.0f);
            }
            p.c().Position(i * 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f,
                           qorv::E_CHARACTER_LOCATE_POSTURE_STANDING);
            p.c().Talk("A line long enough to talk through every benchmark run.", 1.0f, "", 1, 1, 1,
                       1, false);
            p.c().Gesture(true, "stress+arm+tiltleft+swing+twist+pitch", 1.0f, 1.0f);
            p.c().Look(prop_.get(), 1.0f, qorv::E_CHARACTER_LOOK_TYPE_WITHEYE, true, false);
        }
    }
    ~Crowd() {
        people_.clear();
        prop_.reset();
    }
    bool ok() const {
        for (const auto &p : people_)
            if (!p->ok())
                return false;
        return true;
    }
    std::vector<std::unique_ptr<qorvtest::SampleCharacter>> &people() { return people_; }

private:
    std::unique_ptr<qorv::Prop> prop_; // made before the characters, gone after them
    std::vector<std::unique_ptr<qorvtest::SampleCharacter>> people_;
};

void BM_Animation(benchmark::State &state) {
    Crowd crowd(static_cast<int>(state.range(0)));
    if (!crowd.ok()) {
        state.SkipWithError("the samples did not cast");
        return;
    }
    for (auto _ : state) {
        for (auto &p : crowd.people())
            p->c().Animation();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Animation)->Arg(1)->Arg(5)->Arg(20);

void BM_ComposemoveOnly(benchmark::State &state) {
    Crowd crowd(static_cast<int>(state.range(0)));
    if (!crowd.ok()) {
        state.SkipWithError("the samples did not cast");
        return;
    }
    for (auto _ : state) {
        for (auto &p : crowd.people())
            p->a().Composemove();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ComposemoveOnly)->Arg(1)->Arg(5)->Arg(20);

} // namespace

BENCHMARK_MAIN();
