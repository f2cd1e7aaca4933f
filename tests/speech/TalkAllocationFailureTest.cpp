// A talk whose sound cannot grow inside eSpeak NG's callback: the library's C frames see only
// its own failure, the talk is told once as an ERROR and skipped, and the same engine speaks the
// next talk. In a program of its own, whose operator new fails on purpose.
#include <gtest/gtest.h>

#include <string>

#include "FailingAllocation.h"
#include "SpeechEngineSupport.h"
#include "speech/QorvSAPI5.h"

namespace {

using qorvtest::FailingAllocation;

// 60 figures, which the voice reads as six numbers of billions, over half a minute of speech:
// a text that short is given well under 1 MB of room ahead at any rate, so the first allocation
// of 1 MB or more of its talk is the growth of its sound inside the library's callback.
const char kFigures[] = "1234567890 2345678901 3456789012 4567890123 5678901234 6789012345";
const std::size_t kGrowth = 1u << 20;

TEST(TalkAllocationFailure, ATalkWhoseSoundCannotGrowIsToldOnceAndSkippedAndTheNextSpeaks) {
    audiotest::SoundWorld world;
    qorv::QorvSAPI5 engine;
    ASSERT_TRUE(engine.SetVoice(L"eSpeak NG English (America)"));

    FailingAllocation::ArmLarge(kGrowth);
    ASSERT_TRUE(engine.Speak(kFigures, 1, 1, 1, 1));
    const int loud = audiotest::PlayOut(world, engine.GetSpeechSound(), engine);
    ASSERT_TRUE(FailingAllocation::DisarmLarge()) << "the talk's sound never grew past 1 MB";
    EXPECT_EQ(loud, 0) << "the failed talk played";
    EXPECT_FALSE(engine.GetStatusSpeaking());
    EXPECT_EQ(world.log.CountAt("ERROR", "QorvPlayer: a talk failed: out of memory. That work "
                                         "ends; the show goes on."),
              1);
    // The speaking thread itself goes on: only the talk ended.
    EXPECT_EQ(world.log.Count("the speech thread"), 0);

    ASSERT_TRUE(engine.Speak("Good evening to you all.", 1, 1, 1, 1));
    EXPECT_GT(audiotest::PlayOut(world, engine.GetSpeechSound(), engine), 0);
    EXPECT_FALSE(audiotest::SoundSamples(engine.GetSpeechSound()).empty());
    EXPECT_EQ(world.log.CountAt("ERROR", ""), 1) << "only the failed talk is told";
}

} // namespace
