// Big data files read ahead of their lines: a line that names one is held, frames going on, while
// a worker reads the file, and runs once it is read, so no frame takes the read. Each reader with
// a file big enough to take many frames, made here; then a stop, a new play and the player's end
// while a read runs. Played by a player on the NULL driver on a stepped clock.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "SecondsSince.h"
#include "FakeClock.h"
#include "MeshTexts.h"
#include "RunProcess.h"
#include "SoundTestSupport.h"
#include "ThreadStates.h"
#include "WaitFor.h"
#include "PlayerLogSupport.h"
#include "OpenDescriptors.h"
#include "platform/ReadOpen.h"
#include "QorvPlayer.h"
#include "XvfbServer.h"
#include "foundation/ConfigData.h"
#include "foundation/LoadAhead.h"
#include "QorvPlayerTestAccess.h"
#include "foundation/TextEncoding.h"
#include "ZipTestArchive.h"
#include "foundation/archive/ZipListing.h"
#include "player/ReadAheadRows.h"
#include "script/CommandTemplates.h"
#include <zlib.h>

#include <filesystem>

#include "character/Character.h"
#include "character/Model.h"
#include "character/MotionCapture.h"
#include "platform/Folders.h"
#include "scene/Drawing.h"
#include "scene/IrrlichtHeaders.h"
#include "scene/Movie.h"
#include "scene/Prop.h"
#include "scene/SceneArchive.h"
#include "scene/Set.h"
#include "sound/QorvDirectSound.h"
#include "sound/Sound.h"

namespace {

using Clock = std::chrono::steady_clock;

using qorvtest::SecondsSince;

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

//! The name a shown picture has in the driver's cache: its texture's, or for one in tiles, the
//! name its tiles are named after; empty for none, or tiles not all made.
std::string ShownName(const qorv::ShownPicture &picture) {
    if (picture.tiles != nullptr) {
        irr::video::ITexture *first = picture.tiles->Tile(0, 0);
        if (!picture.tiles->Made() || first == nullptr)
            return std::string();
        const std::string name(first->getName().getPath().c_str());
        return name.substr(0, name.rfind("#tile "));
    }
    return picture.texture != nullptr ? std::string(picture.texture->getName().getPath().c_str())
                                      : std::string();
}

// Reads held once their work is done, before the line may take what they read
// (LoadAhead::Point "read-ended"), while g_holdReads is set: frames drawn then are drawn while the
// line waits for its read, however quick the read.
std::atomic<bool> g_holdReads{false};
std::atomic<int> g_heldReads{0};

void HoldEndedReads(const char *point, const std::atomic<bool> &cancelled) {
    if (std::strcmp(point, "read-ended") != 0 || !g_holdReads.load())
        return;
    ++g_heldReads;
    while (g_holdReads.load() && !cancelled.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

class ReadAhead : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.Enter("english"));
        player_.reset(qorv::createQorvplayer(160, 120, false));
    }
    void TearDown() override { player_.reset(); }
    bool Play(const std::string &body) {
        const std::string path = folder_.dir().write("show.qorv3", "//! QORV Version 3.0\n" + body);
        std::wstring wide;
        qorv::ConvertMultiByteToWide(path, wide, qorv::CODE_KIND_UTF8);
        return player_->playScriptFile(wide.c_str(), nullptr, false);
    }
    //! Plays `line`, then frames until `made` holds, none of them long. The line is held while
    //! its file is read: its read, kept from ending, is reached on a worker while frames go on,
    //! and three frames more leave the line unmade.
    void ExpectHeldNotTheFrames(const char *name, const std::string &line,
                                const std::function<bool(qorv::QorvPlayer &)> &made) {
        ExpectHeldNotTheFrames(
            name, [&] { return Play(line + "\nwait(time=0.05)\n"); },
            [&] { return made(*player_); });
    }
    void ExpectHeldNotTheFrames(const char *name, const std::function<bool()> &play,
                                const std::function<bool()> &made) {
        struct Unhold {
            Unhold() {
                g_heldReads = 0;
                g_holdReads = true;
                qorv::LoadAhead::SetPointHook(&HoldEndedReads);
            }
            ~Unhold() {
                g_holdReads = false;
                qorv::LoadAhead::SetPointHook(nullptr);
            }
        } unhold;
        ASSERT_TRUE(play());
        int frames = 0;
        double longest = FramesUntil([] { return g_heldReads.load() > 0; }, 60, frames);
        ASSERT_GT(g_heldReads.load(), 0) << "no read of the line's file ran on a worker";
        for (int i = 0; i < 3; ++i) {
            qorvtest::FakeClock::Advance(16);
            const Clock::time_point start = Clock::now();
            player_->Draw();
            longest = std::max(longest, SecondsSince(start));
            EXPECT_FALSE(made()) << "made while its read was held";
        }
        g_holdReads = false;
        int more = 0;
        longest = std::max(longest, FramesUntil(made, 60, more));
        EXPECT_TRUE(made());
        // The frame bound is 0.2 s; a busy machine may keep a frame from a processor a while.
        EXPECT_LT(longest, 0.5);
        std::printf("%s: frames %d longest %.3f\n", name, frames + 3 + more, longest);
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
    //! Frames until the first line is reached, and one more, which holds it while its file is
    //! read.
    void ReachTheFirstLine() {
        int frames = 0;
        FramesUntil([this] { return player_->getLinenumber() >= 1; }, 10, frames);
        qorvtest::FakeClock::Advance(16);
        player_->Draw();
    }
    //! No WARNING or ERROR in the log.
    void ExpectQuietLog() {
        for (const std::string &line : folder_.LogLines()) {
            if (line.find("QorvDirectSound: No sound device") != std::string::npos)
                continue; // a machine without a sound card plays silently
            if (line.find("Voice: Voice Type '") != std::string::npos)
                continue; // the fixture's configuration names no voice the machine has
            EXPECT_TRUE(line.find("[WARNING") == std::string::npos &&
                        line.find("[ERROR") == std::string::npos)
                << line;
        }
    }

    playertest::NoDisplay noDisplay_;
    qorvtest::FakeClock clock_{1000};
    playertest::FixtureFolder folder_;
    std::unique_ptr<qorv::QorvPlayer> player_;
};

//! A RIFF WAVE header for `data` bytes of PCM at `rate` Hz, `channels` channels of `bits` bits.
std::string WaveHead(std::uint32_t data, std::uint32_t rate, std::uint16_t channels,
                     std::uint16_t bits) {
    const std::uint16_t block = static_cast<std::uint16_t>(channels * bits / 8);
    return "RIFF" + ziptest::U32(36 + data) + "WAVE" + "fmt " + ziptest::U32(16) + ziptest::U16(1) +
           ziptest::U16(channels) + ziptest::U32(rate) + ziptest::U32(rate * block) +
           ziptest::U16(block) + ziptest::U16(bits) + "data" + ziptest::U32(data);
}

//! An archive of one deflated member `name`: `head`, then `zeros` zero bytes, deflated a piece
//! at a time (a member of hundreds of MB without holding it).
std::string ArchiveOfHeadAndZeros(const std::string &name, const std::string &head,
                                  std::size_t zeros) {
    z_stream zs{};
    deflateInit2(&zs, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    const std::string block(1 << 20, '\0');
    std::string packed;
    char out[1 << 16];
    uLong crc = crc32(0L, Z_NULL, 0);
    auto feed = [&](const char *data, std::size_t size, int flush) {
        zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
        zs.avail_in = static_cast<uInt>(size);
        crc = crc32(crc, reinterpret_cast<const Bytef *>(data), static_cast<uInt>(size));
        do {
            zs.next_out = reinterpret_cast<Bytef *>(out);
            zs.avail_out = sizeof out;
            deflate(&zs, flush);
            packed.append(out, sizeof out - zs.avail_out);
        } while (zs.avail_out == 0);
    };
    feed(head.data(), head.size(), Z_NO_FLUSH);
    for (std::size_t left = zeros; left > 0;) {
        const std::size_t n = std::min(left, block.size());
        left -= n;
        feed(block.data(), n, left == 0 ? Z_FINISH : Z_NO_FLUSH);
    }
    deflateEnd(&zs);
    ziptest::Member member;
    member.name = name;
    member.payload = packed;
    member.crc = static_cast<std::uint32_t>(crc);
    member.uncompressedSize = static_cast<std::uint32_t>(head.size() + zeros);
    return ziptest::BuildArchive({member});
}

//! The files the sound reads ahead have unpacked into the process's temporary folder.
std::vector<std::string> UnpackedSoundFiles() {
    std::vector<std::string> found;
    const std::string folder = qorv::platform::TemporaryFolder();
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.path().filename().string().rfind("sound-", 0) == 0)
            found.push_back(entry.path().string());
    }
    return found;
}

