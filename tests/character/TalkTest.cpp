// Talk and talk file: what the caption drawing shows, what the voice is asked to say, the
// shared lip-sync gain, skipping, and the statuses that answer from the voice.
#include <gtest/gtest.h>

#include <memory>

#include "FrameTestSupport.h"
#include "scene/Drawing.h"

using qorvtest::FakeVoice;
using qorvtest::FrameCharacter;

namespace {

// The two constants are one sentence with and without its font tags, so comparing against one or
// the other tells whether the markup was stripped on the way.
const char *const kMarked = "<font r='1'>Hello</font>-there";
const char *const kPlain = "Hello-there";

// Each test gets a fresh character whose fake voice records what it is asked to say. A caption
// drawing exists only after a test calls Caption(). The fixture never passes it to the character,
// yet once made it changes what Talk does with markup.
class Talk : public ::testing::Test {
protected:
    //! The system caption drawing, as the player makes it.
    qorv::Drawing &Caption() {
        qorv::QorvObjectArgument argument;
        argument.device = f_.device().get();
        caption_.reset(new qorv::Drawing(argument));
        caption_->InitSuperCaption();
        return *caption_;
    }
    FakeVoice &voice() { return f_.voice(); }

    FrameCharacter f_;
    // Declared after f_, so it is destroyed first, while the device it was made with still exists.
    std::unique_ptr<qorv::Drawing> caption_;
};

TEST_F(Talk, WithoutACaptionDrawingTheMarkupIsSpokenAsWritten) {
    // Speed, pitch, intonation and volume all differ, so two arguments swapped on the way to the
    // voice would show in the checks below.
    EXPECT_EQ(f_.c().Talk(kMarked, 0.5f, "", 1.5f, 0.8f, 1.2f, 0.9f, false), 0);
    ASSERT_EQ(voice().utterances.size(), 1u);
    const FakeVoice::Utterance &u = voice().utterances[0];
    EXPECT_FALSE(u.file);
    EXPECT_EQ(u.text, kMarked);
    EXPECT_EQ(u.speed, 1.5f);
    EXPECT_EQ(u.pitch, 0.8f);
    EXPECT_EQ(u.intonation, 1.2f);
    EXPECT_EQ(u.volume, 0.9f);
    EXPECT_EQ(f_.s().talk.lipsync, 0.5f);
    // Talk sets no request nor running flag.
    EXPECT_EQ(f_.s().talk.request, 0);
    EXPECT_EQ(f_.s().talk.running, 0);
}

TEST_F(Talk, AnEmptyCaptionShowsTheTalkTextAndSpeaksItsPlainText) {
    qorv::Drawing &caption = Caption();
    // Same markup as in the test without a drawing, but now the voice gets the stripped text: the
    // tags are removed only when a caption drawing is there.
    f_.c().Talk(kMarked, 1.0f, "", 1, 1, 1, 1, false);
    EXPECT_EQ(caption.GetTextAnalyzedByXmlA(), kPlain);
    ASSERT_EQ(voice().utterances.size(), 1u);
    EXPECT_EQ(voice().utterances[0].text, kPlain);
    // A null caption is an empty one; a null text an empty text.
    f_.c().Talk(nullptr, 1.0f, nullptr, 1, 1, 1, 1, false);
    // The previous talk left "Hello-there" here, so an empty result proves that the old caption
    // was replaced and not just left alone.
    EXPECT_EQ(caption.GetTextAnalyzedByXmlA(), "");
    ASSERT_EQ(voice().utterances.size(), 2u);
    EXPECT_EQ(voice().utterances[1].text, "");
}

TEST_F(Talk, AGivenCaptionIsShownAndTheTalkTextsPlainTextSpoken) {
    qorv::Drawing &caption = Caption();
    // Both strings carry markup and differ in wording, so the checks show that each is stripped
    // separately and neither takes the other's place.
    f_.c().Talk(kMarked, 1.0f, "Caption-<font g='1'>line</font>", 1, 1, 1, 1, false);
    EXPECT_EQ(caption.GetTextAnalyzedByXmlA(), "Caption-line");
    ASSERT_EQ(voice().utterances.size(), 1u);
    EXPECT_EQ(voice().utterances[0].text, kPlain);
}

// A caption shows while its talk is heard: a skipped talk, and a talk without text, show none.
TEST_F(Talk, ATalkNotHeardShowsNoCaption) {
    qorv::Drawing &caption = Caption();
    f_.c().Talk("before", 0.5f, "", 1, 1, 1, 1, false);
    ASSERT_EQ(caption.GetTextAnalyzedByXmlA(), "before");
    // A gain unlike the 0.5 passed below: it must still be 0.25 after both skipped calls, since a
    // skip leaves the gain alone too.
    f_.s().talk.lipsync = 0.25f;
    f_.c().Talk(kMarked, 0.5f, "", 1, 1, 1, 1, true);
    EXPECT_EQ(caption.GetTextAnalyzedByXmlA(), "before");
    f_.c().Talkfile("a.wav", 0.5f, "Shown", true);
    EXPECT_EQ(caption.GetTextAnalyzedByXmlA(), "before");
    EXPECT_EQ(f_.s().talk.lipsync, 0.25f);
    EXPECT_EQ(voice().utterances.size(), 1u);
    // Not skipped, only empty: the given caption is dropped and the old one cleared, but the voice
    // still receives an empty utterance and the gain is stored.
    f_.c().Talk("", 0.5f, "Without text", 1, 1, 1, 1, false);
    EXPECT_EQ(caption.GetTextAnalyzedByXmlA(), "");
    ASSERT_EQ(voice().utterances.size(), 2u);
    EXPECT_EQ(voice().utterances[1].text, "");
    EXPECT_EQ(f_.s().talk.lipsync, 0.5f);
}

TEST_F(Talk, ATalkFileShowsOnlyAGivenCaptionAndSharesTheGain) {
    qorv::Drawing &caption = Caption();
    f_.c().Talk("first", 0.5f, "", 1, 1, 1, 1, false);
    EXPECT_EQ(f_.c().Talkfile("voice/line1.wav", 0.75f, "", false), 0);
    // Nothing new in the caption: it still holds the talk's text.
    EXPECT_EQ(caption.GetTextAnalyzedByXmlA(), "first");
    EXPECT_EQ(f_.s().talk.lipsync, 0.75f);
    ASSERT_EQ(voice().utterances.size(), 2u);
    EXPECT_TRUE(voice().utterances[1].file);
    EXPECT_EQ(voice().utterances[1].text, "voice/line1.wav");
    f_.c().Talkfile("voice/line2.wav", 1.0f, "Second", false);
    EXPECT_EQ(caption.GetTextAnalyzedByXmlA(), "Second");
}

TEST_F(Talk, WithoutAVoiceTheGainIsStoredAndTheStatusesAreZero) {
    f_.a().SetVoice(nullptr);
    // With a drawing present the caption path runs as well, so it too must cope with having no
    // voice.
    Caption();
    EXPECT_EQ(f_.c().Talk("text", 0.5f, "", 1, 1, 1, 1, false), 0);
    EXPECT_EQ(f_.s().talk.lipsync, 0.5f);
    EXPECT_EQ(f_.c().Talkfile("a.wav", 0.25f, "", false), 0);
    EXPECT_EQ(f_.s().talk.lipsync, 0.25f);
    EXPECT_EQ(f_.c().GetStatusTalk(), 0);
    EXPECT_EQ(f_.c().GetStatusTalkfile(), 0);
}

TEST_F(Talk, StatusesAnswerFromTheVoice) {
    // 100 ms per character. Time passes only through Advance, so the end can be checked to the
    // millisecond: still speaking at 299, finished at 300.
    voice().SetClockMode(100);
    f_.c().Talk("abc", 1.0f, "", 1, 1, 1, 1, false); // 3 characters: 300 ms
    EXPECT_EQ(f_.c().GetStatusTalk(), 1);
    EXPECT_EQ(f_.c().GetStatusTalkfile(), 0);
    qorvtest::FakeClock::Advance(299);
    EXPECT_EQ(f_.c().GetStatusTalk(), 1);
    qorvtest::FakeClock::Advance(1);
    EXPECT_EQ(f_.c().GetStatusTalk(), 0);
    f_.c().Talkfile("a.wav", 1.0f, "", false); // 2 s
    EXPECT_EQ(f_.c().GetStatusTalkfile(), 1);
    // Each status answers for its own kind of utterance only, so a playing file does not count as
    // a talk.
    EXPECT_EQ(f_.c().GetStatusTalk(), 0);
    qorvtest::FakeClock::Advance(1999);
    EXPECT_EQ(f_.c().GetStatusTalkfile(), 1);
    qorvtest::FakeClock::Advance(1);
    EXPECT_EQ(f_.c().GetStatusTalkfile(), 0);
}

// The fake voice itself, as the tools and other tests rely on it.
TEST(TalkFakeVoice, ClockModeLevelAlternatesEveryTenthOfASecond) {
    qorvtest::FakeClock clock(5000);
    FakeVoice voice;
    voice.SetClockMode(100);
    EXPECT_EQ(voice.GetLevelVoice(), 0.0f);
    // Two Shift-JIS characters (lead and trail bytes) and one ASCII: 300 ms.
    voice.Speak("\x82\xa0\x82\xa2x", 1, 1, 1, 1);
    // Times are milliseconds since Speak. The level is 1 in even tenths of a second and 0 in odd
    // ones; at 300 the utterance is over, which the speaking flag shows.
    const struct {
        unsigned at;
        float level;
        bool speaking;
    } steps[] = {{0, 1, true},   {99, 1, true},  {100, 0, true},
                 {199, 0, true}, {200, 1, true}, {300, 0, false}};
    unsigned now = 0;
    for (const auto &step : steps) {
        // Advance takes a step, not a time, so the entries become steps of 0, 99, 1, 99, 1 and 100
        // ms.
        qorvtest::FakeClock::Advance(step.at - now);
        now = step.at;
        EXPECT_EQ(voice.GetLevelVoice(), step.level) << step.at;
        EXPECT_EQ(voice.GetStatusSpeak(), step.speaking) << step.at;
    }
    // Paused, the utterance stands still and is silent.
    voice.Speak("abc", 1, 1, 1, 1);
    qorvtest::FakeClock::Advance(150);
    voice.PauseVoice();
    EXPECT_EQ(voice.GetLevelVoice(), 0.0f);
    // Far longer than the 300 ms utterance: it can still be speaking only if paused time is not
    // counted.
    qorvtest::FakeClock::Advance(1000);
    EXPECT_TRUE(voice.GetStatusSpeak());
    voice.ResumeVoice();
    EXPECT_EQ(voice.GetLevelVoice(), 0.0f); // 150 ms in
    qorvtest::FakeClock::Advance(50);
    EXPECT_EQ(voice.GetLevelVoice(), 1.0f); // 200 ms in
    EXPECT_FALSE(voice.GetStatusSpeakfile());
    voice.StopVoice();
    // Stopped 200 ms into 300, so the status drops because of the stop and not because the time
    // ran out.
    EXPECT_FALSE(voice.GetStatus());
    EXPECT_EQ(voice.stops, 1);
    // A complete pair counts as one character, and a lead byte cut off from its trail byte counts
    // as another.
    EXPECT_EQ(FakeVoice::CodePoints("\x82\xa0\x82"), 2u);
}

TEST(TalkFakeVoice, InstalledForCharactersMadeAfterwards) {
    qorvtest::FakeClock clock(5000);
    qorvtest::NullDevice device;
    qorv::QorvObjectArgument argument;
    argument.device = device.get();
    FakeVoice::InstallForCharacters(50);
    qorv::Character character(argument);
    // The setting is shared by characters constructed later, so it is put back to 0 here;
    // otherwise the next character would also get a fake voice. The one already made keeps its
    // own.
    FakeVoice::InstallForCharacters(0);
    qorv::Character plain(argument);
    auto *voice = dynamic_cast<FakeVoice *>(qorv::CharacterTestAccess(character).Voice());
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(dynamic_cast<FakeVoice *>(qorv::CharacterTestAccess(plain).Voice()), nullptr);
    // Four characters at the installed 50 ms each.
    character.Talk("abcd", 1.0f, "", 1, 1, 1, 1, false); // 200 ms
    qorvtest::FakeClock::Advance(199);
    EXPECT_EQ(character.GetStatusTalk(), 1);
    qorvtest::FakeClock::Advance(1);
    EXPECT_EQ(character.GetStatusTalk(), 0);
}

} // namespace
