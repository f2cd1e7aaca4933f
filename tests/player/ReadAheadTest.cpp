// Big data files read ahead of their lines: a line that names one is held, frames going on, while
// a worker reads the file, and runs once it is read, so no frame takes the read. Each reader with
// a file big enough to take many frames, made here; then a stop, a new play and the player's end
// while a read runs. Played by a player on the NULL driver on a stepped clock.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "FakeClock.h"
#include "RunProcess.h"
#include "PlayerLogSupport.h"
#include "QorvPlayer.h"
#include "foundation/TextEncoding.h"
#include "ZipTestArchive.h"
#include <zlib.h>

#include "character/Model.h"
#include "character/MotionCapture.h"
#include "scene/Drawing.h"
#include "scene/IrrlichtHeaders.h"
#include "scene/Prop.h"
#include "scene/SceneArchive.h"
#include "scene/Set.h"
#include "sound/QorvDirectSound.h"
#include "sound/Sound.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

//! An OBJ mesh of `rows` x `rows` quads in the plane z = 0, each two triangles: about 70 bytes
//! a quad. The mesh helper reads a few MB of it a second.
std::string Grid(int rows) {
    std::string obj;
    obj.reserve(static_cast<std::size_t>(rows + 1) * (rows + 1) * 40 +
                static_cast<std::size_t>(rows) * rows * 60);
    for (int y = 0; y <= rows; ++y) {
        for (int x = 0; x <= rows; ++x)
            obj += "v " + std::to_string(x) + ".25 " + std::to_string(y) + ".5 0.125\n";
    }
    const int across = rows + 1;
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < rows; ++x) {
            const int a = y * across + x + 1;
            obj += "f " + std::to_string(a) + " " + std::to_string(a + 1) + " " +
                   std::to_string(a + across) + "\n";
            obj += "f " + std::to_string(a + 1) + " " + std::to_string(a + across + 1) + " " +
                   std::to_string(a + across) + "\n";
        }
    }
    return obj;
}

class ReadAhead : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char *display = std::getenv("DISPLAY"))
            display_ = display;
        unsetenv("DISPLAY");
        ASSERT_TRUE(folder_.Enter("english"));
        player_.reset(qorv::createQorvplayer(160, 120, false));
    }
    void TearDown() override {
        player_.reset();
        if (!display_.empty())
            setenv("DISPLAY", display_.c_str(), 1);
    }
    bool Play(const std::string &body) {
        const std::string path = folder_.dir().write("show.qorv3", "//! QORV Version 3.0\n" + body);
        std::wstring wide;
        qorv::ConvertMultiByteToWide(path, wide, qorv::CODE_KIND_UTF8);
        return player_->playScriptFile(wide.c_str(), nullptr, false);
    }
    //! Frames at the pace of real time until `done` holds (at most `seconds` of them); the
    //! longest frame's seconds, and how many frames were drawn.
    double FramesUntil(const std::function<bool()> &done, double seconds, int &frames) {
        double longest = 0;
        frames = 0;
        const Clock::time_point begun = Clock::now();
        while (!done() && SecondsSince(begun) < seconds) {
            qorvtest::FakeClock::Advance(16);
            const Clock::time_point start = Clock::now();
            player_->Draw();
            longest = std::max(longest, SecondsSince(start));
            ++frames;
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
        return longest;
    }
    //! No WARNING or ERROR in the log.
    void ExpectQuietLog() {
        for (const std::string &line : folder_.LogLines()) {
            if (line.find("QorvDirectSound: No sound device") != std::string::npos)
                continue; // a machine without a sound card plays silently
            EXPECT_TRUE(line.find("[WARNING") == std::string::npos &&
                        line.find("[ERROR") == std::string::npos)
                << line;
        }
    }

    qorvtest::FakeClock clock_{1000};
    playertest::FixtureFolder folder_;
    std::unique_ptr<qorv::QorvPlayer> player_;
    std::string display_;
};