//! Waits up to `seconds` for `done`.
bool WaitFor(const std::function<bool()> &done, double seconds) {
    const Clock::time_point begun = Clock::now();
    while (!done()) {
        if (SecondsSince(begun) > seconds)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

//! An MP3 of `pieces` times ten seconds of a tone, each piece with a header that tells its own
//! ten seconds: the scan finds more than the first header tells, and the file is decoded whole.
std::string ToneMp3(const qorvtest::TempDir &dir, int pieces) {
    const qorvtest::ProcessResult r = qorvtest::RunProcess(
        "ffmpeg", {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                   "sine=frequency=440:sample_rate=44100", "-ac", "2", "-t", "10", "-c:a",
                   "libmp3lame", "-b:a", "128k", dir.file("tone.mp3")});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::string piece = qorvtest::TempDir::read(dir.file("tone.mp3"));
    std::string mp3;
    for (int i = 0; i < pieces; ++i)
        mp3 += piece;
    return mp3;
}

//! A PNG of `width` x `height` 8-bit RGB pixels of the rows `raw` holds (each a filter byte
//! and the pixels).
std::string PngOfRows(std::uint32_t width, std::uint32_t height, const std::string &raw) {
    auto be32 = [](std::uint32_t v) {
        std::string out;
        for (int shift = 24; shift >= 0; shift -= 8)
            out += static_cast<char>((v >> shift) & 0xFF);
        return out;
    };
    auto chunk = [&be32](const std::string &type, const std::string &data) {
        const std::string body = type + data;
        return be32(static_cast<std::uint32_t>(data.size())) + body + be32(ziptest::Crc(body));
    };
    uLongf packedSize = compressBound(raw.size());
    std::string packed(packedSize, '\0');
    compress2(reinterpret_cast<Bytef *>(&packed[0]), &packedSize,
              reinterpret_cast<const Bytef *>(raw.data()), raw.size(), 1);
    packed.resize(packedSize);
    return std::string("\x89PNG\r\n\x1a\n", 8) +
           chunk("IHDR", be32(width) + be32(height) + std::string("\x08\x02\x00\x00\x00", 5)) +
           chunk("IDAT", packed) + chunk("IEND", "");
}

//! A PNG of `width` x `height` grey 8-bit RGB pixels, every row filtered by "none".
std::string Png(std::uint32_t width, std::uint32_t height) {
    std::string row(1 + 3 * static_cast<std::size_t>(width), '\x80');
    row[0] = '\0';
    std::string raw;
    raw.reserve(row.size() * height);
    for (std::uint32_t y = 0; y < height; ++y)
        raw += row;
    return PngOfRows(width, height, raw);
}

//! The same with the top half red, the bottom half blue.
std::string RedOverBluePng(std::uint32_t width, std::uint32_t height) {
    std::string red(1 + 3 * static_cast<std::size_t>(width), '\0'), blue = red;
    for (std::uint32_t x = 0; x < width; ++x) {
        red[1 + 3 * x] = '\xff';
        blue[3 + 3 * x] = '\xff';
    }
    std::string raw;
    raw.reserve(red.size() * height);
    for (std::uint32_t y = 0; y < height; ++y)
        raw += y < height / 2 ? red : blue;
    return PngOfRows(width, height, raw);
}

//! A GIF whose `width` x `height` screen is blue but for a red 2 x 2 picture at its top left
//! corner: a few dozen bytes that decode to a large picture.
std::string Gif(std::uint16_t width, std::uint16_t height) {
    auto le16 = [](std::uint16_t v) {
        return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
    };
    // Two colours (red, blue), the background the second; the picture's codes 3 bits each:
    // clear, red, red, clear, red, red, end.
    std::string gif = "GIF89a" + le16(width) + le16(height) + std::string("\x80\x01\x00", 3) +
                      std::string("\xff\x00\x00\x00\x00\xff", 6) + "," + le16(0) + le16(0) +
                      le16(2) + le16(2) + std::string("\x00\x02", 2);
    const int codes[] = {4, 0, 0, 4, 0, 0, 5};
    std::string bits;
    unsigned value = 0;
    int count = 0;
    for (int code : codes) {
        value |= static_cast<unsigned>(code) << count;
        count += 3;
        while (count >= 8) {
            bits += static_cast<char>(value & 0xFF);
            value >>= 8;
            count -= 8;
        }
    }
    if (count > 0)
        bits += static_cast<char>(value & 0xFF);
    gif += static_cast<char>(bits.size()) + bits + std::string("\x00;", 2);
    return gif;
}

//! A ZIP archive of one member.
std::string ArchiveOf(const std::string &name, const std::string &data) {
    ziptest::Member member;
    member.name = name;
    member.data = data;
    return ziptest::BuildArchive({member});
}

//! A movie of `seconds` seconds: tiny MPEG-4 pictures and an MP2 sound track; false when
//! ffmpeg fails.
bool MakeMovie(const std::string &path, int seconds) {
    const std::string length = std::to_string(seconds);
    const qorvtest::ProcessResult r = qorvtest::RunProcess(
        "ffmpeg", {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                   "testsrc2=size=32x32:rate=5:duration=" + length, "-f", "lavfi", "-i",
                   "sine=frequency=440:sample_rate=44100:duration=" + length, "-c:v", "mpeg4",
                   "-c:a", "mp2", "-b:a", "192k", path});
    return r.exitCode == 0;
}

//! The folders of BMP copies in the player's temporary folder.
int BmpCopyFolders() {
    qorv::ConfigData *store = qorv::ConfigData::GetInstance();
    const char *temporary = store != nullptr ? store->GetTemporaryPathA() : nullptr;
    std::error_code error;
    int count = 0;
    if (temporary == nullptr || *temporary == '\0')
        return count;
    for (const auto &entry : std::filesystem::directory_iterator(temporary, error)) {
        if (entry.path().filename().string().rfind("gif-", 0) == 0)
            ++count;
    }
    return count;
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

//! Whether the first texture a prop's node draws with is the driver's own of its name, as a
//! mesh loaded in its line's frame would have it (not a stand-in left from a read ahead).
bool DriversTexture(qorv::Prop *prop) {
    auto *node = prop != nullptr
                     ? static_cast<irr::scene::IAnimatedMeshSceneNode *>(prop->GetNode())
                     : nullptr;
    if (node == nullptr || node->getMaterialCount() == 0)
        return false;
    irr::video::ITexture *texture = node->getMaterial(0).getTexture(0);
    return texture != nullptr &&
           node->getSceneManager()->getVideoDriver()->findTexture(texture->getName()) == texture;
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
std::vector<ziptest::Member>
Members(const std::vector<std::pair<std::string, std::string>> &members) {
    std::vector<ziptest::Member> list;
    for (const auto &member : members) {
        ziptest::Member entry;
        entry.name = member.first;
        entry.data = member.second;
        list.push_back(entry);
    }
    return list;
}

std::string Archive(const std::vector<std::pair<std::string, std::string>> &members) {
    return ziptest::BuildArchive(Members(members));
}

// Every command of the vocabulary that names a file to read has it read ahead: a command
// added to the templates without a reader's row would read its file in its line's frame.
TEST(ReadAheadVocabulary, EveryCommandNamingAFileHasItReadAhead) {
    // The parameters that name a data file; a title's background is a colour or a picture.
    const std::vector<std::string> fileKeys = {"filename", "bg"};
    // Named by a file, reading none: the wait finds the sound its playfile opened.
    const std::vector<std::string> readsNothing = {"sound:wait_playfile"};
    int named = 0;
    for (const qorv::CHAR8 *const *entry = qorv::g_commandTemplatesC; *entry != nullptr; ++entry) {
        const std::string text(*entry);
        const std::size_t open = text.find('(');
        ASSERT_NE(open, std::string::npos) << text;
        const std::string word = text.substr(0, open);
        const std::size_t colon = word.find(':');
        const std::string object = colon == std::string::npos ? "" : word.substr(0, colon);
        const std::string command = colon == std::string::npos ? word : word.substr(colon + 1);
        std::string params = text.substr(open + 1, text.rfind(')') - open - 1);
        std::size_t at = 0;
        while (at <= params.size()) {
            const std::size_t comma = std::min(params.find(',', at), params.size());
            const std::string param = params.substr(at, comma - at);
            const std::string key = param.substr(0, param.find('='));
            at = comma + 1;
            if (std::find(fileKeys.begin(), fileKeys.end(), key) == fileKeys.end() ||
                std::find(readsNothing.begin(), readsNothing.end(), word) != readsNothing.end())
                continue;
            ++named;
            EXPECT_TRUE(qorv::ReadsAheadFor(object.c_str(), command.c_str(), key.c_str()))
                << word << " " << key;
        }
    }
    // character: openmodel, talkfile, openmocap, openparts; prop: openmodel, openimageplate;
    // set:openmodel; movie: open, playfile; title:on; sound: open, playfile; drawing:setimage.
    EXPECT_EQ(named, 13);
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
             // 8-bit mono sound at 8000 Hz.
             voice.data = audiotest::WaveImage(
                 {{"fmt ", audiotest::FmtBody(1, 8000, 8)}, {"data", std::string(pcm, '\x80')}});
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
             return drawing != nullptr &&
                    ShownName(drawing->GetPicture()).find("big.png") != std::string::npos;
         }},
        {"mesh naming a big picture",
         [this] {
             folder_.dir().write("textured.obj", "mtllib textured.mtl\nusemtl t\n" + Grid(300));
             folder_.dir().write("textured.mtl", "newmtl t\nmap_Kd tex.png\n");
             folder_.dir().write("tex.png", Png(7000, 7000)); // 196 MB of pixels
         },
         "prop:openmodel(name=t, filename=textured.obj)",
         [](qorv::QorvPlayer &player) {
             qorv::Prop *prop = player.getPropByname("t");
             return VertexCount(prop) == 301u * 301u &&
                    TextureName(prop).find("/tex.png") != std::string::npos;
         }},
        // A small mesh is read in a few milliseconds, but the picture it names took its frame
        // a second to decode.
        {"small mesh naming a big picture",
         [this] {
             folder_.dir().write("small.obj", "mtllib small.mtl\nusemtl s\n" + Grid(2));
             folder_.dir().write("small.mtl", "newmtl s\nmap_Kd wide.png\n");
             folder_.dir().write("wide.png", Png(7000, 7000));
         },
         "prop:openmodel(name=s, filename=small.obj)",
         [](qorv::QorvPlayer &player) {
             qorv::Prop *prop = player.getPropByname("s");
             return VertexCount(prop) == 9u &&
                    TextureName(prop).find("/wide.png") != std::string::npos &&
                    DriversTexture(prop);
         }},
        {"small mesh in an archive naming a big picture beside it",
         [this] {
             folder_.dir().write("kit.zip",
                                 Archive({{"kit.obj", "mtllib kit.mtl\nusemtl s\n" + Grid(2)},
                                          {"kit.mtl", "newmtl s\nmap_Kd kit.png\n"},
                                          {"kit.png", Png(7000, 7000)}}));
         },
         "prop:openmodel(name=z, filename=kit.zip)",
         [](qorv::QorvPlayer &player) {
             qorv::Prop *prop = player.getPropByname("z");
             return VertexCount(prop) == 9u &&
                    TextureName(prop).find("kit.png") != std::string::npos && DriversTexture(prop);
         }},
        {"skinned mesh naming a big picture",
         [this] {
             folder_.dir().write("skinned.x", qorvtest::SkinnedTriangleX(
                                                  "1.0", qorvtest::TriangleTextureX("skin.png")));
             folder_.dir().write("skin.png", Png(7000, 7000));
         },
         "prop:openmodel(name=k, filename=skinned.x)",
         [](qorv::QorvPlayer &player) {
             qorv::Prop *prop = player.getPropByname("k");
             return VertexCount(prop) == 3u &&
                    TextureName(prop).find("/skin.png") != std::string::npos &&
                    DriversTexture(prop);
         }},
        {"GIF picture", [this] { folder_.dir().write("wide.gif", Gif(4000, 4000)); },
         "drawing:setimage(name=d, filename=wide.gif)",
         [](qorv::QorvPlayer &player) {
             qorv::Drawing *drawing = player.getDrawingByname("d");
             // Shown from its BMP copy, which is there while the drawing is.
             const std::string shown =
                 drawing != nullptr ? ShownName(drawing->GetPicture()) : std::string();
             return std::filesystem::exists(shown) && shown.find("wide.bmp") != std::string::npos;
         }},
        {"picture in an archive",
         [this] { folder_.dir().write("plate.zip", ArchiveOf("plate.png", Png(5000, 5000))); },
         "prop:openimageplate(name=q, filename=plate.zip)",
         [](qorv::QorvPlayer &player) {
             qorv::Prop *prop = player.getPropByname("q");
             return prop != nullptr &&
                    ShownName(prop->GetPicture()).find("plate.png") != std::string::npos;
         }},
        {"movie", [this] { ASSERT_TRUE(MakeMovie(folder_.dir().file("long.avi"), 600)); },
         "movie:open(name=v, filename=long.avi)",
         [](qorv::QorvPlayer &player) {
             qorv::Movie *movie = player.getMovieByname("v");
             // Ten minutes, as the file's own length tells.
             return movie != nullptr && movie->GetPlayMaxPoint() >= 599LL * 10000000;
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
        ExpectHeldNotTheFrames(c.name, c.line, c.made);
    }
    ExpectQuietLog();
}

// The lookups of one name at the one open (its hook is called only when a name is looked up),
// while g_countedName is set; and of every name, since the last clear of g_lookups.
std::string g_countedName;
std::atomic<int> g_nameOpens{0};
std::mutex g_lookupsLock;
std::map<std::string, int> g_lookups;

void CountNameOpens(const std::string &path) {
    if (!g_countedName.empty() && path == g_countedName)
        ++g_nameOpens;
    std::lock_guard<std::mutex> hold(g_lookupsLock);
    ++g_lookups[path];
}

//! How many times `path` was looked up since g_lookups was cleared.
int LookupsOf(const std::string &path) {
    std::lock_guard<std::mutex> hold(g_lookupsLock);
    const auto found = g_lookups.find(path);
    return found != g_lookups.end() ? found->second : 0;
}

// The reads that ended on a worker.
std::atomic<int> g_endedReads{0};

void CountEndedReads(const char *point, const std::atomic<bool> &) {
    if (std::strcmp(point, "read-ended") == 0)
        ++g_endedReads;
}

//! A 24-bit BMP of `width` x `height` grey pixels, rows bottom up (width a multiple of 4).
std::string Bmp(std::uint32_t width, std::uint32_t height) {
    const std::uint32_t pixels = width * height * 3;
    return "BM" + ziptest::U32(54 + pixels) + ziptest::U32(0) + ziptest::U32(54) +
           ziptest::U32(40) + ziptest::U32(width) + ziptest::U32(height) + ziptest::U16(1) +
           ziptest::U16(24) + ziptest::U32(0) + ziptest::U32(pixels) + ziptest::U32(2835) +
           ziptest::U32(2835) + ziptest::U32(0) + ziptest::U32(0) + std::string(pixels, '\x60');
}

// Each kind of file a line reads ahead is opened by its name once: its weighing, its read on
// the worker and the line's own readers read that one open.
TEST_F(ReadAhead, EachFileALineReadsAheadIsOpenedByItsNameOnce) {
    struct Case {
        const char *kind;
        const char *file;
        std::function<void(const std::string &)> make;
        const char *line;
        std::function<bool(qorv::QorvPlayer &)> made;
    };
    // Each case's object has a name of its own: one of a case before is not taken for it.
    auto shown = [](const char *drawingName, const char *file) {
        return [drawingName, file](qorv::QorvPlayer &player) {
            qorv::Drawing *drawing = player.getDrawingByname(drawingName);
            return drawing != nullptr &&
                   ShownName(drawing->GetPicture()).find(file) != std::string::npos;
        };
    };
    auto loaded = [](const char *soundName) {
        return [soundName](qorv::QorvPlayer &player) {
            qorv::Sound *sound = player.getSoundByname(soundName);
            return sound != nullptr && sound->GetStatus() == qorv::E_SOUND_STATUS_LOADED;
        };
    };
    auto ffmpeg = [](std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"-hide_banner", "-loglevel", "error", "-y"});
        const qorvtest::ProcessResult r = qorvtest::RunProcess("ffmpeg", arguments);
        ASSERT_EQ(r.exitCode, 0) << r.err;
    };
    // Written under its name in the script's folder.
    auto put = [this](const std::string &at, const std::string &bytes) {
        folder_.dir().write(at.substr(at.rfind('/') + 1), bytes);
    };
    const Case cases[] = {
        {"PNG picture", "one.png", [put](const std::string &at) { put(at, Png(600, 400)); },
         "drawing:setimage(name=d1, filename=one.png)", shown("d1", "one.png")},
        {"JPEG picture", "one.jpg",
         [&ffmpeg](const std::string &at) {
             ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=640x480", "-frames:v", "1", at});
         },
         "drawing:setimage(name=d2, filename=one.jpg)", shown("d2", "one.jpg")},
        {"GIF picture", "one.gif", [put](const std::string &at) { put(at, Gif(600, 400)); },
         "drawing:setimage(name=d3, filename=one.gif)", shown("d3", "one.bmp")},
        {"BMP picture", "one.bmp", [put](const std::string &at) { put(at, Bmp(400, 300)); },
         "drawing:setimage(name=d4, filename=one.bmp)", shown("d4", "one.bmp")},
        {"WAVE sound", "one.wav",
         [put](const std::string &at) {
             put(at, WaveHead(400000, 8000, 1, 8) + std::string(400000, '\x80'));
         },
         "sound:open(name=s1, filename=one.wav)", loaded("s1")},
        {"MP3 sound", "one.mp3",
         [&ffmpeg](const std::string &at) {
             ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100", "-t", "30",
                     "-c:a", "libmp3lame", "-b:a", "128k", at});
         },
         "sound:open(name=s2, filename=one.mp3)", loaded("s2")},
        {"movie", "one.avi", [](const std::string &at) { ASSERT_TRUE(MakeMovie(at, 20)); },
         "movie:open(name=v, filename=one.avi)",
         [](qorv::QorvPlayer &player) {
             qorv::Movie *movie = player.getMovieByname("v");
             return movie != nullptr && movie->GetPlayMaxPoint() >= 19LL * 10000000;
         }},
        {"mesh", "one.obj", [put](const std::string &at) { put(at, Grid(120)); },
         "prop:openmodel(name=p, filename=one.obj)",
         [](qorv::QorvPlayer &player) {
             return VertexCount(player.getPropByname("p")) == 121u * 121u;
         }},
        {"motion", "one.bvh", [put](const std::string &at) { put(at, Bvh(6000)); },
         "character:openmocap(motion=m1, filename=one.bvh)",
         [](qorv::QorvPlayer &player) {
             qorv::MotionCapture *motion = player.getMocapByname("m1");
             return motion != nullptr && motion->getFramecount() == 6000;
         }},
        // Counted: the picture the mesh names, which the mesh's read reads ahead too.
        {"picture a mesh names", "skin.png",
         [put](const std::string &at) {
             put(at, Png(600, 400));
             put(at.substr(0, at.rfind('/') + 1) + "skin.mtl", "newmtl s\nmap_Kd skin.png\n");
             put(at.substr(0, at.rfind('/') + 1) + "skinned.obj",
                 "mtllib skin.mtl\nusemtl s\n" + Grid(120));
         },
         "prop:openmodel(name=q, filename=skinned.obj)",
         [](qorv::QorvPlayer &player) {
             qorv::Prop *prop = player.getPropByname("q");
             return VertexCount(prop) == 121u * 121u &&
                    TextureName(prop).find("/skin.png") != std::string::npos;
         }},
        {"picture in an archive", "one.zip",
         [put](const std::string &at) { put(at, ArchiveOf("inner.png", Png(600, 400))); },
         "drawing:setimage(name=d5, filename=one.zip)", shown("d5", "inner.png")},
    };
    const qorv::platform::BeforeReadOpenHook saved =
        qorv::platform::SetBeforeReadOpenHook(&CountNameOpens);
    qorv::LoadAhead::SetPointHook(&CountEndedReads);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        const std::string at = folder_.dir().file(c.file);
        ASSERT_NO_FATAL_FAILURE(c.make(at));
        g_countedName = at;
        g_nameOpens = 0;
        g_endedReads = 0;
        {
            std::lock_guard<std::mutex> hold(g_lookupsLock);
            g_lookups.clear();
        }
        ASSERT_TRUE(
            Play("drawing:openbase(name=b)\n" + std::string(c.line) + "\nwait(time=0.05)\n"));
        int frames = 0;
        FramesUntil([&] { return c.made(*player_); }, 30, frames);
        EXPECT_TRUE(c.made(*player_)) << "the line's file was not read";
        EXPECT_GT(g_endedReads.load(), 0) << "the file was not read ahead";
        EXPECT_EQ(g_nameOpens.load(), 1) << "opens of " << c.file << " by its name";
        if (std::string(c.file) == "one.gif") {
            // The BMP copy the line shows is read as the file itself: it is opened once.
            qorv::Drawing *drawing = player_->getDrawingByname("d3");
            const std::string copy =
                drawing != nullptr ? ShownName(drawing->GetPicture()) : std::string();
            ASSERT_NE(copy.find("one.bmp"), std::string::npos);
            EXPECT_EQ(LookupsOf(copy), 1) << copy;
        }
        g_countedName.clear();
        player_->stop();
    }
    qorv::LoadAhead::SetPointHook(nullptr);
    qorv::platform::SetBeforeReadOpenHook(saved);
    ExpectQuietLog();
}

