// A file's name is its own bytes: a script in a folder whose name Shift-JIS cannot spell (café,
// Müller, niño, €, an emoji) finds its files by every road the player takes (beside the script,
// an absolute path, a search path, the data folder, an archive's member) and writes its log in
// such a folder, under LC_ALL=C and C.UTF-8 alike; a Japanese folder still works. Played by the
// player on the NULL driver on a stepped clock.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "FakeClock.h"
#include "PlayerLogSupport.h"
#include "QorvPlayer.h"
#include "SoundTestSupport.h"
#include "TempDir.h"
#include "ZipTestArchive.h"
#include "foundation/TextEncoding.h"
#include "sound/Sound.h"

namespace {

using audiotest::Chunk;
using audiotest::FmtBody;
using audiotest::WaveImage;

// A tenth of a second of 16-bit mono sound at 8000 Hz, none of it silent.
std::string Tone() {
    std::string samples;
    for (int i = 0; i < 800; ++i)
        samples += std::string(1, static_cast<char>(i % 2 ? 0x10 : 0xF0)) + "\x20";
    return WaveImage({{"fmt ", FmtBody(1, 8000, 16)}, {"data", samples}});
}

std::wstring Wide(const std::string &utf8) {
    std::wstring wide;
    qorv::ConvertMultiByteToWide(utf8, wide, qorv::CODE_KIND_UTF8);
    return wide;
}

class FileNameRoads : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder_.Enter("english")); }
    void TearDown() override { std::setlocale(LC_ALL, "C"); }

    // The show's folder `name` under the fixture's folder, with a file for each road, and a
    // configuration whose data folder and log folder lie in it.
    std::string MakeShow(const std::string &name) {
        const qorvtest::TempDir &dir = folder_.dir();
        const std::string top = dir.path() + "/" + name;
        dir.write(name + "/beside.wav", Tone());
        dir.write(name + "/abs/absolute.wav", Tone());
        dir.write(name + "/search/searched.wav", Tone());
        dir.write(name + "/data/indata.wav", Tone());
        ziptest::Member packed;
        packed.name = "packed.wav";
        packed.data = Tone();
        dir.write(name + "/packed.zip", ziptest::BuildArchive({packed}));
        dir.write(name + "/log/.keep", "");
        dir.write("VynConfig.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VynCoreConfig>\n"
                                   "  <Item name=\"DriverType\" type=\"int\">0</Item>\n"
                                   "  <Item name=\"Language\" type=\"char\">English</Item>\n"
                                   "  <Item name=\"VSync\" type=\"bool\">false</Item>\n"
                                   "  <Item name=\"DefaultDataPath\" type=\"path\">" +
                                       top +
                                       "/data/</Item>\n  <Group name=\"Log\">\n"
                                       "    <Item name=\"LogLevel\" type=\"int\">4</Item>\n"
                                       "    <Item name=\"LogOutputPath\" type=\"path\">" +
                                       top + "/log/</Item>\n  </Group>\n</VynCoreConfig>\n");
        return dir.write(name + "/show.qorv3", "//! QORV Version 3.0, encoding = \"utf-8\"\n"
                                               "sound:open(name=a, filename=beside.wav)\n"
                                               "sound:open(name=b, filename=\"" +
                                                   top +
                                                   "/abs/absolute.wav\")\n"
                                                   "sound:open(name=c, filename=searched.wav)\n"
                                                   "sound:open(name=d, filename=indata.wav)\n"
                                                   "sound:open(name=e, filename=packed.zip)\n"
                                                   "wait(time=0.2)\n");
    }

    // Plays the script to its end with `search` as the one search path; the log's lines.
    std::vector<std::string> Play(const std::string &script, const std::string &search,
                                  const std::string &logFolder) {
        std::unique_ptr<qorv::QorvPlayer> player(qorv::createQorvplayer(160, 120, false));
        const std::wstring searchWide = Wide(search);
        const wchar_t *const searchPaths[] = {searchWide.c_str(), nullptr};
        EXPECT_TRUE(player->playScriptFile(Wide(script).c_str(), searchPaths, false));
        bool ended = false;
        for (int frame = 0; frame < 200 && !ended; ++frame) {
            qorvtest::FakeClock::Advance(50);
            player->Draw();
            ended = player->didPlayEnd();
        }
        EXPECT_TRUE(ended);
        for (const char *sound : {"a", "b", "c", "d", "e"}) {
            const qorv::Sound *found = player->getSoundByname(sound);
            EXPECT_TRUE(found != nullptr && found->IsDataLoaded()) << "sound " << sound;
        }
        player.reset();
        return playertest::ReadLines(logFolder + "/VynPlayer.log");
    }

    playertest::NoDisplay noDisplay_;
    qorvtest::FakeClock clock_{1000};
    playertest::FixtureFolder folder_;
};

} // namespace

TEST_F(FileNameRoads, EveryRoadFindsAFileInAFolderShiftJisCannotSpell) {
    const char *const names[] = {"café", "Müller", "niño", "€", "\xF0\x9F\x8E\xAD", "日本語"};
    const char *const locales[] = {"C", "C.UTF-8"};
    for (const char *locale : locales) {
        ASSERT_NE(std::setlocale(LC_ALL, locale), nullptr) << locale;
        for (const char *name : names) {
            SCOPED_TRACE(std::string(locale) + " " + name);
            const std::string script = MakeShow(std::string(locale) + "-" + name);
            const std::string top = folder_.dir().path() + "/" + locale + "-" + name;
            const std::vector<std::string> log = Play(script, top + "/search", top + "/log");
            // Every sound is loaded, and the log is in the folder of that name and tells of
            // nothing missing.
            ASSERT_FALSE(log.empty());
            EXPECT_EQ(playertest::CountContaining(log, "[ERROR"), 0);
            EXPECT_EQ(playertest::CountContaining(log, "[WARNING"), 0);
            EXPECT_EQ(playertest::CountContaining(log, "Starting script execution."), 1);
        }
    }
}