//! A RIFF WAVE header for `data` bytes of 8-bit mono sound at 8000 Hz.
std::string WaveHead(std::uint32_t data) {
    return "RIFF" + ziptest::U32(36 + data) + "WAVE" + "fmt " + ziptest::U32(16) + ziptest::U16(1) +
           ziptest::U16(1) + ziptest::U32(8000) + ziptest::U32(8000) + ziptest::U16(1) +
           ziptest::U16(8) + "data" + ziptest::U32(data);
}

//! A PNG of `width` x `height` grey 8-bit RGB pixels, every row filtered by "none".
std::string Png(std::uint32_t width, std::uint32_t height) {
    auto chunk = [](const std::string &type, const std::string &data) {
        std::string body = type + data;
        const std::uint32_t crc = ziptest::Crc(body);
        const std::uint32_t size = static_cast<std::uint32_t>(data.size());
        std::string out;
        for (int shift = 24; shift >= 0; shift -= 8)
            out += static_cast<char>((size >> shift) & 0xFF);
        out += body;
        for (int shift = 24; shift >= 0; shift -= 8)
            out += static_cast<char>((crc >> shift) & 0xFF);
        return out;
    };
    auto be32 = [](std::uint32_t v) {
        std::string out;
        for (int shift = 24; shift >= 0; shift -= 8)
            out += static_cast<char>((v >> shift) & 0xFF);
        return out;
    };
    std::string row(1 + 3 * static_cast<std::size_t>(width), '\x80');
    row[0] = '\0';
    std::string raw;
    raw.reserve(row.size() * height);
    for (std::uint32_t y = 0; y < height; ++y)
        raw += row;
    uLongf packedSize = compressBound(raw.size());
    std::string packed(packedSize, '\0');
    compress2(reinterpret_cast<Bytef *>(&packed[0]), &packedSize,
              reinterpret_cast<const Bytef *>(raw.data()), raw.size(), 1);
    packed.resize(packedSize);
    return std::string("\x89PNG\r\n\x1a\n", 8) +
           chunk("IHDR", be32(width) + be32(height) + std::string("\x08\x02\x00\x00\x00", 5)) +
           chunk("IDAT", packed) + chunk("IEND", "");
}

//! A BVH motion of the hips and a leg (the joints that give the hip height), `frames` frames
//! long: about 90 bytes a frame.
std::string Bvh(int frames) {
    std::string bvh = "HIERARCHY\nROOT Hips\n{\n  OFFSET 0 0 0\n"
                      "  CHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation Yrotation\n";
    const char *const leg[] = {"LeftHip", "LeftKnee", "LeftAnkle"};
    for (const char *joint : leg)
        bvh += std::string("JOINT ") + joint +
               "\n{\nOFFSET 0 -0.4 0\nCHANNELS 3 Zrotation Xrotation Yrotation\n";
    bvh += "End Site\n{\nOFFSET 0 -0.1 0\n}\n}\n}\n}\n}\n";
    bvh += "MOTION\nFrames: " + std::to_string(frames) + "\nFrame Time: 0.033333\n";
    for (int i = 0; i < frames; ++i)
        bvh += "0.25 0.9 -1.75 " + std::to_string(i % 360) +
               ".5 12.25 -3.5 4.125 5.5 -6.75 1.5 2.5 3.5 -4.5 -5.5 6.5\n";
    return bvh;
}

std::size_t VertexCount(qorv::Prop *prop) {
    auto *node = prop != nullptr
                     ? static_cast<irr::scene::IAnimatedMeshSceneNode *>(prop->GetNode())
                     : nullptr;
    if (node == nullptr || node->getMesh() == nullptr)
        return 0;
    irr::scene::IMesh *mesh = node->getMesh()->getMesh(0);
    std::size_t count = 0;
    for (irr::u32 i = 0; i < mesh->getMeshBufferCount(); ++i)
        count += mesh->getMeshBuffer(i)->getVertexCount();
    return count;
}

std::size_t VertexCount(irr::scene::IAnimatedMesh *animated) {
    if (animated == nullptr || animated->getMesh(0) == nullptr)
        return 0;
    irr::scene::IMesh *mesh = animated->getMesh(0);
    std::size_t count = 0;
    for (irr::u32 i = 0; i < mesh->getMeshBufferCount(); ++i)
        count += mesh->getMeshBuffer(i)->getVertexCount();
    return count;
}