// An archive that line after line names is opened by its name once a play: its held open is
// closed when the play ends, and the next play opens it once again.
TEST_F(ReadAhead, AnArchiveIsOpenedByItsNameOnceAPlay) {
    const std::string at = folder_.dir().write("kit.zip", ArchiveOf("inner.png", Png(600, 400)));
    const qorv::platform::BeforeReadOpenHook saved =
        qorv::platform::SetBeforeReadOpenHook(&CountNameOpens);
    g_countedName = at;
    for (int play = 0; play < 2; ++play) {
        SCOPED_TRACE("play " + std::to_string(play + 1));
        g_nameOpens = 0;
        // Drawings of names of their own each play: one the play before left is not taken.
        const std::string first = "p" + std::to_string(play) + "a";
        const std::string second = "p" + std::to_string(play) + "b";
        ASSERT_TRUE(Play("drawing:openbase(name=b)\n"
                         "drawing:setimage(name=" +
                         first +
                         ", filename=kit.zip)\n"
                         "wait(time=0.05)\n"
                         "drawing:setimage(name=" +
                         second +
                         ", filename=kit.zip)\n"
                         "wait(time=0.05)\n"));
        auto shows = [this](const std::string &name) {
            qorv::Drawing *drawing = player_->getDrawingByname(name.c_str());
            return drawing != nullptr &&
                   ShownName(drawing->GetPicture()).find("inner.png") != std::string::npos;
        };
        int frames = 0;
        FramesUntil([&] { return shows(second); }, 30, frames);
        ASSERT_FALSE(player_->didPlayEnd()) << "the last wait was not seen";
        const int whilePlaying = qorvtest::OpenDescriptorsAt(at);
        FramesUntil([this] { return player_->didPlayEnd(); }, 30, frames);
        EXPECT_TRUE(shows(first));
        EXPECT_TRUE(shows(second));
        EXPECT_EQ(g_nameOpens.load(), 1);
        // The play's open of the archive is closed at its end; the drawings keep their own.
        EXPECT_EQ(qorvtest::OpenDescriptorsAt(at), whilePlaying - 1);
    }
    g_countedName.clear();
    qorv::platform::SetBeforeReadOpenHook(saved);
    ExpectQuietLog();
    player_.reset();
    EXPECT_EQ(qorvtest::OpenDescriptorsAt(at), 0);
}

