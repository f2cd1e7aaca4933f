// The movie object on a player with the NULL driver, stepped 16 ms a frame on a fake clock (so
// the engine runs at 60 updates a second and one update moves a playing movie by 166,666 units):
// loading, ranges, repeats, speeds, waits, pauses, jumps, reopening, skipping, the log lines,
// and what its sound track is told (a recording sound in place of the real one).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "FakeClock.h"
#include "MovieFixtures.h"
#include "PlayerLogSupport.h"
#include "QorvPlayer.h"
#include "QorvPlayerTestAccess.h"
#include "TempDir.h"
#include "scene/Movie.h"
#include "scene/MovieSound.h"

using qorv::E_MOVIE_STATUS_PAUSE;
using qorv::E_MOVIE_STATUS_PLAY;
using qorv::E_MOVIE_STATUS_STOP;
using qorv::Movie;

namespace {

// Stream times count units of 100 ns, so one second is 10,000,000 of them and the 3 s file is
// 30,000,000 long.
constexpr qorv::STREAM_TIME kSecond = 10000000;

// Records every call as one line of text.
class RecordingSound : public qorv::MovieSound {
public:
    // The list is shared because the factory may make several sounds in one test: all of them
    // append to the same record, and the record stays readable after a sound is gone.
    explicit RecordingSound(std::shared_ptr<std::vector<std::string>> calls)
        : calls_(std::move(calls)) {}
    // The call is recorded before the samples are looked at, so an Open with null pcm still leaves
    // its line, and then reports failure.
    bool Open(qorv::uCHAR8 *pcm, qorv::uINT32 size, qorv::uINT32 rate, qorv::uINT32 bits,
              qorv::uINT32 channels) override {
        std::ostringstream line;
        line << "Open " << size << " " << rate << " " << bits << " " << channels;
        calls_->push_back(line.str());
        return pcm != nullptr;
    }
    // Stream formatting drops the decimals of whole numbers and writes the flag as 0 or 1, so a
    // play from 0 to 3 s, once, without skipping reads "Play 0 3 1 0". The expected texts in the
    // tests depend on this.
    bool Play(float from, float to, qorv::uINT32 repeat, bool skipscript) override {
        std::ostringstream line;
        line << "Play " << from << " " << to << " " << repeat << " " << skipscript;
        calls_->push_back(line.str());
        return true;
    }
    // std::to_string gives six decimals, unlike the stream in Play, so a jump to 3 s is recorded
    // as "Goto 3.000000".
    bool Goto(float seconds) override {
        calls_->push_back("Goto " + std::to_string(seconds));
        return true;
    }
    bool Pause() override {
        calls_->push_back("Pause");
        return true;
    }
    bool Resume() override {
        calls_->push_back("Resume");
        return true;
    }
    bool Stop() override {
        calls_->push_back("Stop");
        return true;
    }

private:
    std::shared_ptr<std::vector<std::string>> calls_;
};

// The movies every test uses, made once.
struct Files {
    qorvtest::TempDir dir;
    std::string thirds; // 3 s, 320 × 240, red / lime / blue, PCM sound
    std::string large;  // 640 × 480, no sound
    std::string flat;   // 100 × 10
    std::string text;   // not a movie
    // Becomes true only when all three movies were made. It does not cover the text file, which is
    // written either way.
    bool ok = false;
};

// The initialiser of the static pointer runs on the first call only, so the first test pays for
// encoding the movies and later ones reuse the same paths. Tests must treat these files as
// read-only, since a change would reach the tests that follow.
Files &TheFiles() {
    static Files *files = [] {
        auto *f = new Files;
        f->thirds = f->dir.file("thirds.avi");
        f->large = f->dir.file("large.avi");
        f->flat = f->dir.file("flat.avi");
        // The && chain stops at the first movie that cannot be made and leaves ok false, which
        // fails SetUp for each test of this fixture instead of letting it run on missing files.
        f->ok = movietest::MakeColourThirds(f->thirds, "320x240", true) &&
                movietest::MakeColourThirds(f->large, "640x480", false) &&
                movietest::MakeMovie(f->flat,
                                     {"-f", "lavfi", "-i",
                                      "testsrc2=size=100x10:rate=30:duration=1", "-c:v", "mpeg4"});
        f->text = f->dir.write("notes.avi", "These are notes, not a movie.\n");
        return f;
    }();
    return *files;
}

// Gives each test a player, a clock and a call list of its own, while the movie files are shared.
// Tests take movies from NewMovie, move time with Step, and then compare the movie's state, the
// recorded sound calls and the log lines.
class MovieObject : public ::testing::Test {
protected:
    // The order matters: DISPLAY is removed, the fixture folder entered and the sound factory
    // installed before the player is created, so the player and its movies start out under those
    // conditions. A failed ASSERT here makes gtest skip the test body but still run TearDown,
    // which copes with a player that was never made.
    void SetUp() override {
        ASSERT_TRUE(TheFiles().ok);
        const char *display = std::getenv("DISPLAY");
        if (display != nullptr) {
            // The value is copied because the pointer from getenv may not be used after unsetenv.
            // The separate flag keeps a variable that was set but empty apart from one that was
            // not set.
            savedDisplay_ = display;
            hadDisplay_ = true;
        }
        unsetenv("DISPLAY");
        ASSERT_TRUE(folder_.Enter("english"));
        calls_ = std::make_shared<std::vector<std::string>>();
        if (UseRecordingSound()) {
            // The local copy lets the lambda hold the shared list itself; capturing the member
            // would capture the fixture's this pointer instead.
            auto calls = calls_;
            qorv::MovieSound::SetFactoryForTesting(
                [calls] { return std::make_unique<RecordingSound>(calls); });
        }
        player_ = std::unique_ptr<qorv::QorvPlayer>(qorv::createQorvplayer(160, 120, false));
        access_ = std::make_unique<qorv::QorvPlayerTestAccess>(*player_);
        ASSERT_TRUE(access_->CanVideoEngineBeUsed());
        // One frame is drawn before the test body, so the update counts in the tests start on a
        // player that has already run once.
        Step(1);
    }
    void TearDown() override {
        // The access object was built on a reference to the player, so it goes first. The factory
        // is reset because it is static and would otherwise still be in place for MovieWithSound,
        // which needs the real sound.
        access_.reset();
        player_.reset();
        qorv::MovieSound::SetFactoryForTesting(nullptr);
        if (hadDisplay_) {
            setenv("DISPLAY", savedDisplay_.c_str(), 1);
        }
    }
    // SetUp asks this after the object is fully constructed, so the answer of a derived fixture
    // counts.
    virtual bool UseRecordingSound() const { return true; }