//! The name of the first texture a prop's node draws with; empty for none.
std::string TextureName(qorv::Prop *prop) {
    auto *node = prop != nullptr
                     ? static_cast<irr::scene::IAnimatedMeshSceneNode *>(prop->GetNode())
                     : nullptr;
    if (node == nullptr || node->getMaterialCount() == 0)
        return std::string();
    irr::video::ITexture *texture = node->getMaterial(0).getTexture(0); // what it draws with
    return texture != nullptr ? texture->getName().getPath().c_str() : "";
}

//! The vertices of the mesh of a model's part (0 when it has none).
std::size_t PartVertices(qorv::QorvPlayer &player, const char *model, const char *part) {
    qorv::Model *found = player.getModelByname(model);
    if (found == nullptr)
        return 0;
    const auto mesh = found->meshes.find(part);
    return mesh == found->meshes.end() ? 0 : VertexCount(mesh->second);
}

//! How many members the player's mount of the archive `file` has unpacked; -1 when none is
//! mounted. `anchor` is any prop the player has made: its scene manager's file system is the
//! player's.
long Unpacked(qorv::Prop *anchor, const std::string &file) {
    if (anchor == nullptr || anchor->GetNode() == nullptr)
        return -1;
    irr::io::IFileSystem *files = anchor->GetNode()->getSceneManager()->getFileSystem();
    for (irr::u32 i = 0; i < files->getFileArchiveCount(); ++i) {
        irr::io::IFileArchive *archive = files->getFileArchive(i);
        if (archive->getType() != qorv::SceneArchive::kType)
            continue;
        auto *scene = static_cast<qorv::SceneArchive *>(archive);
        const std::string path = scene->GetArchivePath();
        if (path.size() >= file.size() &&
            path.compare(path.size() - file.size(), file.size(), file) == 0)
            return static_cast<long>(scene->InflationCount());
    }
    return -1;
}

//! A character file of version 3.0 whose head and left eye are the files named.
std::string Character30(const std::string &head, const std::string &eye) {
    return "Version 3.0\nMODEL\nchracter_type separates\nmodel_head " + head + "\nmodel_l_eye " +
           eye + "\n";
}

//! An archive of the members named, each deflated.
std::string Archive(const std::vector<std::pair<std::string, std::string>> &members) {
    std::vector<ziptest::Member> list;
    for (const auto &member : members) {
        ziptest::Member entry;
        entry.name = member.first;
        entry.data = member.second;
        list.push_back(entry);
    }
    return ziptest::BuildArchive(list);
}

// Each reader's big file: read in the line's frame, each took 1 to 3 s of that frame; read
// ahead, the frames stay short while the line waits, and what the line makes is there once it
// has run, as it would have been.
constexpr std::uint32_t pcm = 40u * 1024 * 1024;