// A script given as text, with no search path, names a file that only the current folder holds:
// its reader opens it there, and it is read ahead as a script file's is (the line read it in
// its own frame).
TEST_F(ReadAhead, AFileOnlyTheCurrentFolderHoldsIsReadAheadToo) {
    folder_.dir().write("grid.obj", Grid(300));
    std::wstring text =
        L"//! QORV Version 3.0\nprop:openmodel(name=p, filename=grid.obj)\nwait(time=0.05)\n";
    ExpectHeldNotTheFrames(
        "mesh in the current folder",
        [this, &text] { return player_->playScript(&text[0], nullptr, false); },
        [this] { return VertexCount(player_->getPropByname("p")) == 301u * 301u; });
    ExpectQuietLog();
}

//! An archive of the most members a ZIP holds (65,535): the members given, then one-byte
//! stored fillers. Listing it walks every member's header.
std::string FullArchive(const std::vector<std::pair<std::string, std::string>> &members) {
    return ziptest::BuildArchive(ziptest::WithFillers(Members(members), 65535));
}

// An archive of the most members took its line's frame 1.3 s to list, twice over (once to
// weigh the line, once to mount it), whichever reader opened it. Listed on a worker, it holds
// its line, not the frames, and the line's reader finds the list made.
TEST_F(ReadAhead, AnArchiveOfTheMostMembersHoldsItsLineNotTheFrames) {
    struct Case {
        const char *name;
        std::vector<std::pair<std::string, std::string>> members;
        const char *line;
        std::function<bool(qorv::QorvPlayer &)> made;
    };
    const Case cases[] = {
        {"prop model",
         {{"kit/kit.obj", Grid(2)}},
         "prop:openmodel(name=p, filename=full.zip)",
         [](qorv::QorvPlayer &player) { return VertexCount(player.getPropByname("p")) == 9u; }},
        {"set model",
         {{"kit/kit.obj", Grid(3)}},
         "set:openmodel(name=s, filename=full.zip)",
         [](qorv::QorvPlayer &player) { return VertexCount(player.getSetByname("s")) == 16u; }},
        {"character",
         {{"kit/char.bm", Character30("head.obj", "eye.obj")},
          {"kit/head.obj", Grid(3)},
          {"kit/eye.obj", Grid(2)}},
         "character:openmodel(model=m, filename=full.zip)",
         [](qorv::QorvPlayer &player) {
             return PartVertices(player, "m", "head") == 16u &&
                    PartVertices(player, "m", "l_eye") == 9u;
         }},
        {"sound",
         {{"voice.wav", audiotest::WaveImage({{"fmt ", audiotest::FmtBody(1, 8000, 8)},
                                              {"data", std::string(8000, '\x80')}})}},
         "sound:open(name=w, filename=full.zip)",
         [](qorv::QorvPlayer &player) {
             qorv::Sound *sound = player.getSoundByname("w");
             return sound != nullptr && sound->GetStatus() == qorv::E_SOUND_STATUS_LOADED &&
                    qorv::Sound::GetSoundController()->GetMaxPosition(sound->GetBufferNumber()) ==
                        8000u;
         }},
        {"drawing",
         {{"red.png", Png(40, 30)}},
         "drawing:setimage(name=d, filename=full.zip)",
         [](qorv::QorvPlayer &player) {
             qorv::Drawing *drawing = player.getDrawingByname("d");
             return drawing != nullptr &&
                    ShownName(drawing->GetPicture()).find("red.png") != std::string::npos;
         }},
        {"image plate",
         {{"red.png", Png(40, 30)}},
         "prop:openimageplate(name=q, filename=full.zip)",
         [](qorv::QorvPlayer &player) {
             qorv::Prop *prop = player.getPropByname("q");
             return prop != nullptr &&
                    ShownName(prop->GetPicture()).find("red.png") != std::string::npos;
         }},
    };
    int archive = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A file of its own each time: a list made for an earlier case is not this one's.
        const std::string file = "full" + std::to_string(archive++) + ".zip";
        folder_.dir().write(file, FullArchive(c.members));
        std::string line = c.line;
        line.replace(line.find("full.zip"), 8, file);
        ExpectHeldNotTheFrames(c.name, line, c.made);
    }
    ExpectQuietLog();
    // The lists kept for lines to come hold their files open: the player's end lets them go.
    const std::string last = folder_.dir().file("full" + std::to_string(archive - 1) + ".zip");
    EXPECT_TRUE(qorv::ZipListing::Quick(last.c_str(), qorv::ZIP_ACCEPT_BOM | qorv::ZIP_ACCEPT_QRZ));
    player_.reset();
    EXPECT_FALSE(
        qorv::ZipListing::Quick(last.c_str(), qorv::ZIP_ACCEPT_BOM | qorv::ZIP_ACCEPT_QRZ));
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