    // n engine frames of 16 ms.
    void Step(int n) {
        for (int i = 0; i < n; ++i) {
            // The clock moves before the draw, so each frame sees 16 ms gone by. Drawing without
            // advancing would give the engine no time to account for.
            clock_.Advance(16);
            player_->Draw();
        }
    }
    // Updates until the movie is no longer playing (at most `limit`); their count.
    int UpdatesUntilStopped(Movie *movie, int limit = 2000) {
        // The status is tested before each step, so the update that ends the movie is counted, and
        // a movie that is not playing gives 0. A pause ends the loop as well. The limit keeps a
        // movie that never ends from hanging the test; the longest finite play here takes 543
        // updates, well below 2000.
        int updates = 0;
        while (movie->GetMovieStatus() == E_MOVIE_STATUS_PLAY && updates < limit) {
            Step(1);
            ++updates;
        }
        return updates;
    }
    // Movies are added through the player, and the tests never delete the pointer. Several movies
    // of the same name can exist in one test, as the loops over cases make one each.
    Movie *NewMovie(const char *name = "m") {
        Movie *movie = access_->AddMovie();
        movie->SetName(name);
        return movie;
    }
    int Calls(const std::string &prefix) const {
        int count = 0;
        for (const std::string &call : *calls_) {
            // Matches the beginning only, so "Goto" counts jumps to any time, while a longer
            // prefix such as "Play 0 2 3 1" picks out one set of arguments. A call shorter than
            // the prefix does not match.
            count += call.compare(0, prefix.size(), prefix) == 0 ? 1 : 0;
        }
        return count;
    }
    std::vector<std::string> Log() const { return folder_.LogLines(); }