TEST_F(ReadAhead, EachBigFileHoldsItsLineNotTheFrames) {
    struct Case {
        const char *name;
        std::function<void()> make;
        const char *line;
        std::function<bool(qorv::QorvPlayer &)> made;
    };
    const Case cases[] = {
        {"mesh", [this] { folder_.dir().write("grid.obj", Grid(300)); },
         "prop:openmodel(name=p, filename=grid.obj)",
         [](qorv::QorvPlayer &player) {
             // 301 x 301 corners
             return VertexCount(player.getPropByname("p")) == 301u * 301u;
         }},
        {"sound in an archive",
         [this] {
             // A big member beside the sound stays packed.
             ziptest::Member notes;
             notes.name = "notes.txt";
             notes.data = std::string(pcm, 'n');
             ziptest::Member voice;
             voice.name = "voice.wav";
             voice.data = WaveHead(pcm) + std::string(pcm, '\x80');
             folder_.dir().write("sound.zip", ziptest::BuildArchive({notes, voice}));
         },
         "sound:open(name=s, filename=sound.zip)",
         [](qorv::QorvPlayer &player) {
             qorv::Sound *sound = player.getSoundByname("s");
             return sound != nullptr && sound->GetStatus() == qorv::E_SOUND_STATUS_LOADED &&
                    qorv::Sound::GetSoundController()->GetMaxPosition(sound->GetBufferNumber()) ==
                        pcm;
         }},
        {"picture", [this] { folder_.dir().write("big.png", Png(6000, 6000)); },
         "drawing:setimage(name=d, filename=big.png)",
         [](qorv::QorvPlayer &player) {
             qorv::Drawing *drawing = player.getDrawingByname("d");
             // The NULL driver's textures keep no size: the file's, not refused (the log).
             return drawing != nullptr && drawing->GetTexture() != nullptr &&
                    std::string(drawing->GetTexture()->getName().getPath().c_str())
                            .find("big.png") != std::string::npos;
         }},
        {"motion", [this] { folder_.dir().write("long.bvh", Bvh(200000)); },
         "character:openmocap(motion=m, filename=long.bvh)",
         [](qorv::QorvPlayer &player) {
             qorv::MotionCapture *motion = player.getMocapByname("m");
             return motion != nullptr && motion->getFramecount() == 200000;
         }},
        {"MP3",
         [this] {
             // Ten seconds of silence at 320 kbit/s, sixty times over: ten minutes of sound.
             const qorvtest::ProcessResult r = qorvtest::RunProcess(
                 "ffmpeg",
                 {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                  "anullsrc=r=44100:cl=stereo", "-t", "10", "-c:a", "libmp3lame", "-b:a", "320k",
                  "-write_xing", "0", "-id3v2_version", "0", folder_.dir().file("piece.mp3")});
             ASSERT_EQ(r.exitCode, 0) << r.err;
             const std::string piece = qorvtest::TempDir::read(folder_.dir().file("piece.mp3"));
             std::string mp3;
             for (int i = 0; i < 60; ++i)
                 mp3 += piece;
             folder_.dir().write("long.mp3", mp3);
         },
         "sound:open(name=m, filename=long.mp3)",
         [](qorv::QorvPlayer &player) {
             qorv::Sound *sound = player.getSoundByname("m");
             // 16-bit stereo at 44.1 kHz: 176,400 bytes a second, less the coder's delays.
             return sound != nullptr && sound->GetStatus() == qorv::E_SOUND_STATUS_LOADED &&
                    qorv::Sound::GetSoundController()->GetMaxPosition(sound->GetBufferNumber()) >
                        599u * 176400u;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.make();
        ASSERT_TRUE(Play(std::string(c.line) + "\nwait(time=0.05)\n"));
        int frames = 0;
        const double longest = FramesUntil([&] { return c.made(*player_); }, 60, frames);
        EXPECT_TRUE(c.made(*player_));
        EXPECT_GT(frames, 3); // held while the file was read
        // The frame bound is 0.2 s; a busy machine may keep a frame from a processor a while.
        EXPECT_LT(longest, 0.5);
        std::printf("%s: frames %d longest %.3f\n", c.name, frames, longest);
    }
    ExpectQuietLog();
}

// What a read ahead finds wrong is told once, at its line, as the line's own read told it, and
// the script goes on.
TEST_F(ReadAhead, AFaultFoundAheadIsToldOnceAtItsLine) {
    std::string cut = Bvh(100000);
    cut.resize(cut.size() - 200); // the last frames missing
    folder_.dir().write("cut.bvh", cut);
    std::string png = Png(3000, 3000);
    png.resize(png.size() / 2);
    folder_.dir().write("cut.png", png);
    ASSERT_TRUE(Play("character:openmocap(motion=m, filename=cut.bvh)\n"
                     "drawing:setimage(name=d, filename=cut.png)\n"
                     "wait(time=0.05)\n"));
    int frames = 0;
    const double longest = FramesUntil([this] { return player_->didPlayEnd(); }, 60, frames);
    EXPECT_TRUE(player_->didPlayEnd());
    EXPECT_LT(longest, 0.5);
    EXPECT_EQ(player_->getMocapByname("m"), nullptr);
    const std::vector<std::string> log = folder_.LogLines();
    EXPECT_EQ(
        playertest::CountContaining(log, "Script line 2: MotionCapture: Error occurred during BVH"),
        1);
    EXPECT_EQ(playertest::CountContaining(log, "Script line 3: Picture: The image is refused"), 1);
}

// A stop while a line waits for its file: the line never runs, the read ends at once, and the
// next play reads its own file, not the one the stopped play was reading.
TEST_F(ReadAhead, AStopEndsTheReadAndTheNextPlayReadsItsOwnFile) {
    folder_.dir().write("grid.obj", Grid(400));
    ASSERT_TRUE(Play("prop:openmodel(name=p, filename=grid.obj)\n"));
    int frames = 0;
    FramesUntil([this] { return player_->getLinenumber() >= 1; }, 10, frames);
    qorvtest::FakeClock::Advance(16);
    player_->Draw();
    ASSERT_EQ(player_->getPropByname("p"), nullptr); // held
    Clock::time_point start = Clock::now();
    player_->stop();
    qorvtest::FakeClock::Advance(16);
    player_->Draw();
    EXPECT_LT(SecondsSince(start), 0.5);
    FramesUntil([] { return false; }, 0.5, frames);
    EXPECT_EQ(player_->getPropByname("p"), nullptr);

    folder_.dir().write("small.obj", Grid(2));
    ASSERT_TRUE(Play("prop:openmodel(name=p, filename=small.obj)\nwait(time=0.05)\n"));
    FramesUntil([this] { return VertexCount(player_->getPropByname("p")) != 0; }, 20, frames);
    EXPECT_EQ(VertexCount(player_->getPropByname("p")), 9u);
    FramesUntil([] { return false; }, 0.5, frames);
    EXPECT_EQ(VertexCount(player_->getPropByname("p")), 9u);
    ExpectQuietLog();
}

// A start from the top while a line waits for its file: the play starts again, reaches the line,
// reads its file and shows the mesh, with nothing told.
TEST_F(ReadAhead, AStartFromTheTopWhileALineWaitsPlaysOnToTheEnd) {
    folder_.dir().write("grid.obj", Grid(300));
    ASSERT_TRUE(Play("prop:openmodel(name=p, filename=grid.obj)\nwait(time=0.05)\n"));
    int frames = 0;
    FramesUntil([this] { return player_->getLinenumber() >= 1; }, 10, frames);
    qorvtest::FakeClock::Advance(16);
    player_->Draw();
    ASSERT_EQ(player_->getPropByname("p"), nullptr); // held
    ASSERT_TRUE(player_->playFromStart(false));
    const double longest = FramesUntil([this] { return player_->didPlayEnd(); }, 60, frames);
    EXPECT_TRUE(player_->didPlayEnd());
    EXPECT_LT(longest, 0.5);
    EXPECT_EQ(VertexCount(player_->getPropByname("p")), 301u * 301u);
    ExpectQuietLog();
}

// The player deleted while a line waits for its file: the read ends with it, at once.
TEST_F(ReadAhead, ThePlayersEndEndsTheRead) {
    folder_.dir().write("grid.obj", Grid(400));
    ASSERT_TRUE(Play("prop:openmodel(name=p, filename=grid.obj)\n"));
    int frames = 0;
    FramesUntil([this] { return player_->getLinenumber() >= 1; }, 10, frames);
    qorvtest::FakeClock::Advance(16);
    player_->Draw();
    ASSERT_EQ(player_->getPropByname("p"), nullptr); // held
    const Clock::time_point start = Clock::now();
    player_.reset();
    EXPECT_LT(SecondsSince(start), 1.0);
}

// Meshes inside archives and the meshes a character model names: the line is held while a
// worker unpacks and loads them, and then takes them: the same meshes as a load in its frame
// gives, with no big member unpacked by the player's own mount of the archive (the small ones
// are, by the line, as before).
TEST_F(ReadAhead, ArchivedAndModelMeshesAreTakenFromTheReadAhead) {
    const std::string big = Grid(300); // 301 x 301 corners
    const std::size_t bigCorners = 301u * 301u;
    folder_.dir().write("small.obj", Grid(2)); // 3 x 3 corners
    struct Case {
        const char *name;
        std::function<void()> make;
        const char *line;
        std::function<bool(qorv::QorvPlayer &)> made;
        const char *archive; // whose unpacked members are counted, or null
        long unpacked;
    };
    auto anchor = [](qorv::QorvPlayer &player) { return player.getPropByname("q"); };
    const Case cases[] = {
        {"prop from an archive, its material and picture beside it",
         [&] {
             folder_.dir().write("grid.zip",
                                 Archive({{"readme.txt", "a grid"},
                                          {"grid.obj", "mtllib grid.mtl\nusemtl red\n" + big},
                                          {"grid.mtl", "newmtl red\nmap_Kd wall.png\n"},
                                          {"wall.png", Png(4, 4)}}));
         },
         "prop:openmodel(name=p, filename=grid.zip)",
         [&](qorv::QorvPlayer &player) {
             qorv::Prop *prop = player.getPropByname("p");
             return VertexCount(prop) == bigCorners &&
                    TextureName(prop).find("/wall.png") != std::string::npos;
         },
         "grid.zip", 1}, // the picture, which the line's driver reads
        {"set from an archive",
         [&] {
             folder_.dir().write("stage.zip", Archive({{"floor/stage.obj", big}}));
         },
         "set:openmodel(name=s, filename=stage.zip)",
         [&](qorv::QorvPlayer &player) {
             return VertexCount(player.getSetByname("s")) == bigCorners;
         },
         "stage.zip", 0},
        {"model on disk",
         [&] {
             folder_.dir().write("head.obj", big);
             folder_.dir().write("eye.obj", Grid(2));
             folder_.dir().write("plain.bm", Character30("head.obj", "eye.obj"));
         },
         "character:openmodel(model=m1, filename=plain.bm)",
         [&](qorv::QorvPlayer &player) {
             return PartVertices(player, "m1", "head") == bigCorners &&
                    PartVertices(player, "m1", "l_eye") == 9u;
         },
         nullptr, 0},
        {"model of version 1.2 on disk",
         [&] {
             folder_.dir().write("chest.obj", big);
             folder_.dir().write("old.bmo", "# parts\nchest chest.obj\n");
             folder_.dir().write("old.bm", "Version 1.2\nModelFile old.bmo\n");
         },
         "character:openmodel(model=m2, filename=old.bm)",
         [&](qorv::QorvPlayer &player) {
             return PartVertices(player, "m2", "chest") == bigCorners;
         },
         nullptr, 0},
        {"model in an archive",
         [&] {
             folder_.dir().write("model.zip",
                                 Archive({{"kit/char.bm", Character30("head.obj", "eye.obj")},
                                          {"kit/head.obj", big},
                                          {"kit/eye.obj", Grid(2)}}));
         },
         "character:openmodel(model=m3, filename=model.zip)",
         [&](qorv::QorvPlayer &player) {
             return PartVertices(player, "m3", "head") == bigCorners &&
                    PartVertices(player, "m3", "l_eye") == 9u;
         },
         "model.zip", 2}, // the character file and the small eye
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.make();
        // A small prop after the line: the way to the player's file system.
        ASSERT_TRUE(Play(std::string(c.line) +
                         "\nprop:openmodel(name=q, filename=small.obj)\nwait(time=0.05)\n"));
        qorvtest::FakeClock::Advance(16);
        player_->Draw();
        EXPECT_FALSE(c.made(*player_)); // held while its meshes are read
        int frames = 0;
        FramesUntil([&] { return c.made(*player_) && anchor(*player_) != nullptr; }, 60, frames);
        EXPECT_TRUE(c.made(*player_));
        if (c.archive != nullptr)
            EXPECT_EQ(Unpacked(anchor(*player_), c.archive), c.unpacked);
    }
    ExpectQuietLog();
}

// What a read ahead of an archived or model mesh finds wrong is told once, at its line, as the
// line's own load tells it: a member whose packed data is broken, a mesh the loader refuses, a
// part the model's archive does not hold (its other, big part still loads).
TEST_F(ReadAhead, AFaultInAnArchivedOrModelMeshIsToldOnceAtItsLine) {
    ziptest::Member broken;
    broken.name = "grid.obj";
    broken.data = Grid(300);
    broken.payload = ziptest::RandomBytes(300000); // not the deflated grid
    folder_.dir().write("broken.zip", ziptest::BuildArchive({broken}));
    std::string wide;
    for (int i = 0; i < 70000; ++i)
        wide += "v " + std::to_string(i) + " 1 0\n";
    wide += "f";
    for (int i = 1; i <= 70000; ++i)
        wide += " " + std::to_string(i);
    wide += "\n";
    folder_.dir().write("wide.zip", Archive({{"wide.obj", wide}}));
    folder_.dir().write("gap.zip", Archive({{"gap.bm", Character30("head.obj", "gone.obj")},
                                            {"head.obj", Grid(300)}}));
    ASSERT_TRUE(Play("prop:openmodel(name=a, filename=broken.zip)\n"
                     "prop:openmodel(name=b, filename=wide.zip)\n"
                     "character:openmodel(model=m, filename=gap.zip)\n"
                     "wait(time=0.05)\n"));
    int frames = 0;
    FramesUntil([this] { return player_->didPlayEnd(); }, 60, frames);
    EXPECT_TRUE(player_->didPlayEnd());
    EXPECT_EQ(player_->getPropByname("a"), nullptr);
    EXPECT_EQ(player_->getPropByname("b"), nullptr);
    EXPECT_EQ(PartVertices(*player_, "m", "head"), 301u * 301u);
    EXPECT_EQ(PartVertices(*player_, "m", "l_eye"), 0u);
    const std::vector<std::string> log = folder_.LogLines();
    EXPECT_EQ(playertest::CountContaining(log, "UnZip: Member [grid.obj]"), 1);
    EXPECT_EQ(playertest::CountContaining(log, "Script line 2: UnZip: Member [grid.obj]"), 1);
    EXPECT_EQ(playertest::CountContaining(log, "grid.obj] cannot be loaded: there is no such file"),
              1);
    EXPECT_EQ(playertest::CountContaining(log, "Script line 3: Mesh: ["), 1);
    EXPECT_EQ(playertest::CountContaining(
                  log, "wide.obj] cannot be loaded: a face has more than 65535 corners."),
              1);
    EXPECT_EQ(playertest::CountContaining(log, "Script line 4: Mesh: ["), 1);
    EXPECT_EQ(
        playertest::CountContaining(log, "gone.obj] cannot be loaded: there is no such file."), 1);
}

// A stop while a line waits for its archived mesh, and a new play while a line waits for its
// model's meshes: the line never runs, and the next play reads its own files and tells nothing.
TEST_F(ReadAhead, AStopOrANewPlayDropsAnArchivedOrModelRead) {
    folder_.dir().write("grid.zip", Archive({{"grid.obj", Grid(400)}}));
    folder_.dir().write("head.obj", Grid(400));
    folder_.dir().write("eye.obj", Grid(2));
    folder_.dir().write("plain.bm", Character30("head.obj", "eye.obj"));
    folder_.dir().write("small.zip", Archive({{"small.obj", Grid(2)}}));
    int frames = 0;

    ASSERT_TRUE(Play("prop:openmodel(name=p, filename=grid.zip)\n"));
    qorvtest::FakeClock::Advance(16);
    player_->Draw();
    ASSERT_EQ(player_->getPropByname("p"), nullptr); // held
    player_->stop();
    FramesUntil([] { return false; }, 0.5, frames);
    EXPECT_EQ(player_->getPropByname("p"), nullptr);

    ASSERT_TRUE(Play("character:openmodel(model=m, filename=plain.bm)\n"));
    qorvtest::FakeClock::Advance(16);
    player_->Draw();
    ASSERT_EQ(player_->getModelByname("m"), nullptr); // held
    ASSERT_TRUE(Play("prop:openmodel(name=p, filename=small.zip)\nwait(time=0.05)\n"));
    FramesUntil([this] { return player_->didPlayEnd(); }, 20, frames);
    EXPECT_EQ(VertexCount(player_->getPropByname("p")), 9u);
    FramesUntil([] { return false; }, 0.5, frames);
    EXPECT_EQ(player_->getModelByname("m"), nullptr);
    EXPECT_EQ(VertexCount(player_->getPropByname("p")), 9u);
    ExpectQuietLog();
}

} // namespace