// The same for the reads of pictures in archives, GIF pictures and movies: a cut picture member,
// a GIF whose picture data is missing and a movie file that holds no movie.
TEST_F(ReadAhead, FaultsOfArchivesGifsAndMoviesAreToldOnceAtTheirLines) {
    std::string png = Png(3000, 3000);
    png.resize(png.size() / 2);
    folder_.dir().write("cut.zip", ArchiveOf("cut.png", png));
    std::string gif = Gif(4000, 4000);
    gif.resize(gif.size() - 8); // the picture's codes and end cut off
    folder_.dir().write("cut.gif", gif);
    folder_.dir().write("noise.avi", std::string(1 << 20, '\x5a'));
    ASSERT_TRUE(Play("drawing:setimage(name=d, filename=cut.zip)\n"
                     "drawing:setimage(name=e, filename=cut.gif)\n"
                     "movie:open(name=v, filename=noise.avi)\n"
                     "wait(time=0.05)\n"));
    int frames = 0;
    const double longest = FramesUntil([this] { return player_->didPlayEnd(); }, 60, frames);
    EXPECT_TRUE(player_->didPlayEnd());
    EXPECT_LT(longest, 0.5);
    const std::vector<std::string> log = folder_.LogLines();
    EXPECT_EQ(playertest::CountContaining(log, "Script line 2: Picture: The image is refused"), 1);
    // A GIF without a copy is shown as it is, and refused as it is.
    EXPECT_EQ(playertest::CountContaining(log, "Script line 3: Picture: The image is refused"), 1);
    EXPECT_EQ(playertest::CountContaining(log, "Picture: The image is refused"), 2);
    // The GIF reader's refusal in the same words, with giflib's reason, and no second line.
    EXPECT_EQ(
        playertest::CountContaining(
            log, "Script line 3: Picture: The image is refused (Failed to read from given file)"),
        1);
    EXPECT_EQ(playertest::CountContaining(log, "QorvImage:"), 0);
    EXPECT_EQ(
        playertest::CountContaining(log, "Script line 4: Movie: The movie file cannot be read"), 1);
    EXPECT_EQ(playertest::CountContaining(log, "Movie: The movie file cannot be read"), 1);
    EXPECT_EQ(BmpCopyFolders(), 0); // a copy that failed leaves nothing
}