    // The clock and the folder are declared before the player, so they exist before it and are
    // destroyed after it.
    qorvtest::FakeClock clock_{100000};
    playertest::FixtureFolder folder_;
    std::unique_ptr<qorv::QorvPlayer> player_;
    std::unique_ptr<qorv::QorvPlayerTestAccess> access_;
    std::shared_ptr<std::vector<std::string>> calls_;
    std::string savedDisplay_;
    bool hadDisplay_ = false;
};

TEST_F(MovieObject, TheTextureIsThePowerOfTwoAboveTheFrame) {
    struct Case {
        std::string path;
        unsigned width, height, textureWidth, textureHeight;
        float u, v;
    };
    // U and V are the part of the texture the frame fills: 320/512 = 0.625 and 240/256 = 0.9375,
    // or 100/128 = 0.78125 and 10/16 = 0.625. No case has a side that is already a power of two.
    const Case cases[] = {
        {TheFiles().thirds, 320, 240, 512, 256, 0.625f, 0.9375f},
        {TheFiles().large, 640, 480, 1024, 512, 0.625f, 0.9375f},
        {TheFiles().flat, 100, 10, 128, 16, 0.78125f, 0.625f},
    };
    for (const Case &c : cases) {
        Movie *movie = NewMovie();
        ASSERT_TRUE(movie->Open(c.path.c_str())) << c.path;
        EXPECT_EQ(movie->GetMovieWidth(), c.width);
        EXPECT_EQ(movie->GetMovieHeight(), c.height);
        EXPECT_EQ(movie->GetTextureWidth(), c.textureWidth);
        EXPECT_EQ(movie->GetTextureHeight(), c.textureHeight);
        EXPECT_FLOAT_EQ(movie->GetU(), c.u);
        EXPECT_FLOAT_EQ(movie->GetV(), c.v);
        EXPECT_NE(movie->GetTexture(), nullptr);
        EXPECT_EQ(movie->GetMovieStatus(), E_MOVIE_STATUS_STOP);
        EXPECT_EQ(movie->GetFrameRate(), 30);
        // One second divided by 30 frames is 333,333.33 units, and the fraction is dropped.
        EXPECT_EQ(movie->GetTimePerFrame(), 333333);
    }
    const std::vector<std::string> log = Log();
    EXPECT_EQ(playertest::CountContaining(log, "Movie: Movie file loading completed. FILE=[" +
                                                   TheFiles().thirds +
                                                   "], W=[320], H=[240], FPS=[30]"),
              1);
}

TEST_F(MovieObject, RangesRepeatsAndSpeedsEndAtTheUpdateTheirTimesGive) {
    // 166,666 units an update at speed 1: the 3 s file (30,000,000) ends at the 181st update
    // (180 reach 29,999,880); one second at the 61st; speed 2 moves 333,332 and ends at the
    // 91st; a second play starts again from the from point.
    struct Case {
        float from, to, speed;
        unsigned repeat;
        int updates; // until stopped
        const char *what;
    };
    // A to of 0 means the end of the file. The repeats add up whole plays, because the update that
    // ends a play only returns to the from point and carries no remainder over: 3 × 181 = 543.
    // From 1 s to the end is 20,000,000 units, where 120 updates reach 19,999,920, so each play
    // takes 121 and two take 242.
    const Case cases[] = {
        {0, 0, 1, 1, 181, "the whole file once"},
        {0, 0, 1, 3, 543, "three times"},
        {1, 2, 1, 1, 61, "one second of it"},
        {1, 0, 1, 2, 242, "from 1 s to the end twice"},
        {5, 2, 1, 1, 1, "from 5 to 2: nothing after the end"},
        {0, 0, 0, 1, 181, "speed 0 plays at 1"},
        {0, 0, -1, 1, 181, "a negative speed plays at 1"},
        {0, 0, 2, 1, 91, "speed 2"},
    };
    for (const Case &c : cases) {
        Movie *movie = NewMovie();
        ASSERT_TRUE(movie->Open(TheFiles().thirds.c_str()));
        ASSERT_TRUE(movie->Play(c.from, c.to, c.speed, c.repeat, false)) << c.what;
        EXPECT_EQ(movie->GetPlayKind(), 1) << c.what;
        EXPECT_EQ(UpdatesUntilStopped(movie), c.updates) << c.what;
        EXPECT_EQ(movie->GetMovieStatus(), E_MOVIE_STATUS_STOP) << c.what;
        EXPECT_EQ(movie->GetPlayKind(), 0) << c.what;
    }
    // Five plays of the file take 905 updates, so 1000 of them pass the end of the file several
    // times before the test stops the movie itself.
    Movie *endless = NewMovie();
    ASSERT_TRUE(endless->Open(TheFiles().thirds.c_str()));
    ASSERT_TRUE(endless->Play(0, 0, 1, 0, false));
    EXPECT_EQ(UpdatesUntilStopped(endless, 1000), 1000) << "repeat 0 loops until stopped";
    EXPECT_TRUE(endless->Stop());
}

TEST_F(MovieObject, PlayingForwardNeverSeeksAndTheSoundIsNotMovedAtSpeedOne) {
    Movie *movie = NewMovie();
    ASSERT_TRUE(movie->Open(TheFiles().thirds.c_str()));
    // Fatal on purpose, since front() on an empty list would be undefined.
    ASSERT_EQ(calls_->size(), 1u);
    // 3 s of 16-bit stereo at 44,100 a second.
    EXPECT_EQ(calls_->front(), "Open 529200 44100 16 2");
    ASSERT_TRUE(movie->Play(0, 0, 1, 1, false));
    EXPECT_EQ(UpdatesUntilStopped(movie), 181);
    EXPECT_EQ(movie->GetSeekCount(), 0u);
    // The whole list is compared, so an extra Goto during normal playing would fail here. The
    // sound gets the resolved end, 3 s, and not the 0 that was passed to Play.
    const std::vector<std::string> expected = {"Open 529200 44100 16 2", "Play 0 3 1 0", "Stop"};
    EXPECT_EQ(*calls_, expected);

    // At speed 2 the sound falls behind and is moved now and then.
    calls_->clear();
    ASSERT_TRUE(movie->Play(0, 0, 2, 1, false));
    Step(20);
    // Each update moves the movie 333,332 units, about twice what a sound at normal speed covers
    // in that time. The bounds demand that the sound is corrected several times, but not on each
    // of the 20 updates, which would break it up audibly.
    const int jumps = Calls("Goto");
    EXPECT_GT(jumps, 3);
    EXPECT_LT(jumps, 20);
    ASSERT_TRUE(movie->Pause());
    ASSERT_TRUE(movie->Resume());
    ASSERT_TRUE(movie->Stop());
    // Without at least three entries, end() - 3 would point before the start of the list.
    ASSERT_GE(calls_->size(), 3u);
    const std::vector<std::string> tail(calls_->end() - 3, calls_->end());
    EXPECT_EQ(tail, (std::vector<std::string>{"Pause", "Resume", "Stop"}));
}

TEST_F(MovieObject, AWaitTimeEndsThePlayThere) {
    struct Case {
        float time;
        int updates;
    };
    // 2.0 s: 20,000,000 is reached at the 121st update; 3.0 s is the end of the file.
    for (const Case &c : {Case{2.0f, 121}, Case{3.0f, 181}}) {
        Movie *movie = NewMovie();
        ASSERT_TRUE(movie->Open(TheFiles().thirds.c_str()));
        ASSERT_TRUE(movie->Play(0, 0, 1, 1, false));
        movie->SetPlayAsync(true, c.time);
        EXPECT_TRUE(movie->GetPlayAsync());
        // The wait time becomes the to point of the running play, so it has to be set after Play.
        // Both products, 20,000,000 and 30,000,000, are exact in a float, so the comparison needs
        // no tolerance.
        EXPECT_EQ(movie->GetPlayToPoint(), static_cast<qorv::STREAM_TIME>(c.time * kSecond));
        EXPECT_TRUE(movie->IsWaitingStatePlay());
        // Waiting for a Play and waiting for a PlayFile are separate states, and setting the first
        // must not set the second.
        EXPECT_FALSE(movie->IsWaitingStatePlayFile());
        EXPECT_EQ(UpdatesUntilStopped(movie), c.updates) << c.time;
        EXPECT_FALSE(movie->IsWaitingStatePlay());
    }
}

TEST_F(MovieObject, PauseFreezesTheFrameAndResumeGoesOn) {
    Movie *movie = NewMovie();
    ASSERT_TRUE(movie->Open(TheFiles().thirds.c_str()));
    EXPECT_FALSE(movie->Pause()) << "a stopped movie does not pause";
    EXPECT_EQ(movie->GetMovieStatus(), E_MOVIE_STATUS_STOP);
    ASSERT_TRUE(movie->Play(0, 0, 1, 1, false));
    EXPECT_FALSE(movie->Resume()) << "a playing movie does not resume";
    Step(30);
    ASSERT_TRUE(movie->Pause());
    EXPECT_EQ(movie->GetMovieStatus(), E_MOVIE_STATUS_PAUSE);
    // A paused movie still counts as one being waited for, though this test sets no wait itself.
    EXPECT_TRUE(movie->IsWaitingStatePlay());
    const qorv::STREAM_TIME frozen = movie->GetPlayNowPoint();
    EXPECT_EQ(frozen, 30 * 166666);
    Step(30);
    EXPECT_EQ(movie->GetPlayNowPoint(), frozen);
    ASSERT_TRUE(movie->Resume());
    EXPECT_EQ(movie->GetMovieStatus(), E_MOVIE_STATUS_PLAY);
    // The 30 updates before the pause and these 151 make the usual 181, so the 30 frames spent
    // paused cost the movie nothing.
    EXPECT_EQ(UpdatesUntilStopped(movie), 151);
}

TEST_F(MovieObject, GotoPastTheEndCountsTheEndOfOnePlay) {
    Movie *movie = NewMovie();
    ASSERT_TRUE(movie->Open(TheFiles().thirds.c_str()));
    ASSERT_TRUE(movie->Play(1, 0, 1, 2, false));
    Step(10);
    calls_->clear();
    // The target of 10 s is cut to the end of the file, and the sound is sent to the cut time too.
    // The jump itself ends nothing; the next update finds the end reached and uses up one of the
    // two plays.
    ASSERT_TRUE(movie->Goto(10.0f));
    EXPECT_EQ(movie->GetPlayNowPoint(), 3 * kSecond);
    Step(1);
    // The first play ended: back to the from point, still playing.
    EXPECT_EQ(movie->GetMovieStatus(), E_MOVIE_STATUS_PLAY);
    EXPECT_EQ(movie->GetPlayNowPoint(), kSecond);
    EXPECT_EQ(movie->GetRepeat(), 1u);
    EXPECT_EQ(*calls_, (std::vector<std::string>{"Goto 3.000000", "Goto 1.000000"}));
    // This is the last play, so the same jump past the end now stops the movie instead of
    // returning it to 1 s.
    ASSERT_TRUE(movie->Goto(3.5f));
    Step(1);
    EXPECT_EQ(movie->GetMovieStatus(), E_MOVIE_STATUS_STOP);
    // A negative time is the start.
    ASSERT_TRUE(movie->Goto(-2.0f));
    EXPECT_EQ(movie->GetPlayNowPoint(), 0);
}

TEST_F(MovieObject, PlayWhilePlayingTakesTheRangeButIsRefused) {
    Movie *movie = NewMovie();
    ASSERT_TRUE(movie->Open(TheFiles().thirds.c_str()));
    ASSERT_TRUE(movie->Play(0, 0, 1, 1, false));
    Step(30);
    calls_->clear();
    // The false result does not mean nothing changed: range, speed and repeat are replaced and the
    // position drops from 30 updates in to 0, which is not the new from point. Only the status,
    // the play kind and the sound stay as they were.
    EXPECT_FALSE(movie->Play(1, 2, 2, 3, false));
    EXPECT_EQ(movie->GetPlayNowPoint(), 0);
    EXPECT_EQ(movie->GetPlayFromPoint(), kSecond);
    EXPECT_EQ(movie->GetPlayToPoint(), 2 * kSecond);
    EXPECT_FLOAT_EQ(movie->GetPlaySpeed(), 2.0f);
    EXPECT_EQ(movie->GetRepeat(), 3u);
    EXPECT_EQ(movie->GetPlayKind(), 1);
    EXPECT_EQ(movie->GetMovieStatus(), E_MOVIE_STATUS_PLAY);
    EXPECT_TRUE(calls_->empty()) << "the sound is not restarted";
}

TEST_F(MovieObject, SkippingThroughEndsThePlayAtOnce) {
    Movie *movie = NewMovie();
    ASSERT_TRUE(movie->Open(TheFiles().thirds.c_str()));
    // Skipping sets the position to the to point and leaves a single play, so one update is enough
    // to finish. The sound still receives the repeat as it was asked for, 3, with the skip flag as
    // the last 1.
    ASSERT_TRUE(movie->Play(0, 2, 1, 3, true));
    EXPECT_EQ(movie->GetPlayNowPoint(), 2 * kSecond);
    EXPECT_EQ(movie->GetRepeat(), 1u);
    EXPECT_EQ(Calls("Play 0 2 3 1"), 1) << "the sound is told to skip";
    EXPECT_EQ(UpdatesUntilStopped(movie), 1);
}

TEST_F(MovieObject, ReopeningReleasesTheFirstFileAndShowsFullScreenAgain) {
    Movie *movie = NewMovie();
    ASSERT_TRUE(movie->Open(TheFiles().thirds.c_str()));
    // Kept only to compare addresses; after the second Open the texture must not be used through
    // this pointer.
    irr::video::ITexture *first = movie->GetTexture();
    movie->RedirectOutput(1); // as a movie plate asks
    ASSERT_TRUE(movie->Play(0, 0, 1, 1, false));
    Step(5);
    ASSERT_TRUE(movie->Open(TheFiles().large.c_str()));
    EXPECT_EQ(movie->GetRedirectOutput(), qorv::E_MOVIE_REDIRECT_FULLSCREEN);
    EXPECT_EQ(movie->GetMovieStatus(), E_MOVIE_STATUS_STOP);
    EXPECT_EQ(movie->GetPlayKind(), 0);
    EXPECT_EQ(movie->GetMovieWidth(), 640u);
    EXPECT_NE(movie->GetTexture(), first);
    EXPECT_NE(movie->GetTexture(), nullptr);

    // A missing file fails before anything is let go: the movie plays on.
    ASSERT_TRUE(movie->Play(0, 0, 1, 1, false));
    Step(5);
    EXPECT_FALSE(movie->Open(TheFiles().dir.file("missing.avi").c_str()));
    EXPECT_EQ(movie->GetMovieStatus(), E_MOVIE_STATUS_PLAY);
    EXPECT_EQ(movie->GetMovieWidth(), 640u);
    Step(5);
    // Five updates before the failed Open and five after it: the refused call neither reset nor
    // delayed the position.
    EXPECT_EQ(movie->GetPlayNowPoint(), 10 * 166666);

    // A file that is no movie fails after the release: the movie is left unusable.
    EXPECT_FALSE(movie->Open(TheFiles().text.c_str()));
    EXPECT_EQ(movie->GetMovieStatus(), E_MOVIE_STATUS_STOP);
    EXPECT_FALSE(movie->Play(0, 0, 1, 1, false));
    EXPECT_FALSE(movie->IsRunning());
    const std::vector<std::string> log = Log();
    EXPECT_GE(playertest::CountContaining(log, "[ERROR  ]"), 1);
    EXPECT_EQ(playertest::CountContaining(log, "Movie: The movie file cannot be read. [" +
                                                   TheFiles().text + "]"),
              1);
}

TEST_F(MovieObject, CommandsOnAnUnloadedMovieAreRefusedWithTheirLines) {
    Movie *movie = NewMovie();
    EXPECT_FALSE(movie->Play(0, 0, 1, 1, false));
    EXPECT_FALSE(movie->Stop());
    EXPECT_FALSE(movie->Pause());
    EXPECT_FALSE(movie->Resume());
    EXPECT_FALSE(movie->Goto(1.0f));
    EXPECT_FALSE(movie->Open(nullptr));
    const std::string missing = TheFiles().dir.file("missing.avi");
    EXPECT_FALSE(movie->Open(missing.c_str()));
    EXPECT_TRUE(movie->IsNotLoad());
    EXPECT_EQ(movie->GetTexture(), nullptr);
    const std::vector<std::string> log = Log();
    // The lines are looked for in the order in which the commands were given above, so a line
    // logged out of turn counts as not found.
    const std::vector<int> order =
        playertest::FindInOrder(log, {"Movie: Movie file has not been loaded. *Play",
                                      "Movie: Movie file has not been loaded. *Stop",
                                      "Movie: Movie file has not been loaded. *Pause",
                                      "Movie: Movie file has not been loaded. *Resume",
                                      "Movie: Movie file has not been loaded. *Goto"});
    for (int at : order) {
        EXPECT_GE(at, 0);
        EXPECT_NE(log[static_cast<std::size_t>(at)].find("[ERROR  ]"), std::string::npos);
    }
    // Told once: the sound track is not looked for in a file that is not there.
    EXPECT_EQ(playertest::CountContaining(log, "Movie: Cannot find movie file. " + missing), 1);
}

TEST_F(MovieObject, FilesThatAreNoMovieAreRefusedWithAnErrorLine) {
    // The real movie is read so that its first 100 bytes can serve as a file that starts like an
    // AVI but breaks off. The other cases are an empty file, plain text and a valid sound file
    // without a picture.
    const std::string bytes = qorvtest::TempDir::read(TheFiles().thirds);
    qorvtest::TempDir dir;
    const std::string audioOnly = dir.file("sine.wav");
    ASSERT_TRUE(movietest::MakeMovie(audioOnly, movietest::Sine440(1.0)));
    const std::string files[] = {
        dir.write("empty.avi", ""),
        TheFiles().text,
        audioOnly,
        dir.write("header.avi", bytes.substr(0, 100)),
    };
    for (const std::string &file : files) {
        Movie *movie = NewMovie();
        EXPECT_FALSE(movie->Open(file.c_str())) << file;
        EXPECT_TRUE(movie->IsNotLoad()) << file;
        EXPECT_EQ(movie->GetTexture(), nullptr) << file;
        // The log is read anew for each file, after its Open. The path in the searched line keeps
        // the refusals of the earlier files out of the count.
        const std::vector<std::string> log = Log();
        const std::string line = "Movie: The movie file cannot be read. [" + file + "]";
        EXPECT_EQ(playertest::CountContaining(log, line), 1) << file;
        for (const std::string &entry : log) {
            if (entry.find(line) != std::string::npos) {
                EXPECT_NE(entry.find("[ERROR  ]"), std::string::npos) << entry;
            }
        }
    }
}

TEST_F(MovieObject, FramesCountAndWaitsHoldTheScript) {
    // A script of plain lines (its start makes the objects anew), held while the waited-for
    // movie plays.
    std::wstring text = L"//! QORV Version 3.0\n";
    for (int i = 0; i < 6; ++i) {
        text += L"captionout()\n";
    }
    ASSERT_TRUE(player_->playScript(&text[0], nullptr, false));
    // The script has to start before NewMovie: a movie added earlier would belong to the objects
    // that this start replaces.
    Step(1);

    Movie *movie = NewMovie();
    EXPECT_FLOAT_EQ(movie->GetTimeFromNumberOfFrames(30.0f), 0.0f) << "nothing loaded";
    ASSERT_TRUE(movie->Open(TheFiles().thirds.c_str()));
    // 30 frames of 333,333 units are 9,999,990 units, or 0.999999 s. The float comparison is tight
    // enough to tell this from a full second.
    EXPECT_FLOAT_EQ(movie->GetTimeFromNumberOfFrames(30.0f), 0.999999f);
    EXPECT_FLOAT_EQ(movie->GetTimeFromNumberOfFrames(0.0f), 0.0f);
    EXPECT_FLOAT_EQ(movie->GetTimeFromNumberOfFrames(-3.0f), 0.0f);

    ASSERT_TRUE(movie->PlayFile(TheFiles().thirds.c_str(), 0, 0, 1, 1, false));
    EXPECT_EQ(movie->GetPlayKind(), 2);
    // The negative time sets no earlier end: the movie still plays to the end of the file, at the
    // 181st update. The steps below total 2, then 152 while it is still playing, then 192, which
    // leaves the script some updates to move on after the movie has stopped.
    movie->SetPlayFileAsync(true, -1.0f);
    Step(2);
    const std::int32_t held = access_->ProgressCounter();
    // The script has six lines, so a counter below 6 shows that it was held partway and has
    // something left to run once the wait is over.
    EXPECT_LT(held, 6);
    Step(150);
    EXPECT_EQ(access_->ProgressCounter(), held);
    EXPECT_EQ(movie->GetMovieStatus(), E_MOVIE_STATUS_PLAY);
    Step(40);
    EXPECT_EQ(movie->GetMovieStatus(), E_MOVIE_STATUS_STOP);
    EXPECT_GT(access_->ProgressCounter(), held);
}

// The real sound track, played silently by the sound device without a card.
class MovieWithSound : public MovieObject {
protected:
    // SetUp then installs no factory, so the movies make their own sound and calls_ stays empty.
    bool UseRecordingSound() const override { return false; }
};

TEST_F(MovieWithSound, ATrackPlaysAndAMovieWithoutOneSaysSo) {
    Movie *movie = NewMovie();
    ASSERT_TRUE(movie->Open(TheFiles().thirds.c_str()));
    ASSERT_TRUE(movie->Play(0, 0, 1, 1, false));
    // The same 181 updates as with the recording sound: a real track does not change the pace of
    // the picture.
    EXPECT_EQ(UpdatesUntilStopped(movie), 181);
    ASSERT_TRUE(movie->Open(TheFiles().large.c_str()));
    const std::vector<std::string> log = Log();
    EXPECT_EQ(playertest::CountContaining(log, "Movie: The movie plays without sound. [" +
                                                   TheFiles().thirds),
              0);
    // The line comes from Open alone, as this file is never played here.
    EXPECT_EQ(playertest::CountContaining(log, "Movie: The movie plays without sound. [" +
                                                   TheFiles().large),
              1);
}

} // namespace