// A stop while a line waits for its file: the line never runs, the read ends at once, and the
// next play reads its own file, not the one the stopped play was reading.
TEST_F(ReadAhead, AStopEndsTheReadAndTheNextPlayReadsItsOwnFile) {
    folder_.dir().write("grid.obj", Grid(400));
    ASSERT_TRUE(Play("prop:openmodel(name=p, filename=grid.obj)\n"));
    int frames = 0;
    ReachTheFirstLine();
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

// A second play of a model the first play loaded takes the mesh its player holds: no read is
// begun, so its line runs in the frame that reaches it (each play once loaded the file again).
TEST_F(ReadAhead, ASecondPlayTakesTheMeshItsPlayerHoldsWithoutARead) {
    folder_.dir().write("grid.obj", Grid(400));
    const std::string script = "prop:openmodel(name=p, filename=grid.obj)\nwait(time=0.05)\n";
    ASSERT_TRUE(Play(script));
    ReachTheFirstLine();
    ASSERT_EQ(player_->getPropByname("p"), nullptr); // held while its file is read
    int frames = 0;
    FramesUntil([this] { return player_->didPlayEnd(); }, 60, frames);
    const std::size_t vertices = VertexCount(player_->getPropByname("p"));
    ASSERT_GT(vertices, 0u);

    ASSERT_TRUE(Play(script));
    ReachTheFirstLine();
    EXPECT_EQ(VertexCount(player_->getPropByname("p")), vertices); // not held
    FramesUntil([this] { return player_->didPlayEnd(); }, 10, frames);
    EXPECT_TRUE(player_->didPlayEnd());
    ExpectQuietLog();
}

// A start from the top while a line waits for its file: the play starts again, reaches the line,
// reads its file and shows the mesh, with nothing told.
TEST_F(ReadAhead, AStartFromTheTopWhileALineWaitsPlaysOnToTheEnd) {
    folder_.dir().write("grid.obj", Grid(300));
    ASSERT_TRUE(Play("prop:openmodel(name=p, filename=grid.obj)\nwait(time=0.05)\n"));
    int frames = 0;
    ReachTheFirstLine();
    ASSERT_EQ(player_->getPropByname("p"), nullptr); // held
    ASSERT_TRUE(player_->playFromStart(false));
    const double longest = FramesUntil([this] { return player_->didPlayEnd(); }, 60, frames);
    EXPECT_TRUE(player_->didPlayEnd());
    EXPECT_LT(longest, 0.5);
    EXPECT_EQ(VertexCount(player_->getPropByname("p")), 301u * 301u);
    ExpectQuietLog();
}

// A stop while a GIF's copy, an archive's picture or a movie is read ahead: the line never
// runs, nothing is shown, and the copy the read made goes once the read has ended.
TEST_F(ReadAhead, AStopDropsAPictureOrMovieReadAndItsCopy) {
    struct Case {
        const char *name;
        std::function<void()> make;
        const char *line;
    };
    const Case cases[] = {
        {"GIF picture", [this] { folder_.dir().write("wide.gif", Gif(5000, 5000)); },
         "drawing:setimage(name=d, filename=wide.gif)"},
        {"picture in an archive",
         [this] { folder_.dir().write("big.zip", ArchiveOf("big.png", Png(6000, 6000))); },
         "drawing:setimage(name=d, filename=big.zip)"},
        {"big PNG", [this] { folder_.dir().write("big.png", Png(6000, 6000)); },
         "drawing:setimage(name=d, filename=big.png)"},
        {"movie", [this] { ASSERT_TRUE(MakeMovie(folder_.dir().file("long.avi"), 1200)); },
         "movie:open(name=v, filename=long.avi)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.make();
        ASSERT_TRUE(Play(std::string(c.line) + "\n"));
        int frames = 0;
        ReachTheFirstLine();
        ASSERT_EQ(player_->getDrawingByname("d"), nullptr); // held
        ASSERT_EQ(player_->getMovieByname("v"), nullptr);
        const Clock::time_point stopped = Clock::now();
        player_->stop();
        qorvtest::FakeClock::Advance(16);
        player_->Draw();
        std::printf("%s: stop %.3f s\n", c.name, SecondsSince(stopped));
        EXPECT_LT(SecondsSince(stopped), 0.5);
        // The read ended with the stop; the copy it made goes off the drawing thread.
        const Clock::time_point start = Clock::now();
        while (BmpCopyFolders() != 0 && SecondsSince(start) < 20)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(BmpCopyFolders(), 0);
        FramesUntil([] { return false; }, 0.3, frames);
        EXPECT_EQ(player_->getDrawingByname("d"), nullptr);
        EXPECT_EQ(player_->getMovieByname("v"), nullptr);
    }
    ExpectQuietLog();
}

// The player deleted while a line waits for its file: the read ends with it, at once.
TEST_F(ReadAhead, ThePlayersEndEndsTheRead) {
    folder_.dir().write("grid.obj", Grid(400));
    ASSERT_TRUE(Play("prop:openmodel(name=p, filename=grid.obj)\n"));
    ReachTheFirstLine();
    ASSERT_EQ(player_->getPropByname("p"), nullptr); // held
    const Clock::time_point start = Clock::now();
    player_.reset();
    EXPECT_LT(SecondsSince(start), 1.0);
}

//! The colour at (x, y) of a shown picture, read back from the texture that holds it (a tile's,
//! for a picture in tiles); 0 where there is none.
irr::u32 PixelAt(const qorv::ShownPicture &picture, std::uint32_t x, std::uint32_t y) {
    irr::video::ITexture *texture = picture.texture;
    if (picture.tiles != nullptr) {
        const std::uint32_t side = qorv::PictureTiles::kSide;
        texture = picture.tiles->Tile(x / side, y / side);
        x %= side;
        y %= side;
    }
    if (texture == nullptr)
        return 0;
    const irr::video::ECOLOR_FORMAT format = texture->getColorFormat();
    const auto *pixels =
        static_cast<const unsigned char *>(texture->lock(irr::video::ETLM_READ_ONLY));
    if (pixels == nullptr)
        return 0;
    const unsigned char *row = pixels + y * texture->getPitch();
    irr::u32 colour = 0;
    if (format == irr::video::ECF_A8R8G8B8)
        colour = reinterpret_cast<const irr::u32 *>(row)[x];
    else if (format == irr::video::ECF_A1R5G5B5)
        colour = irr::video::A1R5G5B5toA8R8G8B8(reinterpret_cast<const irr::u16 *>(row)[x]);
    texture->unlock();
    return colour;
}

// What a held line shows is what its frame's own read showed: pictures of each kind, big enough
// to be read ahead and small enough to be read in the frame, on a driver that keeps pixels (a
// private Xvfb). Their size, how they are cut, and the colour on both sides of the tiles' edges,
// as the files hold them. A 3000 x 2000 picture (24 MB of pixels) is shown in tiles of 1024
// pixels a side: three across (the last 952 wide), two down (the last 976 high).
TEST(ReadAheadShown, AHeldPictureIsTheOneTheFrameWouldRead) {
    qorvtest::XvfbServer xvfb({"-screen", "0", "640x480x24", "+extension", "GLX"});
    ASSERT_TRUE(xvfb.ok()) << xvfb.error();
    qorvtest::FakeClock clock(1000);
    playertest::FixtureFolder folder;
    ASSERT_TRUE(folder.Enter("opengl"));
    std::unique_ptr<qorv::QorvPlayer> player(qorv::createQorvplayer(160, 120, false));
    ASSERT_NE(player, nullptr);
    struct Probe {
        std::uint32_t x, y;
        irr::u32 colour;
    };
    struct Case {
        const char *name;
        std::string file, data;
        std::uint32_t width, height;
        std::uint32_t columns, rows; // 0: one texture
        std::vector<Probe> probes;
    };
    const irr::u32 red = 0xFFFF0000, blue = 0xFF0000FF;
    // Red above the middle row, blue from it on; across every tile edge.
    const std::vector<Probe> halves = {{0, 0, red},        {1023, 999, red},   {1024, 999, red},
                                       {2047, 0, red},     {2048, 999, red},   {2999, 0, red},
                                       {1023, 1000, blue}, {1024, 1023, blue}, {0, 1024, blue},
                                       {2048, 1024, blue}, {2999, 1999, blue}};
    // Red only in the 2 x 2 corner.
    const std::vector<Probe> corner = {
        {1, 1, red}, {2, 2, blue}, {1023, 1023, blue}, {1024, 0, blue}, {2999, 1999, blue}};
    const Case cases[] = {
        {"GIF read ahead", "wide.gif", Gif(3000, 2000), 3000, 2000, 3, 2, corner},
        {"GIF in the frame",
         "small.gif",
         Gif(40, 30),
         40,
         30,
         0,
         0,
         {{1, 1, red}, {2, 2, blue}, {39, 29, blue}}},
        {"archive read ahead", "wide.zip", ArchiveOf("w.png", RedOverBluePng(3000, 2000)), 3000,
         2000, 3, 2, halves},
        {"plain read ahead", "wide.png", RedOverBluePng(3000, 2000), 3000, 2000, 3, 2, halves},
        {"archive in the frame",
         "small.zip",
         ArchiveOf("s.png", RedOverBluePng(40, 30)),
         40,
         30,
         0,
         0,
         {{0, 0, red}, {39, 14, red}, {0, 15, blue}, {39, 29, blue}}},
    };
    // Plays drawing `name` showing `file` to the end of its play.
    auto show = [&](const std::string &name, const std::string &file) {
        const std::string path =
            folder.dir().write("show.qorv3", "//! QORV Version 3.0\ndrawing:setimage(name=" + name +
                                                 ", filename=" + file + ")\nwait(time=0.05)\n");
        std::wstring wide;
        qorv::ConvertMultiByteToWide(path, wide, qorv::CODE_KIND_UTF8);
        ASSERT_TRUE(player->playScriptFile(wide.c_str(), nullptr, false));
        qorvtest::WaitFor(
            "the play to end", std::chrono::seconds(60), [&] { return player->didPlayEnd(); },
            [&] {
                qorvtest::FakeClock::Advance(16);
                player->Draw();
            },
            std::chrono::milliseconds(0));
    };
    int shown = 0;
    const irr::video::ITexture *firstTile = nullptr, *lastTile = nullptr;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        folder.dir().write(c.file, c.data);
        const std::string name = "d" + std::to_string(++shown);
        show(name, c.file);
        qorv::Drawing *drawing = player->getDrawingByname(name.c_str());
        ASSERT_NE(drawing, nullptr);
        const qorv::ShownPicture &picture = drawing->GetPicture();
        ASSERT_FALSE(picture.Empty());
        EXPECT_EQ(picture.Size(), irr::core::dimension2du(c.width, c.height));
        if (c.columns == 0) {
            EXPECT_EQ(picture.tiles, nullptr);
        } else {
            ASSERT_NE(picture.tiles, nullptr);
            EXPECT_TRUE(picture.tiles->Made());
            EXPECT_EQ(picture.tiles->Columns(), c.columns);
            EXPECT_EQ(picture.tiles->Rows(), c.rows);
            const irr::video::ITexture *last = picture.tiles->Tile(c.columns - 1, c.rows - 1);
            ASSERT_NE(last, nullptr);
            EXPECT_EQ(last->getOriginalSize(), irr::core::dimension2du(952, 976));
        }
        if (c.file == std::string("wide.png") && picture.tiles != nullptr) {
            // The drawing goes with its play; its tiles stay in the driver.
            firstTile = picture.tiles->Tile(0, 0);
            lastTile = picture.tiles->Tile(2, 1);
        }
        for (const Probe &probe : c.probes) {
            EXPECT_EQ(PixelAt(picture, probe.x, probe.y), probe.colour)
                << "at " << probe.x << "," << probe.y;
        }
    }
    // Shown again, the picture takes the tiles the driver holds: none is made twice.
    {
        ASSERT_NE(firstTile, nullptr);
        show("again", "wide.png");
        const qorv::Drawing *again = player->getDrawingByname("again");
        ASSERT_NE(again, nullptr);
        ASSERT_NE(again->GetPicture().tiles, nullptr);
        EXPECT_EQ(again->GetPicture().tiles->Tile(0, 0), firstTile);
        EXPECT_EQ(again->GetPicture().tiles->Tile(2, 1), lastTile);
    }
    // A mesh draws one texture across its picture: the picture a small mesh names is read
    // ahead and shrunk to one texture's most, 3000 x 2000 to 2048 x 1024, red above the middle
    // row (row 511 covers rows 998 to 1000 of the picture) and blue below.
    {
        folder.dir().write("tall.png", RedOverBluePng(3000, 2000));
        folder.dir().write("small.mtl", "newmtl s\nmap_Kd tall.png\n");
        folder.dir().write("small.obj", "mtllib small.mtl\nusemtl s\n" + Grid(2));
        const std::string path = folder.dir().write(
            "mesh.qorv3",
            "//! QORV Version 3.0\nprop:openmodel(name=m, filename=small.obj)\nwait(time=0.05)\n");
        std::wstring wide;
        qorv::ConvertMultiByteToWide(path, wide, qorv::CODE_KIND_UTF8);
        ASSERT_TRUE(player->playScriptFile(wide.c_str(), nullptr, false));
        int held = 0; // frames drawn before the line ran
        qorvtest::WaitFor(
            "the play to end", std::chrono::seconds(60), [&] { return player->didPlayEnd(); },
            [&] {
                qorvtest::FakeClock::Advance(16);
                player->Draw();
                held += player->getPropByname("m") == nullptr ? 1 : 0;
            },
            std::chrono::milliseconds(0));
        EXPECT_GT(held, 1); // the line waited for its picture
        qorv::Prop *prop = player->getPropByname("m");
        ASSERT_NE(prop, nullptr);
        ASSERT_TRUE(DriversTexture(prop));
        qorv::ShownPicture texture;
        texture.texture = static_cast<irr::scene::IAnimatedMeshSceneNode *>(prop->GetNode())
                              ->getMaterial(0)
                              .getTexture(0);
        EXPECT_EQ(texture.texture->getOriginalSize(), irr::core::dimension2du(2048, 1024));
        for (const Probe &probe :
             std::vector<Probe>{{0, 0, red}, {2047, 511, red}, {0, 512, blue}, {2047, 1023, blue}})
            EXPECT_EQ(PixelAt(texture, probe.x, probe.y), probe.colour)
                << "at " << probe.x << "," << probe.y;
    }
    player.reset();
    const std::vector<std::string> log = folder.LogLines();
    for (const std::string &line : log) {
        if (line.find("QorvDirectSound: No sound device") != std::string::npos)
            continue;
        EXPECT_TRUE(line.find("[WARNING") == std::string::npos &&
                    line.find("[ERROR") == std::string::npos)
            << line;
    }
}

// A held line whose sound comes out of an archive, or which a character speaks, plays what its
// file holds: the format and length its sound reports are the file's. A long archived WAVE
// plays from a file of its own, which goes once the sound holds it open; nothing is told.
TEST_F(ReadAhead, AHeldSoundLinePlaysWhatItsFileHolds) {
    // 16-bit stereo at 22050 Hz: 88,200 bytes a second; 12 MiB is past what is held in memory.
    constexpr std::uint32_t kWaveBytes = 12u * 1024 * 1024;
    std::string samples(kWaveBytes, '\0');
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<char>((i * 7) & 0x3F);
    ziptest::Member wave;
    wave.name = "voice.wav";
    wave.data = WaveHead(kWaveBytes, 22050, 2, 16) + samples;
    folder_.dir().write("wave.zip", ziptest::BuildArchive({wave}));
    ziptest::Member mp3;
    mp3.name = "voice.mp3";
    mp3.data = ToneMp3(folder_.dir(), 30); // 300 s
    folder_.dir().write("mp3.zip", ziptest::BuildArchive({mp3}));
    folder_.dir().write("tone.mp3", mp3.data);

    struct Case {
        const char *line;
        const char *sound;  //!< the sound the line plays; null: the character A's talk file
        std::uint32_t rate; //!< what the sound reports
        std::uint32_t channels;
        double least, most; //!< its length, in seconds
    };
    const double kWaveSeconds = kWaveBytes / 88200.0;
    const Case cases[] = {
        {"sound:playfile(filename=wave.zip, wait=no)", "wave.zip", 22050, 2, kWaveSeconds - 0.001,
         kWaveSeconds + 0.001},
        {"sound:open(name=m, filename=mp3.zip)\nsound:play(name=m, wait=no)", "m", 44100, 2, 299.0,
         302.0},
        {"character:talkfile(name=A, filename=wave.zip, wait=no)", nullptr, 22050, 2,
         kWaveSeconds - 30.0, kWaveSeconds + 0.001},
        {"character:talkfile(name=A, filename=mp3.zip, wait=no)", nullptr, 44100, 2, 270.0, 302.0},
        {"character:talkfile(name=A, filename=tone.mp3, wait=no)", nullptr, 44100, 2, 270.0, 302.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        ASSERT_TRUE(
            Play("character:setvoice(name=A)\n" + std::string(c.line) + "\nwait(time=0.05)\n"));
        int frames = 0;
        FramesUntil([this] { return player_->didPlayEnd(); }, 60, frames);
        ASSERT_TRUE(player_->didPlayEnd());
        if (c.sound != nullptr) {
            qorv::Sound *sound = player_->getSoundByname(c.sound);
            ASSERT_NE(sound, nullptr);
            EXPECT_EQ(sound->GetStatus(), qorv::E_SOUND_STATUS_PLAY);
            EXPECT_EQ(sound->GetFrequency(), c.rate);
            EXPECT_EQ(sound->GetBits(), 16u);
            EXPECT_EQ(sound->GetChannels(), c.channels);
            const double seconds = sound->PlaySeconds(0.0f, 0.0f, 1);
            EXPECT_GE(seconds, c.least);
            EXPECT_LE(seconds, c.most);
        } else {
            qorv::Character *speaker = qorv::QorvPlayerTestAccess(*player_).NarratorByName("A");
            ASSERT_NE(speaker, nullptr);
            EXPECT_EQ(speaker->GetStatusTalkfile(), 1);
            const double left = speaker->TalkfileSecondsLeft();
            EXPECT_GE(left, c.least);
            EXPECT_LE(left, c.most);
        }
        // The archive's file of its own is gone from the folder; the sound holds it open.
        EXPECT_TRUE(WaitFor([] { return UnpackedSoundFiles().empty(); }, 10));
    }
    ExpectQuietLog();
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
        if (c.archive != nullptr) {
            EXPECT_EQ(Unpacked(anchor(*player_), c.archive), c.unpacked);
        }
    }
    ExpectQuietLog();
}

// What a read ahead finds wrong in an archived sound is told once, at its line, as the line
// told it when it read the archive itself; the script goes on, and no file is left behind.
TEST_F(ReadAhead, AnArchivedSoundsFaultIsToldOnceAtItsLine) {
    constexpr std::uint32_t kWaveBytes = 12u * 1024 * 1024;
    ziptest::Member damaged;
    damaged.name = "voice.wav";
    damaged.data = WaveHead(kWaveBytes, 22050, 2, 16) + std::string(kWaveBytes, '\x11');
    damaged.crc = 0x12345678u;
    folder_.dir().write("damaged.zip", ziptest::BuildArchive({damaged}));
    // A RIFF WAVE with no format chunk.
    ziptest::Member formless;
    formless.name = "voice.wav";
    formless.data = "RIFF" + ziptest::U32(4 + 8 + kWaveBytes) + "WAVE" + "data" +
                    ziptest::U32(kWaveBytes) + std::string(kWaveBytes, '\x22');
    folder_.dir().write("formless.zip", ziptest::BuildArchive({formless}));
    ASSERT_TRUE(Play("character:setvoice(name=A)\n"
                     "sound:open(name=d, filename=damaged.zip)\n"
                     "sound:open(name=f, filename=formless.zip)\n"
                     "character:talkfile(name=A, filename=damaged.zip, wait=no)\n"
                     "wait(time=0.05)\n"));
    int frames = 0;
    FramesUntil([this] { return player_->didPlayEnd(); }, 60, frames);
    ASSERT_TRUE(player_->didPlayEnd());
    const std::vector<std::string> log = folder_.LogLines();
    EXPECT_EQ(playertest::CountContaining(log, "the CRC-32 does not match"), 2);
    EXPECT_EQ(playertest::CountContaining(log, "Script line 3: UnZip: Member [voice.wav] of [" +
                                                   folder_.dir().file("damaged.zip") +
                                                   "] was not unpacked: the CRC-32"),
              1);
    EXPECT_EQ(playertest::CountContaining(log, "Script line 3: Sound: No sound data was read."), 1);
    EXPECT_EQ(playertest::CountContaining(log, "Sound: The WAVE data is refused."), 1);
    EXPECT_EQ(playertest::CountContaining(log, "Script line 4: Sound: The WAVE data is refused. [" +
                                                   folder_.dir().file("formless.zip") +
                                                   ":voice.wav]"),
              1);
    EXPECT_EQ(playertest::CountContaining(log, "Script line 5: UnZip: Member [voice.wav]"), 1);
    EXPECT_EQ(playertest::CountContaining(log, "Script line 5: Voice: Failed to output voice"), 1);
    for (const char *name : {"d", "f"}) {
        qorv::Sound *sound = player_->getSoundByname(name);
        EXPECT_TRUE(sound == nullptr || !sound->IsDataLoaded()) << name;
    }
    EXPECT_TRUE(WaitFor([] { return UnpackedSoundFiles().empty(); }, 10));
}

// A stop, a new play or the player's end while an archived sound unpacks to a file of its own:
// the read ends, and the file goes with it.
TEST_F(ReadAhead, AnEndWhileASoundUnpacksRemovesItsFile) {
    // 240 MiB of silence: long enough to unpack that each end comes while it does.
    constexpr std::uint32_t kWaveBytes = 240u * 1024 * 1024;
    folder_.dir().write(
        "long.zip",
        ArchiveOfHeadAndZeros("voice.wav", WaveHead(kWaveBytes, 44100, 2, 16), kWaveBytes));
    enum End { kStop, kNewPlay, kPlayersEnd };
    for (const End end : {kStop, kNewPlay, kPlayersEnd}) {
        SCOPED_TRACE(static_cast<int>(end));
        if (player_ == nullptr)
            player_.reset(qorv::createQorvplayer(160, 120, false));
        ASSERT_TRUE(Play("sound:open(name=s, filename=long.zip)\nwait(time=0.05)\n"));
        int frames = 0;
        FramesUntil([] { return !UnpackedSoundFiles().empty(); }, 20, frames);
        ASSERT_FALSE(UnpackedSoundFiles().empty()); // the read has begun its file
        switch (end) {
        case kStop:
            player_->stop();
            break;
        case kNewPlay:
            ASSERT_TRUE(Play("wait(time=0.05)\n"));
            break;
        case kPlayersEnd:
            player_.reset();
            break;
        }
        if (player_ != nullptr) {
            FramesUntil([] { return UnpackedSoundFiles().empty(); }, 10, frames);
            qorv::Sound *sound = player_->getSoundByname("s");
            EXPECT_TRUE(sound == nullptr || !sound->IsDataLoaded());
        }
        EXPECT_TRUE(WaitFor([] { return UnpackedSoundFiles().empty(); }, 10));
    }
}

// A talk file skipped through plays nothing: it is read only when its line waits, for the length
// it tells; one that does not wait reads nothing at all.
TEST_F(ReadAhead, ASkippedTalkFileIsReadOnlyForTheLengthItsWaitTells) {
    // 240 MiB of 16-bit stereo at 44.1 kHz: about 1427 seconds, past the longest line.
    constexpr std::uint32_t kWaveBytes = 240u * 1024 * 1024;
    folder_.dir().write(
        "long.zip",
        ArchiveOfHeadAndZeros("voice.wav", WaveHead(kWaveBytes, 44100, 2, 16), kWaveBytes));
    for (const char *wait : {"no", "yes"}) {
        SCOPED_TRACE(wait);
        ASSERT_TRUE(Play(std::string("character:setvoice(name=A)\nskipscript(switch=on)\n"
                                     "character:talkfile(name=A, filename=long.zip, wait=") +
                         wait + ")\nskipscript(switch=off)\nwait(time=0.05)\n"));
        bool unpacked = false;
        int frames = 0;
        FramesUntil(
            [&] {
                unpacked = unpacked || !UnpackedSoundFiles().empty();
                return player_->didPlayEnd();
            },
            60, frames);
        ASSERT_TRUE(player_->didPlayEnd());
        EXPECT_EQ(unpacked, std::string(wait) == "yes");
        EXPECT_EQ(playertest::CountContaining(
                      folder_.LogLines(), "Script line 4: character:talkfile: filename=long.zip "
                                          "makes the line last longer than 600 seconds"),
                  std::string(wait) == "yes" ? 1 : 0);
        EXPECT_TRUE(WaitFor([] { return UnpackedSoundFiles().empty(); }, 10));
    }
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

namespace {

// A mesh read held at the point before its mesh is built (LoadAhead::Point): how the hook holds
// it, and what it saw.
enum class HoldMode { kUntilCancelled, kUntilDeleted };
std::atomic<HoldMode> g_holdMode{HoldMode::kUntilCancelled};
std::atomic<int> g_heldAtBuild{0};
std::atomic<bool> g_playerDeleted{false};
std::atomic<bool> g_deletedWhileHeld{false};
std::atomic<bool> g_holdEnded{false};

//! At the point `at` of a read: when it is `point`, counts it in `held` and holds the read there
//! until its owner lets go of it (true); otherwise false at once.
bool HoldUntilCancelled(const char *at, const char *point, const std::atomic<bool> &cancelled,
                        std::atomic<int> &held) {
    if (std::strcmp(at, point) != 0)
        return false;
    ++held;
    while (!cancelled.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

void HoldAtBuild(const char *point, const std::atomic<bool> &cancelled) {
    if (!HoldUntilCancelled(point, "mesh-build", cancelled, g_heldAtBuild))
        return;
    if (g_holdMode == HoldMode::kUntilDeleted) {
        // An owner that let its read go would be gone well within this; one that waits for its
        // read cannot end before the read does.
        const Clock::time_point start = Clock::now();
        while (!g_playerDeleted && SecondsSince(start) < 1.5)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        g_deletedWhileHeld = g_playerDeleted.load();
        g_holdEnded = true;
    }
}

class HeldRead : public ReadAhead {
protected:
    void SetUp() override {
        ReadAhead::SetUp();
        g_heldAtBuild = 0;
        g_playerDeleted = false;
        g_deletedWhileHeld = false;
        g_holdEnded = false;
        g_holdMode = HoldMode::kUntilCancelled;
        qorv::LoadAhead::SetPointHook(&HoldAtBuild);
    }
    void TearDown() override {
        player_.reset();
        qorv::LoadAhead::SetPointHook(nullptr);
    }
    //! Frames until a read is held at its build.
    void FramesUntilHeld() {
        int frames = 0;
        FramesUntil([] { return g_heldAtBuild > 0; }, 30, frames);
        ASSERT_EQ(g_heldAtBuild, 1);
    }
    std::wstring Wide(const std::string &text) {
        std::wstring wide;
        qorv::ConvertMultiByteToWide(text, wide, qorv::CODE_KIND_UTF8);
        return wide;
    }
};

} // namespace

// The player deleted while a worker is about to build a mesh it read: the deletion waits for the
// worker (which sees its flag and leaves the scene manager alone) before it frees the scene.
TEST_F(HeldRead, ThePlayersEndWaitsForAReadAboutToBuildItsMesh) {
    g_holdMode = HoldMode::kUntilDeleted;
    folder_.dir().write("grid.obj", Grid(300));
    ASSERT_TRUE(Play("prop:openmodel(name=p, filename=grid.obj)\n"));
    FramesUntilHeld();
    const std::set<std::string> threads = qorvtest::ThreadIds();
    player_.reset();
    g_playerDeleted = true;
    // Ended before the deletion returned; a read let go would see the deletion.
    EXPECT_TRUE(g_holdEnded);
    EXPECT_TRUE(WaitFor([] { return g_holdEnded.load(); }, 5));
    EXPECT_FALSE(g_deletedWhileHeld);
    // The worker is gone with the player.
    for (const std::string &id : qorvtest::ThreadIds())
        EXPECT_TRUE(threads.count(id) == 1) << "a thread begun after the read: " << id;
    EXPECT_LT(qorvtest::ThreadIds().size(), threads.size());
}

// A second interrupt while the first one's line waits for its file, and an interrupt that
// fails (no text) while a returning one's line waits: the held line is let go with its read
// before its list is freed, and what comes next runs at once.
TEST_F(HeldRead, ASecondOrFailingInterruptLetsGoOfTheHeldLine) {
    folder_.dir().write("grid.obj", Grid(300));
    folder_.dir().write("small.obj", Grid(2));
    const std::wstring first = Wide("//! QORV Version 3.0\nprop:openmodel(name=q, filename=" +
                                    folder_.dir().file("grid.obj") + ")\nwait(time=0.05)\n");
    const std::wstring second = Wide("//! QORV Version 3.0\nprop:openmodel(name=r, filename=" +
                                     folder_.dir().file("small.obj") + ")\nwait(time=0.05)\n");
    struct Case {
        const char *name;
        bool returns;      // the first interrupt returns to the main script
        bool fails;        // the second has no text
        const char *shown; // the prop that shows the play went on
    };
    const Case cases[] = {
        {"second interrupt", false, false, "r"},
        {"failing interrupt", true, true, "b"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        g_heldAtBuild = 0;
        ASSERT_TRUE(Play("wait(time=1)\nprop:openmodel(name=b, filename=small.obj)\n"
                         "wait(time=30)\n"));
        ReachTheFirstLine();
        ASSERT_TRUE(c.returns ? player_->interruptScriptThenReturn(first.c_str(), nullptr, false)
                              : player_->interruptScript(first.c_str(), nullptr, false));
        FramesUntilHeld();
        ASSERT_EQ(player_->getPropByname("q"), nullptr); // held
        if (c.fails)
            player_->interruptScript(nullptr, nullptr, false);
        else
            ASSERT_TRUE(player_->interruptScript(second.c_str(), nullptr, false));
        int frames = 0;
        FramesUntil([&] { return player_->getPropByname(c.shown) != nullptr; }, 10, frames);
        EXPECT_NE(player_->getPropByname(c.shown), nullptr);
        EXPECT_LT(frames, 10);
        EXPECT_EQ(player_->getPropByname("q"), nullptr);
        player_->stop();
    }
}

// An archive walk of a read ahead held at its start until its line is stopped
// (LoadAhead::Point).
std::atomic<int> g_heldWalks{0};

void HoldTheWalk(const char *point, const std::atomic<bool> &cancelled) {
    HoldUntilCancelled(point, "archive-walk", cancelled, g_heldWalks);
}

// Stops while an archive of the most members is listed on a worker, or once its list is made
// and its line has not yet run, one after another: each stop and the frame after it are short,
// the listing goes with its line (its list not kept, its file not held: the next round's line
// waits for a walk of its own), and its thread is gone within the stop's half second. A made
// list stayed kept after the stop, and the next play's line found it.
TEST_F(ReadAhead, StopsDuringAListingEndItEachTime) {
    folder_.dir().write("full.zip", FullArchive({{"kit/kit.obj", Grid(2)}}));
    const std::string archive = folder_.dir().file("full.zip");
    const auto listed = [&archive] {
        return qorv::ZipListing::Quick(archive.c_str(),
                                       qorv::ZIP_ACCEPT_BOM | qorv::ZIP_ACCEPT_QRZ);
    };
    const std::size_t threads = qorvtest::ThreadIds().size();
    struct Unhook {
        ~Unhook() { qorv::LoadAhead::SetPointHook(nullptr); }
    } unhook;
    for (int round = 0; round < 8; ++round) {
        const bool walking = round % 2 == 0;
        SCOPED_TRACE(walking ? "stopped while the walk runs" : "stopped once the list is made");
        SCOPED_TRACE(round);
        g_heldWalks = 0;
        qorv::LoadAhead::SetPointHook(walking ? &HoldTheWalk : nullptr);
        ASSERT_TRUE(Play("prop:openmodel(name=p, filename=full.zip)\n"));
        ReachTheFirstLine();
        ASSERT_EQ(player_->getPropByname("p"), nullptr); // held
        if (walking) {
            EXPECT_TRUE(WaitFor([] { return g_heldWalks > 0; }, 10));
        } else {
            // The list made is found by the line's readers while its read holds it.
            EXPECT_TRUE(WaitFor(listed, 30));
            ASSERT_EQ(player_->getPropByname("p"), nullptr); // no frame ran the line
        }
        const Clock::time_point start = Clock::now();
        player_->stop();
        qorvtest::FakeClock::Advance(16);
        player_->Draw();
        EXPECT_LT(SecondsSince(start), 0.5);
        EXPECT_FALSE(listed());
        // A stop lets go of the worker without waiting for it: the worker ends once it next
        // looks at its flag, which on a busy machine may come after the frame.
        EXPECT_TRUE(WaitFor([threads] { return qorvtest::ThreadIds().size() <= threads; }, 0.5))
            << qorvtest::ThreadIds().size() << " threads, " << threads << " before";
    }
}
