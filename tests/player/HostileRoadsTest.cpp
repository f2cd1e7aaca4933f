// Hostile content through every command that loads a file, played as scripts by the player on
// the NULL driver: the files of bin/hostile/ and made ones (cut, flipped and random
// variants of each format's good sample, crafted headers), each through the loading commands of
// its kind (meshes as props, sets, character parts, a character file's part and an archive's
// member; pictures as drawings, image plates, drawing plates, a model's MTL texture and an
// archive's member; sounds, talk files, movies, movie plates, motion capture, character files,
// archives, and the fonts of Fonts.xml a drawing's text names). Every play ends within the
// deadline, a file that cannot load has its log line naming it, and the prop and the picture shown
// before stay drawn while the line after the load still runs.
#include <gtest/gtest.h>

#include <irrlicht.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <errno.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <stdio.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "SecondsSince.h"
#include "BinDir.h"
#include "BrokenMeshes.h"
#include "ChildTest.h"
#include "DamagedBytes.h"
#include "DownloadTestSupport.h"
#include "HttpTestServer.h"
#include "ManyScanJpeg.h"
#include "MeshTexts.h"
#include "OpenDescriptors.h"
#include "OpenWatch.h"
#include "PlayerLogSupport.h"
#include "ProcessorStretch.h"
#include "QorvPlayer.h"
#include "QorvPlayerTestAccess.h"
#include "RunProcess.h"
#include "TempDir.h"
#include "UnZip.h"
#include "ThreadStates.h"
#include "ZipTestArchive.h"
#include "foundation/TextEncoding.h"
#include "platform/Clock.h"
#include "platform/Folders.h"
#include "platform/ReadOpen.h"
#include "scene/Drawing.h"
#include "scene/GuardedMeshLoad.h"
#include "scene/Prop.h"

namespace {

using qorvtest::SecondsSince;

using qorvtest::Flipped;
using qorvtest::Half;
using qorvtest::Random;
using qorvtest::TempDir;

std::uint64_t g_now = 1000000;
std::uint64_t SteppedClock() {
    return g_now;
}

std::string BoxObj(const std::string &mtl = std::string()) {
    return (mtl.empty() ? std::string() : "mtllib " + mtl + "\nusemtl m\n") +
           "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
           "f 1/1 2/2 3/3 4/4\n";
}

// A TGA header claiming 30000x30000 at 32 bits.
std::string HugeTga() {
    return std::string("\0\0\2", 3) + std::string(9, '\0') + ziptest::U16(30000) +
           ziptest::U16(30000) + std::string("\x20\0", 2) + std::string(64, '\0');
}

// A stored ZIP archive of one member.
std::string StoredZip(const std::string &name, const std::string &data) {
    ziptest::Member member;
    member.name = name;
    member.data = data;
    member.method = 0;
    return ziptest::BuildArchive({member});
}

enum Kind { kMesh, kPicture, kSound, kMovie, kMotion, kCharacter, kArchive, kFont };

struct File {
    Kind kind;
    std::string name;
    std::string bytes;
    bool mustFail; //!< no road may load it: its log line is required
};

// The script lines of each road of a kind; "@" stands for the file's name. Roads that name
// the file through another file write that one from `extra` ("name=text", "@" replaced too).
struct Road {
    Kind kind;
    const char *name;
    const char *lines;
    const char *extraName;
    const char *extra;
};

const Road kRoads[] = {
    {kMesh, "prop", "prop:openmodel(name=x,filename=@)\n", nullptr, nullptr},
    {kMesh, "set", "set:openmodel(name=x,filename=@)\nset:change(name=x)\n", nullptr, nullptr},
    {kMesh, "parts", "character:openparts(part=x,filename=@)\n", nullptr, nullptr},
    {kMesh, "character file",
     "character:openmodel(model=m,filename=@.bm)\ncharacter:casting(name=a,model=m)\n", "@.bm",
     "Version 3.0\nBONE\npivot_head 0 1.5 0\nMODEL\nmodel_head @\nmodel_body before.obj\n"},
    {kMesh, "archive", "prop:openmodel(name=x,filename=@.zip)\n", "@.zip", nullptr},
    {kPicture, "drawing", "drawing:setimage(name=d,parent=base,filename=@)\n", nullptr, nullptr},
    {kPicture, "image plate", "prop:openimageplate(name=x,filename=@)\n", nullptr, nullptr},
    {kPicture, "drawing plate",
     "drawing:openbase(name=b2)\ndrawing:setimage(name=d,parent=b2,filename=@)\n"
     "prop:opendrawingplate(name=x,drawing=b2)\n",
     nullptr, nullptr},
    {kPicture, "model texture", "prop:openmodel(name=x,filename=@.obj)\n", "@.obj", nullptr},
    {kPicture, "archive", "prop:openimageplate(name=x,filename=@.zip)\n", "@.zip", nullptr},
    {kSound, "sound", "sound:open(name=x,filename=@)\nsound:play(name=x)\n", nullptr, nullptr},
    {kSound, "sound file", "sound:playfile(filename=@)\n", nullptr, nullptr},
    {kSound, "talk file",
     "character:openmodel(model=m,filename=good.bm)\ncharacter:casting(name=a,model=m)\n"
     "character:talkfile(name=a,filename=@,wait=no)\n",
     nullptr, nullptr},
    {kMovie, "movie", "movie:open(name=x,filename=@)\nmovie:play(name=x)\n", nullptr, nullptr},
    {kMovie, "movie file", "movie:playfile(filename=@)\n", nullptr, nullptr},
    {kMovie, "movie plate",
     "movie:open(name=x,filename=@)\nprop:openmovieplate(name=y,moviename=x)\n", nullptr, nullptr},
    {kMotion, "motion capture",
     "character:openmocap(motion=x,filename=@)\ncharacter:mocap(name=a,motion=x,wait=no)\n",
     nullptr, nullptr},
    {kCharacter, "character",
     "character:openmodel(model=m,filename=@)\n"
     "character:casting(name=a,model=m)\n",
     nullptr, nullptr},
    {kArchive, "archive model", "prop:openmodel(name=x,filename=@)\n", nullptr, nullptr},
    {kArchive, "archive picture", "prop:openimageplate(name=x,filename=@)\n", nullptr, nullptr},
    {kArchive, "archive character",
     "character:openmodel(model=m,filename=@)\ncharacter:casting(name=a,model=m)\n", nullptr,
     nullptr},
    // "@" is the font's name in Fonts.xml, read with its file when the player starts.
    {kFont, "font",
     "drawing:openbase(name=fb)\ndrawing:settext(name=ft,parent=fb,text=\"<font "
     "name='@'>Hi</font>\")\n",
     nullptr, nullptr},
};

std::string Replace(std::string text, const std::string &name) {
    for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at))
        text.replace(at, 1, name), at += name.size();
    return text;
}

std::string Sample(const std::string &program, const std::vector<std::string> &arguments,
                   const TempDir &dir, const std::string &name) {
    const qorvtest::ProcessResult r = qorvtest::RunProcess(program, arguments);
    EXPECT_EQ(r.exitCode, 0) << program << " " << r.err;
    return TempDir::read(dir.file(name));
}

//! The made files; without `movies`, none of the movie kind (their sample is the dearest to make).
std::vector<File> Files(bool movies = true) {
    TempDir samples;
    const std::string png =
        Sample("convert", {"-size", "64x48", "gradient:red-blue", samples.file("p.png")}, samples,
               "p.png");
    const std::string wav = Sample(
        "sox",
        {"-n", "-r", "22050", "-b", "16", samples.file("s.wav"), "synth", "0.3", "sine", "440"},
        samples, "s.wav");
    const std::string avi =
        movies ? Sample("ffmpeg",
                        {"-v", "quiet", "-y", "-f", "lavfi", "-i",
                         "testsrc=size=64x48:rate=10:duration=1", samples.file("v.avi")},
                        samples, "v.avi")
               : std::string();
    const std::string bvh =
        TempDir::read("/usr/share/assimp/models/BVH/01_01.bvh").substr(0, 20000);
    const std::string character = "Version 3.0\nBONE\npivot_head 0 1.5 0\nMODEL\n"
                                  "model_head before.obj\nANIMATION\nwalk_speed 3\n";
    // bin/hostile's files (a huge index, a cut JPEG, a BMP claiming 40000x40000) are played by
    // TheHostileFilesEndThePlayToo.
    std::vector<File> files = {
        {kMesh, "word.ply", "ply\n", true},
        {kMesh, "noise.smf", Random(3000), true},
        {kMesh, "noise.obj", Random(3000, 5), false},
        {kMesh, "nested.x", "xof 0302txt 0064\n" + std::string(200000, '{'), true},
        {kMesh, "half.obj", Half(BoxObj()), false},
        // Counts that ask the loader for hundreds of megabytes: held to the file by the helper.
        {kMesh, "counts.ply",
         "ply\nformat ascii 1.0\nelement vertex 30000000\nproperty float x\nproperty float y\n"
         "property float z\nelement face 1\nproperty list uchar int vertex_indices\n"
         "end_header\n0 0 0\n",
         true},
        {kMesh, "flipped.obj", Flipped(BoxObj()), false},
        {kPicture, "huge.tga", HugeTga(), true},
        {kPicture, "half.png", Half(png), true},
        // A 200 x 200 screen whose interlaced frame claims 65535 x 65535: its shown rows are
        // stored half way through the frame, refused before any is decoded.
        {kPicture, "frame.gif",
         std::string("GIF89a\xc8\x00\xc8\x00\x80\x00\x00\xff\x00\x00\x00\x00\xff,"
                     "\x00\x00\x00\x00\xff\xff\xff\xff\x40\x02\x00;",
                     32),
         true},
        {kPicture, "flipped.png", Flipped(png), false},
        {kPicture, "random.png", Random(png.size()), true},
        {kSound, "half.wav", Half(wav), false},
        {kSound, "flipped.wav", Flipped(wav), false},
        {kSound, "random.wav", Random(wav.size()), true},
        {kSound, "empty.mp3", "", true},
        {kMovie, "half.avi", Half(avi), false},
        {kMovie, "random.avi", Random(avi.size()), true},
        {kMotion, "half.bvh", Half(bvh), false},
        {kMotion, "random.bvh", Random(bvh.size()), true},
        {kCharacter, "random.bm", Random(3000), true},
        {kCharacter, "flipped.bm", Flipped(character), false},
        {kArchive, "random.zip", Random(3000), true},
        {kArchive, "half.zip", Half(StoredZip("m.obj", BoxObj())), true},
    };
    if (!movies)
        files.erase(std::remove_if(files.begin(), files.end(),
                                   [](const File &file) { return file.kind == kMovie; }),
                    files.end());
    return files;
}

//! The files of bin/hostile.
std::vector<File> HostileFiles() {
    const std::string folder = qorvtest::BinDir() + "/hostile/";
    const std::pair<Kind, const char *> made[] = {{kPicture, "cut.jpg"},
                                                  {kPicture, "huge32.bmp"},
                                                  {kMesh, "hugeindex.obj"},
                                                  {kMesh, "empty.ply"},
                                                  {kMesh, "cut.b3d"}};
    std::vector<File> files;
    for (const auto &m : made) {
        EXPECT_TRUE(std::filesystem::is_regular_file(folder + m.second)) << folder + m.second;
        files.push_back(
            {m.first, std::string("hostile-") + m.second, TempDir::read(folder + m.second), true});
    }
    return files;
}

//! Whether `line` is the refusal line of the loader of `kind` (the mesh helper's, the picture
//! guard's) for the file `name`; no other kind has one.
bool LoaderRefusal(Kind kind, const std::string &line, const std::string &name) {
    const char *const refusal = kind == kMesh      ? "] cannot be loaded: "
                                : kind == kPicture ? "Picture: The image is refused ("
                                                   : nullptr;
    return refusal != nullptr && line.find(refusal) != std::string::npos &&
           line.find(name) != std::string::npos;
}

// What stands at a name a road reads where a file is expected.
enum Entry { kFifo, kFifoRenamedIn, kFolder, kDevice, kUnreadable, kOwnDescriptor };

// The read end of a pipe of this process's own, named by kOwnDescriptor as /proc/self/fd/N (as
// a playlist's relative names reached the program's own pipes).
int g_ownPipe = -1;

class HostileRoads : public ::testing::Test {
protected:
    void SetUp() override {
        const char *display = std::getenv("DISPLAY");
        if (display != nullptr) {
            savedDisplay_ = display;
            hadDisplay_ = true;
        }
        unsetenv("DISPLAY");
        ASSERT_TRUE(folder_.Enter("english"));
        folder_.dir().write("before.obj", BoxObj());
        folder_.dir().write("good.bm", "Version 3.0\nBONE\npivot_head 0 1.5 0\nMODEL\n"
                                       "model_head before.obj\n");
        // A 2x2 picture shown before the hostile file.
        const qorvtest::ProcessResult r = qorvtest::RunProcess(
            "convert", {"-size", "2x2", "xc:green", folder_.dir().file("good.bmp")});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        savedClock_ = qorv::platform::Clock::SetClockFunction(&SteppedClock);
        ASSERT_NO_FATAL_FAILURE(BeforePlayer());
        player_.reset(qorv::createQorvplayer(160, 120, false));
    }
    //! What the folder holds before the player starts and reads its configuration.
    virtual void BeforePlayer() {}
    void TearDown() override {
        player_.reset();
        qorv::platform::Clock::SetClockFunction(savedClock_);
        if (hadDisplay_)
            setenv("DISPLAY", savedDisplay_.c_str(), 1);
    }

    //! Called before (false) and after (true) each play of PlayEach, with the file and road.
    using PlayWatch = std::function<void(const File &, const Road &, bool after)>;
    void PlayEach(const std::vector<File> &files, int &refused, const PlayWatch &watch = nullptr);
    void FeedEntries(const std::vector<Entry> &entries);
    void PlayRoadAndStop(const Road &road, const std::string &name, std::chrono::seconds limit);
    void PlayToTheEnd(const std::string &script, std::chrono::seconds limit,
                      const std::vector<std::string> &pageFolders = {});
    //! The prop "before" stands where the play's last line put it (x = 0.5): the show went on.
    void ExpectTheShowWentOn();
    //! The log's lines from `first` on, as one text.
    std::string LogFrom(std::size_t first);

    playertest::FixtureFolder folder_;
    std::unique_ptr<qorv::QorvPlayer> player_;
    qorv::platform::Clock::Function savedClock_ = nullptr;
    std::string savedDisplay_;
    bool hadDisplay_ = false;
};

//! Writes `script` as play.qorv3 and plays it to its end, failing when that takes `limit`. With
//! `pageFolders`, the text is played as the program and the control play a script that came
//! from an address: with those search folders (its address's folder first), not as a file.
void HostileRoads::PlayToTheEnd(const std::string &script, std::chrono::seconds limit,
                                const std::vector<std::string> &pageFolders) {
    const std::string path = folder_.dir().write("play.qorv3", script);
    std::wstring widePath;
    qorv::ConvertMultiByteToWide(path, widePath, qorv::CODE_KIND_UTF8);
    const auto start = std::chrono::steady_clock::now();
    if (pageFolders.empty()) {
        ASSERT_TRUE(player_->playScriptFile(widePath.c_str(), nullptr, false));
    } else {
        std::wstring text;
        qorv::ConvertMultiByteToWide(script, text, qorv::CODE_KIND_UTF8);
        std::vector<std::wstring> folders(pageFolders.size());
        std::vector<const wchar_t *> list;
        for (std::size_t i = 0; i < pageFolders.size(); ++i) {
            qorv::ConvertMultiByteToWide(pageFolders[i], folders[i], qorv::CODE_KIND_UTF8);
            list.push_back(folders[i].c_str());
        }
        list.push_back(nullptr);
        ASSERT_TRUE(player_->playScript(text.data(), list.data(), false));
    }
    // Frames until the play ends: a few per line and the wait's frames. A line held while a
    // worker reads its file waits real time, which stepped frames do not give it: those frames
    // are not counted.
    const qorv::QorvPlayerTestAccess access(*player_);
    for (int frame = 0; frame < 500 && !player_->didPlayEnd(); ++frame) {
        ASSERT_TRUE(access.WaitOutHeldReads([this] { player_->Draw(); },
                                            limit - (std::chrono::steady_clock::now() - start)));
        ASSERT_LT(std::chrono::steady_clock::now() - start, limit);
        g_now += 50;
        player_->Draw();
        ASSERT_LT(std::chrono::steady_clock::now() - start, limit);
    }
    EXPECT_TRUE(player_->didPlayEnd());
}

void HostileRoads::ExpectTheShowWentOn() {
    qorv::Prop *before = player_->getPropByname("before");
    ASSERT_NE(before, nullptr);
    float x = 0, y = 0, z = 0, rx = 0, ry = 0, rz = 0, scale = 0;
    before->getPosition(x, y, z, rx, ry, rz, scale);
    EXPECT_FLOAT_EQ(x, 0.5f);
}

std::string HostileRoads::LogFrom(std::size_t first) {
    const std::vector<std::string> log = folder_.LogLines();
    std::string text;
    for (std::size_t i = first; i < log.size(); ++i)
        text += log[i] + "\n";
    return text;
}

//! Plays each file through each road of its kind; `refused` counts the plays whose log has the
//! loader's own refusal line naming the file (see LoaderRefusal).
void HostileRoads::PlayEach(const std::vector<File> &files, int &refused,
                            const PlayWatch &watch) {
    const TempDir &dir = folder_.dir();
    // A stuck loader ends at the helper's deadline; ten times that ends only a hung play.
    const auto limit = std::chrono::seconds(10 * qorv::GuardedMeshSeconds());
    for (const File &file : files) {
        ASSERT_TRUE(file.mustFail || !file.bytes.empty()) << file.name;
        // Every file through at least one road.
        ASSERT_TRUE(std::any_of(std::begin(kRoads), std::end(kRoads),
                                [&file](const Road &road) { return road.kind == file.kind; }))
            << file.name << ": no road loads its kind";
        dir.write(file.name, file.bytes);
        for (const Road &road : kRoads) {
            if (road.kind != file.kind)
                continue;
            SCOPED_TRACE(file.name + " through " + road.name);
            if (road.extraName != nullptr) {
                const std::string extra = Replace(road.extraName, file.name);
                if (road.extra != nullptr)
                    dir.write(extra, Replace(road.extra, file.name));
                else if (extra.size() > 4 && extra.compare(extra.size() - 4, 4, ".zip") == 0)
                    dir.write(extra, StoredZip(file.name, file.bytes));
                else {
                    dir.write(file.name + ".mtl", "newmtl m\nKd 1 1 1\nmap_Kd " + file.name + "\n");
                    dir.write(extra, BoxObj(file.name + ".mtl"));
                }
            }
            const std::string script =
                "//! QORV Version 3.0, encoding=\"utf-8\"\n"
                "prop:openmodel(name=before,filename=before.obj)\n"
                "drawing:openbase(name=base)\n"
                "drawing:setimage(name=good,parent=base,filename=good.bmp)\n" +
                Replace(road.lines, file.name) +
                "wait(time=0.3)\nprop:position(name=before,x=0.5)\n";
            const std::size_t linesBefore = folder_.LogLines().size();
            if (watch)
                watch(file, road, false);
            ASSERT_NO_FATAL_FAILURE(PlayToTheEnd(script, limit));
            player_->stop();
            if (watch) {
                ASSERT_NO_FATAL_FAILURE(watch(file, road, true));
            }

            // The line after the load ran, and what was shown before still is.
            qorv::Prop *before = player_->getPropByname("before");
            ASSERT_NE(before, nullptr);
            ASSERT_NE(before->GetNode(), nullptr);
            EXPECT_TRUE(before->GetNode()->isVisible());
            float x = 0, y = 0, z = 0, rx = 0, ry = 0, rz = 0, scale = 0;
            before->getPosition(x, y, z, rx, ry, rz, scale);
            EXPECT_FLOAT_EQ(x, 0.5f);
            qorv::Drawing *good = player_->getDrawingByname("good");
            ASSERT_NE(good, nullptr);
            EXPECT_NE(good->GetTexture(), nullptr);

            const std::vector<std::string> lines = folder_.LogLines();
            const bool byLoader =
                std::any_of(lines.begin() + static_cast<std::ptrdiff_t>(linesBefore), lines.end(),
                            [&file](const std::string &line) {
                                return LoaderRefusal(file.kind, line, file.name);
                            });
            refused += byLoader;
            if (file.mustFail && (file.kind == kMesh || file.kind == kPicture)) {
                EXPECT_TRUE(byLoader) << "the loader's refusal line does not name the file";
            }
            // A file nothing can load has a line of its own naming it.
            if (file.mustFail) {
                bool named = false;
                for (std::size_t i = linesBefore; i < lines.size() && !named; ++i)
                    named = (lines[i].find("[ERROR") != std::string::npos ||
                             lines[i].find("[WARNING") != std::string::npos) &&
                            lines[i].find(file.name) != std::string::npos;
                EXPECT_TRUE(named) << "no line names the file in the log:\n"
                                   << [&] {
                                          std::string text;
                                          for (std::size_t i = linesBefore; i < lines.size(); ++i)
                                              text += lines[i] + "\n";
                                          return text;
                                      }();
            }
        }
    }
}

// One kind of file a case, so that the kinds run side by side.
class HostileRoadsOfAKind : public HostileRoads, public ::testing::WithParamInterface<Kind> {};

TEST_P(HostileRoadsOfAKind, EveryLoadingCommandEndsThePlayWithItsLineAndTheSceneGoesOn) {
    std::vector<File> files;
    for (File &file : Files())
        if (file.kind == GetParam())
            files.push_back(std::move(file));
    ASSERT_FALSE(files.empty());
    int refused = 0;
    ASSERT_NO_FATAL_FAILURE(PlayEach(files, refused));
}

std::string KindName(const ::testing::TestParamInfo<Kind> &info) {
    const char *const names[] = {"Mesh",   "Picture",   "Sound",  "Movie",
                                 "Motion", "Character", "Archive"};
    return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(, HostileRoadsOfAKind,
                         ::testing::Values(kMesh, kPicture, kSound, kMovie, kMotion, kCharacter,
                                           kArchive),
                         KindName);

TEST_F(HostileRoads, TheHostileFilesEndThePlayToo) {
    int refused = 0;
    ASSERT_NO_FATAL_FAILURE(PlayEach(HostileFiles(), refused));
    // Each of the two pictures through the five picture roads and each of the three meshes
    // through the five mesh roads, every play refused by the loader's own line.
    EXPECT_EQ(refused, 2 * 5 + 3 * 5);
}

// A script that came from an address (downloaded from a real server, played with its address's
// folder first among the search folders, as the program and the control play it) names a
// local picture and a local movie by absolute path and by names that climb out with "../":
// each is refused and told at its line, no local file is opened, and the show goes on. The
// same script played as a local file opens the picture, which shows that the watch sees it.
TEST_F(HostileRoads, AScriptFromAnAddressOpensNoLocalFileByAbsolutePathOrClimbingName) {
    TempDir local;
    const std::string picture = local.write("picture.bmp", TempDir::read(folder_.dir().file("good.bmp")));
    const std::string movie =
        local.write("movie.avi", Sample("ffmpeg",
                                        {"-v", "quiet", "-y", "-f", "lavfi", "-i",
                                         "testsrc=size=64x48:rate=10:duration=1",
                                         local.file("made.avi")},
                                        local, "made.avi"));
    local.write("inner/keep", "");
    // From the data folders a name climbs out of, as far up as "/" and down into `local`.
    std::string up;
    for (int i = 0; i < 12; ++i)
        up += "../";
    const std::string climbing = up + local.path().substr(1);
    const std::string lines[] = {
        "drawing:setimage(name=a,parent=base,filename=" + picture + ")\n",
        "prop:openimageplate(name=p,filename=" + picture + ")\n",
        "movie:open(name=m,filename=" + movie + ")\n",
        "drawing:setimage(name=b,parent=base,filename=" + climbing + "/picture.bmp)\n",
        "movie:open(name=m2,filename=" + climbing + "/inner/../movie.avi)\n",
        "prop:openimageplate(name=q,filename=..\\picture.bmp)\n",
    };
    std::string script = "//! QORV Version 3.0, encoding=\"utf-8\"\n"
                         "prop:openmodel(name=before,filename=before.obj)\n"
                         "drawing:openbase(name=base)\n";
    for (const std::string &line : lines)
        script += line;
    script += "wait(time=0.3)\nprop:position(name=before,x=0.5)\n";

    TempDir served;
    served.write("show.qorv3", script);
    qorvtest::HttpTestServer server(qorvtest::HttpTestServer::Serving(served.path()));
    const qorvtest::ProcessResult fetched =
        qorvtest::RunProcess("curl", {"-s", "-f", server.url("files/show.qorv3")});
    ASSERT_EQ(fetched.exitCode, 0) << fetched.err;
    ASSERT_EQ(fetched.out, script);

    const auto limit = std::chrono::seconds(10 * qorv::GuardedMeshSeconds());
    qorvtest::OpenWatch watch({local.path(), local.file("inner")});
    const std::size_t linesBefore = folder_.LogLines().size();
    ASSERT_NO_FATAL_FAILURE(PlayToTheEnd(fetched.out, limit, {server.url("files/")}));
    player_->stop();
    EXPECT_EQ(watch.Opened(), std::vector<std::string>{});

    // The line after the refused names ran.
    ASSERT_NO_FATAL_FAILURE(ExpectTheShowWentOn());
    // Each refused name told once, at its line (the header and two lines come first).
    const std::vector<std::string> log = folder_.LogLines();
    const std::string text = LogFrom(linesBefore);
    for (std::size_t n = 0; n < std::size(lines); ++n) {
        const std::string place = "Script line " + std::to_string(4 + n) + ": ";
        int told = 0;
        for (std::size_t i = linesBefore; i < log.size(); ++i)
            told += log[i].find(place) != std::string::npos &&
                    log[i].find("[WARNING") != std::string::npos &&
                    log[i].find("A script from an address reads only what its address and the "
                                "installed data hold") != std::string::npos;
        EXPECT_EQ(told, 1) << lines[n] << text;
    }

    // Played as a local script, the same absolute name is read.
    ASSERT_NO_FATAL_FAILURE(PlayToTheEnd(script, limit));
    player_->stop();
    const std::vector<std::string> opened = watch.Opened();
    EXPECT_NE(std::find(opened.begin(), opened.end(), picture), opened.end());
}

// A script that came from an address loads models its server serves: an OBJ whose material
// libraries are named by a local absolute path and by a name that climbs out with "../", and a
// content archive whose OBJ's material library names local pictures the same two ways, and an X
// whose material's texture is a local picture by its absolute path. Each
// such name is refused and told once, naming the model and the name; no local file is opened,
// nor one the OBJ names by a relative name that only the current folder holds, the models load
// without them, and the show goes on. The same models played from a local script's folder read
// the local files, which shows that the watch sees them.
TEST_F(HostileRoads, AModelFromAnAddressOpensNoLocalFileItNames) {
    TempDir local;
    local.write("picture.bmp", TempDir::read(folder_.dir().file("good.bmp")));
    local.write("evil.mtl", "newmtl m\nKd 1 1 1\nmap_Kd picture.bmp\n");
    std::string up;
    for (int i = 0; i < 12; ++i)
        up += "../";
    const std::string climbing = up + local.path().substr(1);
    const std::string faces = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\n"
                              "usemtl m\nf 1/1 2/2 3/3\nusemtl n\nf 1/1 3/3 4/2\n";
    // Its third library a relative name, which the current folder holds.
    const std::string absoluteObj = "mtllib " + local.file("evil.mtl") + "\nmtllib " + climbing +
                                    "/evil.mtl\nmtllib evil.mtl\n" + faces;
    const std::string archive = ziptest::BuildArchive([&] {
        ziptest::Member obj, mtl;
        obj.name = "m.obj";
        obj.data = "mtllib m.mtl\n" + faces;
        obj.method = 0;
        mtl.name = "m.mtl";
        mtl.data = "newmtl m\nKd 1 1 1\nmap_Kd " + local.file("picture.bmp") +
                   "\nnewmtl n\nKd 1 1 1\nmap_Kd " + climbing + "/picture.bmp\n";
        mtl.method = 0;
        return std::vector<ziptest::Member>{obj, mtl};
    }());
    // The player's current folder holds a library and a picture of those names.
    const std::string here = folder_.dir().path();
    folder_.dir().write("evil.mtl", "newmtl m\nKd 1 1 1\nmap_Kd picture.bmp\n");
    folder_.dir().write("picture.bmp", TempDir::read(folder_.dir().file("good.bmp")));
    TempDir served;
    served.write("absolute.obj", absoluteObj);
    served.write("model.zip", archive);
    const std::string textured =
        qorvtest::SkinnedTriangleX("1.0", qorvtest::TriangleTextureX(local.file("picture.bmp")));
    served.write("textured.x", textured);
    qorvtest::HttpTestServer server(qorvtest::HttpTestServer::Serving(served.path()));
    const auto script = [](const std::string &obj, const std::string &zip, const std::string &x) {
        return "//! QORV Version 3.0, encoding=\"utf-8\"\n"
               "prop:openmodel(name=before,filename=before.obj)\n"
               "prop:openmodel(name=a,filename=\"" +
               obj + "\")\nprop:openmodel(name=b,filename=\"" + zip +
               "\")\nprop:openmodel(name=c,filename=\"" + x +
               "\")\nwait(time=0.3)\nprop:position(name=before,x=0.5)\n";
    };
    const std::string page = script(server.url("files/absolute.obj"), server.url("files/model.zip"),
                                    server.url("files/textured.x"));
    served.write("show.qorv3", page);
    const qorvtest::ProcessResult fetched =
        qorvtest::RunProcess("curl", {"-s", "-f", server.url("files/show.qorv3")});
    ASSERT_EQ(fetched.exitCode, 0) << fetched.err;
    ASSERT_EQ(fetched.out, page);

    const auto limit = std::chrono::seconds(10 * qorv::GuardedMeshSeconds());
    qorvtest::OpenWatch watch({local.path(), here});
    const std::size_t linesBefore = folder_.LogLines().size();
    ASSERT_NO_FATAL_FAILURE(PlayToTheEnd(fetched.out, limit, {server.url("files/")}));
    EXPECT_NE(player_->getPropByname("a"), nullptr);
    EXPECT_NE(player_->getPropByname("b"), nullptr);
    EXPECT_NE(player_->getPropByname("c"), nullptr);
    player_->stop();
    for (const std::string &file : watch.Opened()) {
        EXPECT_NE(file.compare(0, local.path().size(), local.path()), 0) << file;
        EXPECT_NE(file, folder_.dir().file("evil.mtl"));
        EXPECT_NE(file, folder_.dir().file("picture.bmp"));
    }
    ASSERT_NO_FATAL_FAILURE(ExpectTheShowWentOn());

    const std::vector<std::string> log = folder_.LogLines();
    const std::string text = LogFrom(linesBefore);
    const struct {
        const char *model; //!< the end of the model's name in the line
        std::string name;
    } refused[] = {
        {"absolute.obj]", local.file("evil.mtl")},  {"absolute.obj]", climbing + "/evil.mtl"},
        {"m.obj]", local.file("picture.bmp")},      {"m.obj]", climbing + "/picture.bmp"},
        {"textured.x]", local.file("picture.bmp")},
    };
    for (const auto &r : refused) {
        int told = 0;
        for (std::size_t i = linesBefore; i < log.size(); ++i)
            told += log[i].find("[WARNING") != std::string::npos &&
                    log[i].find(r.model) != std::string::npos &&
                    log[i].find("names '" + r.name +
                                "': a model from an address reads only "
                                "what its address and the installed data "
                                "hold, and the name is refused.") != std::string::npos;
        EXPECT_EQ(told, 1) << r.name << "\n" << text;
    }

    // The same models from a local script's folder read what they name.
    folder_.dir().write("absolute.obj", absoluteObj);
    folder_.dir().write("model.zip", archive);
    folder_.dir().write("textured.x", textured);
    ASSERT_NO_FATAL_FAILURE(PlayToTheEnd(script("absolute.obj", "model.zip", "textured.x"), limit));
    player_->stop();
    const std::vector<std::string> opened = watch.Opened();
    for (const std::string &file : {local.file("evil.mtl"), local.file("picture.bmp")})
        EXPECT_NE(std::find(opened.begin(), opened.end(), file), opened.end()) << file;
}

// ---- Files that name other files ----
// A playlist, a manifest or a concat list names other files: by relative names that are the
// process's own descriptors, by absolute, "file:" and "../" names, itself, a FIFO, or hundreds
// of thousands of segments. Each, under the name of every kind, is read through every road
// that reads that kind as the one file it is: no file it names is opened, its play takes under
// 2 s of processor time and 64 MiB + 8 times its size of memory, and the show goes on; a
// movie road tells it as no movie at its line.

//! This process's peak and present resident memory (bytes), from /proc/self/status.
std::pair<long long, long long> ResidentMemory() {
    std::ifstream status("/proc/self/status");
    std::string line;
    long long peak = 0, now = 0;
    while (std::getline(status, line)) {
        if (line.compare(0, 6, "VmHWM:") == 0)
            peak = std::atoll(line.c_str() + 6) * 1024;
        else if (line.compare(0, 6, "VmRSS:") == 0)
            now = std::atoll(line.c_str() + 6) * 1024;
    }
    return {peak, now};
}

//! Processor seconds this process has used.
double ProcessorSecondsUsed() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

//! The texts of the naming files, naming what lies in `targets` (a movie, a picture, a FIFO).
std::vector<std::pair<std::string, std::string>> NamingTexts(const std::string &targets,
                                                             const std::string &self) {
    const std::string head = "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXT-X-MEDIA-SEQUENCE:0\n";
    const auto segments = [&head](const std::vector<std::string> &names) {
        std::string list = head;
        for (const std::string &name : names)
            list += "#EXTINF:1.0,\n" + name + "\n";
        return list + "#EXT-X-ENDLIST\n";
    };
    std::string descriptors = "#EXTM3U\n";
    for (int fd = 3; fd <= 40; ++fd)
        descriptors += "#EXT-X-STREAM-INF:BANDWIDTH=1\n" + std::to_string(fd) + "\n";
    std::string many = head;
    for (int i = 0; i < 200000; ++i)
        many += "#EXTINF:1.0,\n" + targets + "/s" + std::to_string(i) + ".ts\n";
    std::string climb;
    for (int i = 0; i < 12; ++i)
        climb += "../";
    return {
        {"descriptors", descriptors},
        {"stdin", "ffconcat version 1.0\nfile 0\n"},
        {"fifo", segments({targets + "/pipe.ts"})},
        {"self", "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\n" + self + "\n"},
        {"absolute", segments({targets + "/movie.avi", targets + "/picture.bmp"})},
        {"file", segments({"file:" + targets + "/movie.avi"})},
        {"climbing", segments({climb + targets.substr(1) + "/movie.avi"})},
        {"concat", "ffconcat version 1.0\nfile '" + targets + "/movie.avi'\n"},
        {"manifest",
         "<?xml version=\"1.0\"?>\n<MPD xmlns=\"urn:mpeg:dash:schema:mpd:2011\" type=\"static\" "
         "mediaPresentationDuration=\"PT1S\" minBufferTime=\"PT1S\" "
         "profiles=\"urn:mpeg:dash:profile:isoff-on-demand:2011\">\n<Period>\n<AdaptationSet>\n"
         "<Representation id=\"1\" bandwidth=\"1\">\n<BaseURL>" +
             targets + "/movie.avi</BaseURL>\n</Representation>\n</AdaptationSet>\n</Period>\n"
                       "</MPD>\n"},
        {"many", many},
    };
}

TEST_F(HostileRoads, AFileThatNamesOtherFilesIsReadAsItselfByEveryRoad) {
    TempDir targets;
    targets.write("movie.avi",
                  Sample("ffmpeg",
                         {"-v", "quiet", "-y", "-f", "lavfi", "-i",
                          "testsrc=size=64x48:rate=10:duration=1", targets.file("made.avi")},
                         targets, "made.avi"));
    targets.write("picture.bmp", TempDir::read(folder_.dir().file("good.bmp")));
    ASSERT_EQ(mkfifo(targets.file("pipe.ts").c_str(), 0600), 0);
    const struct {
        Kind kind;
        const char *extension;
    } kinds[] = {{kMesh, ".obj"},   {kPicture, ".png"},   {kSound, ".wav"}, {kMovie, ".avi"},
                 {kMotion, ".bvh"}, {kCharacter, ".bm"}, {kArchive, ".zip"}};
    std::vector<File> files;
    for (const auto &kind : kinds) {
        const std::string self = "naming-self" + std::string(kind.extension);
        for (const auto &text : NamingTexts(targets.path(), self))
            files.push_back({kind.kind, "naming-" + text.first + kind.extension, text.second,
                             kind.kind == kMovie});
    }
    qorvtest::OpenWatch watch({targets.path()});
    double processor = 0;
    std::pair<long long, long long> memory;
    std::size_t linesBefore = 0;
    const auto measure = [&](const File &file, const Road &road, bool after) {
        if (!after) {
            std::ofstream("/proc/self/clear_refs") << "5"; // the peak starts again here
            memory = ResidentMemory();
            processor = ProcessorSecondsUsed();
            linesBefore = folder_.LogLines().size();
            watch.Opened();
            return;
        }
        const double used = ProcessorSecondsUsed() - processor;
        const long long grown = ResidentMemory().first - memory.second;
        const std::string what = file.name + " through " + road.name;
        EXPECT_LT(used, 2.0) << what;
        EXPECT_LT(grown, (64ll << 20) + 8 * static_cast<long long>(file.bytes.size())) << what;
        EXPECT_EQ(watch.Opened(), std::vector<std::string>{}) << what;
        if (file.kind == kMovie) {
            const std::vector<std::string> log = folder_.LogLines();
            EXPECT_TRUE(std::any_of(log.begin() + static_cast<std::ptrdiff_t>(linesBefore),
                                    log.end(),
                                    [&file](const std::string &line) {
                                        return line.find(file.name) != std::string::npos &&
                                               line.find("not a movie the player plays") !=
                                                   std::string::npos;
                                    }))
                << what;
        }
    };
    int refused = 0;
    ASSERT_NO_FATAL_FAILURE(PlayEach(files, refused, measure));
}

// The same from a content archive: its members unpacked by the engine's archive reader are a
// movie that is a list of the process's descriptors and one that names a FIFO and a movie
// outside it; each is told as no movie at its line within 2 s of processor time, and nothing
// it names is opened.
TEST_F(HostileRoads, MoviesOfAContentArchiveThatNameOtherFilesAreReadAsThemselves) {
    TempDir targets;
    targets.write("movie.avi",
                  Sample("ffmpeg",
                         {"-v", "quiet", "-y", "-f", "lavfi", "-i",
                          "testsrc=size=64x48:rate=10:duration=1", targets.file("made.avi")},
                         targets, "made.avi"));
    ASSERT_EQ(mkfifo(targets.file("pipe.ts").c_str(), 0600), 0);
    const std::vector<std::pair<std::string, std::string>> texts =
        NamingTexts(targets.path(), "self.avi");
    std::vector<ziptest::Member> members;
    for (const auto &text : texts) {
        ziptest::Member member;
        member.name = text.first + ".avi";
        member.data = text.second;
        member.method = 0;
        members.push_back(member);
    }
    ziptest::Member script;
    script.name = "show.qorv3";
    script.data = "//! QORV Version 3.0, encoding=\"utf-8\"\n";
    script.method = 0;
    members.push_back(script);
    const std::string bom = folder_.dir().write("show.bom", ziptest::BuildArchive(members));
    std::wstring wideBom;
    qorv::ConvertMultiByteToWide(bom, wideBom, qorv::CODE_KIND_UTF8);
    qorv::UnZip *reader = player_->getUnZipFunction();
    ASSERT_NE(reader, nullptr);
    ASSERT_TRUE(reader->ExtractZipFile(wideBom.c_str(), false, 1));
    const wchar_t *found = reader->FindFileFromExtractedByExtension(L".qorv3");
    ASSERT_NE(found, nullptr);
    std::string unpacked;
    qorv::ConvertWideToMultiByte(std::wstring(found), unpacked, qorv::CODE_KIND_UTF8);
    unpacked = unpacked.substr(0, unpacked.rfind('/'));

    std::string lines;
    for (const auto &text : texts)
        lines += "movie:open(name=" + text.first + ",filename=\"" + unpacked + "/" +
                 text.first + ".avi\")\n";
    const auto limit = std::chrono::seconds(10 * qorv::GuardedMeshSeconds());
    qorvtest::OpenWatch watch({targets.path()});
    const std::size_t linesBefore = folder_.LogLines().size();
    const double processor = ProcessorSecondsUsed();
    ASSERT_NO_FATAL_FAILURE(PlayToTheEnd("//! QORV Version 3.0, encoding=\"utf-8\"\n"
                                         "prop:openmodel(name=before,filename=before.obj)\n" +
                                             lines + "wait(time=0.3)\n"
                                                     "prop:position(name=before,x=0.5)\n",
                                         limit));
    player_->stop();
    EXPECT_LT(ProcessorSecondsUsed() - processor, 2.0 * static_cast<double>(texts.size()));
    EXPECT_EQ(watch.Opened(), std::vector<std::string>{});
    ASSERT_NO_FATAL_FAILURE(ExpectTheShowWentOn());
    const std::vector<std::string> log = folder_.LogLines();
    const std::string told = LogFrom(linesBefore);
    for (std::size_t n = 0; n < texts.size(); ++n) {
        const std::string place = "Script line " + std::to_string(3 + n) + ": ";
        EXPECT_TRUE(std::any_of(log.begin() + static_cast<std::ptrdiff_t>(linesBefore), log.end(),
                                [&](const std::string &line) {
                                    return line.find(place) != std::string::npos &&
                                           line.find(texts[n].first + ".avi") !=
                                               std::string::npos &&
                                           line.find("not a movie the player plays") !=
                                               std::string::npos;
                                }))
            << texts[n].first << "\n"
            << told;
    }
}

// Files whose decode is out of proportion to their size, and meshes with an index past its
// list, through every road of their kind: each refused at its line with the loader's words
// naming the file and the cause, within 2 s of processor time a road, and the show goes on.
TEST_F(HostileRoads, DecodesOutOfProportionAndIndicesPastTheirListsAreTold) {
    struct Told {
        File file;
        std::string why; //!< the loader's words after the file's name
        //! Roads that do not tell these words: an archive's model search takes no LWO member,
        //! so the archive road tells the archive holds no mesh the player reads.
        int untold = 0;
    };
    std::vector<Told> cases = {
        // 883 valid scans over 262,144 blocks.
        {{kPicture, "scans.jpg", qorvtest::ManyScanJpeg(4096, 883), true},
         "Picture: The image is refused (too many scans for its size (65 scans of 4096x4096))"},
    };
    for (const qorvtest::BrokenMesh &mesh : qorvtest::BrokenMeshes()) {
        const bool lwo =
            mesh.name.size() > 4 && mesh.name.compare(mesh.name.size() - 4, 4, ".lwo") == 0;
        cases.push_back(
            {{kMesh, mesh.name, mesh.bytes, true}, "] cannot be loaded: " + mesh.why, lwo ? 1 : 0});
    }
    for (const Told &c : cases) {
        SCOPED_TRACE(c.file.name);
        const std::size_t linesBefore = folder_.LogLines().size();
        const double before = ProcessorSecondsUsed();
        int refused = 0;
        ASSERT_NO_FATAL_FAILURE(PlayEach({c.file}, refused));
        const auto roads =
            std::count_if(std::begin(kRoads), std::end(kRoads),
                          [&c](const Road &road) { return road.kind == c.file.kind; });
        EXPECT_EQ(refused, roads);
        EXPECT_LT(ProcessorSecondsUsed() - before, 2.0 * static_cast<double>(roads));
        const std::vector<std::string> lines = folder_.LogLines();
        const auto told = std::count_if(lines.begin() + static_cast<std::ptrdiff_t>(linesBefore),
                                        lines.end(), [&c](const std::string &line) {
                                            return line.find(c.why) != std::string::npos &&
                                                   line.find(c.file.name) != std::string::npos;
                                        });
        EXPECT_GE(told, roads - c.untold) << "each road tells the cause in words";
    }
}

// The seam's swap: just before the one open of a name ending in `g_swapName`, the FIFO at
// `g_swapFrom` is renamed over it, as another user could do between a look at the name (the
// data-file search finds a file there) and the open.
std::string g_swapName;
std::string g_swapFrom;
bool g_swapped = false;

void SwapBeforeOpen(const std::string &path) {
    if (g_swapped || g_swapName.empty() || path.size() < g_swapName.size() ||
        path.compare(path.size() - g_swapName.size(), g_swapName.size(), g_swapName) != 0)
        return;
    const std::string target = path.compare(0, 1, "/") == 0 ? path : std::string();
    g_swapped = !target.empty() && ::rename(g_swapFrom.c_str(), target.c_str()) == 0;
}

// The script line that names the file (or the file that names it) in PlayRoadAndStop's
// script: the header and the prop before it come first.
std::string PlaceOf(const Road &road) {
    const std::string lines = road.lines;
    return "Script line " +
           std::to_string(
               3 + std::count(lines.begin(),
                              lines.begin() + static_cast<std::ptrdiff_t>(lines.find('@')), '\n')) +
           ": ";
}

//! Plays the road's lines naming `name` after a prop, and the prop's move after a wait, to the
//! end; then stop(), which returns within half a second.
void HostileRoads::PlayRoadAndStop(const Road &road, const std::string &name,
                                   std::chrono::seconds limit) {
    const std::string script = "//! QORV Version 3.0, encoding=\"utf-8\"\n"
                               "prop:openmodel(name=before,filename=before.obj)\n" +
                               Replace(road.lines, name) +
                               "wait(time=0.3)\nprop:position(name=before,x=0.5)\n";
    // The stop's bound grows with the load measured over the play (the probe's thread is gone
    // when this returns, before any count of the threads).
    qorvtest::ProcessorStretch busy;
    ASSERT_NO_FATAL_FAILURE(PlayToTheEnd(script, limit));
    const auto stopping = std::chrono::steady_clock::now();
    player_->stop();
    EXPECT_LT(SecondsSince(stopping), busy.Bound(0.5));
}

// Every road that names a file, each fed `entries` where the file is expected: the play ends,
// the line that names it is told once what stands there, the show goes on, stop() returns at
// once, and nothing the read opened stays open.
void HostileRoads::FeedEntries(const std::vector<Entry> &entries) {
    struct Extension {
        Kind kind;
        const char *extension;
    };
    const Extension extensions[] = {{kMesh, ".obj"},     {kPicture, ".png"}, {kSound, ".wav"},
                                    {kSound, ".mp3"},    {kMovie, ".avi"},   {kMotion, ".bvh"},
                                    {kCharacter, ".bm"}, {kArchive, ".zip"}};
    std::vector<Road> roads(std::begin(kRoads), std::end(kRoads));
    roads.push_back({kPicture, "title picture", "title:on(bg=@,text=t)\n", nullptr, nullptr});
    roads.push_back({kPicture, "title jpeg", "title:on(bg=@.jpg,text=t)\n", nullptr, nullptr});
    const char *const entryNames[] = {"fifo",   "renamed",    "folder",
                                      "device", "unreadable", "descriptor"};
    const TempDir &dir = folder_.dir();
    const auto limit = std::chrono::seconds(10 * qorv::GuardedMeshSeconds());
    const qorv::platform::BeforeReadOpenHook saved =
        qorv::platform::SetBeforeReadOpenHook(&SwapBeforeOpen);
    int number = 0;
    for (const Road &road : roads) {
        // A member of an archive is bytes, never a FIFO: those roads name an archive only.
        if (road.extraName != nullptr && road.extra == nullptr &&
            std::string(road.extraName).find(".zip") != std::string::npos)
            continue;
        for (const Extension &extension : extensions) {
            if (extension.kind != road.kind)
                continue;
            for (Entry entry : entries) {
                const std::string name = std::string(entryNames[entry]) + "-" +
                                         std::to_string(++number) + extension.extension;
                // The file the road reads: `name`, or `name` plus the extra file's suffix.
                const std::string read =
                    road.lines == std::string("title:on(bg=@.jpg,text=t)\n") ? name + ".jpg" : name;
                SCOPED_TRACE(std::string(entryNames[entry]) + " through " + road.name + " as " +
                             read);
                const std::string at = dir.file(read);
                g_swapName.clear();
                g_swapped = false;
                switch (entry) {
                case kFifo:
                    ASSERT_EQ(mkfifo(at.c_str(), 0600), 0);
                    break;
                case kFifoRenamedIn:
                    dir.write(read, "a file the search finds");
                    g_swapFrom = dir.file("swap-" + read);
                    ASSERT_EQ(mkfifo(g_swapFrom.c_str(), 0600), 0);
                    g_swapName = "/" + read;
                    break;
                case kFolder:
                    ASSERT_EQ(mkdir(at.c_str(), 0700), 0);
                    break;
                case kDevice:
                    ASSERT_EQ(symlink("/dev/zero", at.c_str()), 0);
                    break;
                case kUnreadable:
                    dir.write(read, "a file of someone else's");
                    ASSERT_EQ(chmod(at.c_str(), 0), 0);
                    break;
                case kOwnDescriptor:
                    ASSERT_GE(g_ownPipe, 0);
                    ASSERT_EQ(symlink(("/proc/self/fd/" + std::to_string(g_ownPipe)).c_str(),
                                      at.c_str()),
                              0);
                    break;
                }
                if (road.extraName != nullptr) {
                    const std::string extra = Replace(road.extraName, name);
                    if (road.extra != nullptr)
                        dir.write(extra, Replace(road.extra, name));
                    else {
                        dir.write(name + ".mtl", "newmtl m\nKd 1 1 1\nmap_Kd " + name + "\n");
                        dir.write(extra, BoxObj(name + ".mtl"));
                    }
                }
                const std::string place = PlaceOf(road);
                const std::size_t linesBefore = folder_.LogLines().size();
                ASSERT_NO_FATAL_FAILURE(PlayRoadAndStop(road, name, limit));
                if (entry == kFifoRenamedIn) {
                    EXPECT_TRUE(g_swapped) << "the road never opened the name at the one open";
                }

                // The line after the load ran.
                qorv::Prop *before = player_->getPropByname("before");
                ASSERT_NE(before, nullptr);
                float x = 0, y = 0, z = 0, rx = 0, ry = 0, rz = 0, scale = 0;
                before->getPosition(x, y, z, rx, ry, rz, scale);
                EXPECT_FLOAT_EQ(x, 0.5f);

                // Told once, at the line that names it, as what it is.
                const char *const cause = entry == kFolder ? "This is a folder, not a file"
                                          : entry == kUnreadable
                                              ? "The file cannot be read: this user may not read it"
                                              : "This is not a regular file";
                const std::vector<std::string> log = folder_.LogLines();
                int told = 0;
                std::string text;
                for (std::size_t i = linesBefore; i < log.size(); ++i) {
                    text += log[i] + "\n";
                    if (log[i].find(cause) != std::string::npos) {
                        ++told;
                        EXPECT_NE(log[i].find(place), std::string::npos) << log[i];
                        // Named as the show named it, or, through a link, as what it is.
                        EXPECT_TRUE(
                            log[i].find(read) != std::string::npos ||
                            (entry == kDevice && log[i].find("/dev/zero") != std::string::npos) ||
                            (entry == kOwnDescriptor && log[i].find("pipe:") != std::string::npos))
                            << log[i];
                    }
                    EXPECT_EQ(log[i].find("not found"), std::string::npos) << log[i];
                    EXPECT_EQ(log[i].find("no such file"), std::string::npos) << log[i];
                }
                EXPECT_EQ(told, 1) << text;
                // Nothing the read opened stays open.
                EXPECT_EQ(qorvtest::OpenDescriptorsAt(at), 0);
                EXPECT_EQ(qorvtest::OpenDescriptorsAt("/dev/zero"), 0);
            }
        }
    }
    qorv::platform::SetBeforeReadOpenHook(saved);
    qorvtest::ProcessorStretch busy;
    busy.AwaitSamples(3); // the load before the deletion
    const auto deleting = std::chrono::steady_clock::now();
    player_.reset();
    EXPECT_LT(SecondsSince(deleting), busy.Bound(0.5));
}

// A FIFO with no writer, a FIFO renamed in between the search and the open, a folder and a
// device where the file is expected.
TEST_F(HostileRoads, WhatIsNoFileIsToldAsWhatItIsAndHoldsNothing) {
    FeedEntries({kFifo, kFifoRenamedIn, kFolder, kDevice});
}

// A name that is this process's own pipe (/proc/self/fd/N, through a link where the file is
// expected): told as no regular file at its line, never read (a read would wait on the pipe).
TEST_F(HostileRoads, AProcessDescriptorNameIsToldAsWhatItIs) {
    int ends[2] = {-1, -1};
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    g_ownPipe = ends[0];
    FeedEntries({kOwnDescriptor});
    g_ownPipe = -1;
    close(ends[0]);
    close(ends[1]);
}

const char kUnreadableChild[] = "QORV_HOSTILE_UNREADABLE_CHILD";

// Root reads any file: the child that plays the unreadable files first gives up the two
// capabilities that let it, for itself, the threads it starts and the programs it runs.
void GiveUpReadingEveryFile() {
    for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
        ASSERT_EQ(prctl(PR_CAPBSET_DROP, capability, 0, 0, 0), 0) << capability;
    __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    ASSERT_EQ(syscall(SYS_capget, &header, data), 0);
    for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
        data[0].effective &= ~(1u << capability);
        data[0].permitted &= ~(1u << capability);
        data[0].inheritable &= ~(1u << capability);
    }
    ASSERT_EQ(syscall(SYS_capset, &header, data), 0);
}

// The player of a child that may not read every file: made once the capabilities are gone.
class HostileRoadsUnreadable : public HostileRoads {
protected:
    void SetUp() override {
        if (std::getenv(kUnreadableChild) == nullptr) {
            GTEST_SKIP() << "runs only as the child of AFileThisUserMayNotReadIsToldSo";
        }
        if (geteuid() == 0) {
            ASSERT_NO_FATAL_FAILURE(GiveUpReadingEveryFile());
        }
        HostileRoads::SetUp();
    }
};

TEST_F(HostileRoadsUnreadable, InAChildAFileThisUserMayNotReadIsToldSo) {
    // The refusal is the system's: this user may not open it.
    const std::string probe = folder_.dir().write("probe", "x");
    ASSERT_EQ(chmod(probe.c_str(), 0), 0);
    ASSERT_LT(open(probe.c_str(), O_RDONLY), 0);
    ASSERT_EQ(errno, EACCES);
    FeedEntries({kUnreadable});
}

// A file this user may not read where the file is expected, by every road: told as that (the
// system's EACCES; run as root, in a child that may not read every file).
TEST_F(HostileRoads, AFileThisUserMayNotReadIsToldSo) {
    if (geteuid() != 0) {
        FeedEntries({kUnreadable});
        return;
    }
    qorvtest::RunChildTest(qorvtest::SelfPath(),
                           "HostileRoadsUnreadable.InAChildAFileThisUserMayNotReadIsToldSo",
                           kUnreadableChild);
}

const char kFontChild[] = "QORV_HOSTILE_FONT_CHILD";

// The font row: fonts of Fonts.xml whose files, found when the player started, are then a FIFO,
// a folder, a device, this process's own pipe (/proc/self/fd/N), a file of 2 GiB, a cut font or
// noise. In a child of its own: fontconfig reads its folders once a process.
class HostileFonts : public HostileRoads {
protected:
    struct Font {
        const char *name;
        const char *cause; //!< what its line tells
    };
    static constexpr Font kFonts[] = {
        {"fifo", "This is not a regular file"},
        {"folder", "This is a folder, not a file"},
        {"device", "This is not a regular file"},
        {"descriptor", "This is not a regular file"},
        // Files that open but hold no font: the default font draws the text.
        {"huge", "draws no glyph (the font file is damaged); another font draws the text."},
        {"cut", "draws no glyph (the font file is damaged); another font draws the text."},
        {"noise", "draws no glyph (the font file is damaged); another font draws the text."},
    };
    void SetUp() override {
        if (std::getenv(kFontChild) == nullptr) {
            GTEST_SKIP() << "runs only as the child of AFontFileThatIsNoFontIsToldAtItsLine";
        }
        HostileRoads::SetUp();
    }
    // A font folder of its own, fontconfig told of it before it starts, and a Fonts.xml entry
    // for each font, every file a copy of a real font; "arial.ttf" beside them.
    void BeforePlayer() override {
        const qorvtest::TempDir &dir = folder_.dir();
        std::filesystem::create_directories(dir.file("fonts"));
        std::filesystem::create_directories(dir.file("font-cache"));
        std::string list = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<FontList>\n";
        int id = 0;
        for (const char *name :
             {"good", "fifo", "folder", "device", "descriptor", "huge", "cut", "noise"}) {
            std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                       FontFile(name));
            list += "<FontInfo Useful=\"YES\" Name=\"" + std::string(name) + "\" File=\"" + name +
                    ".ttf\" Page=\"0\" ID=\"" + std::to_string(++id) + "\"/>\n";
        }
        dir.write("Fonts.xml", list + "</FontList>\n");
        // The default font of an English player, which stands in for a font that is refused.
        std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                   FontFile("arial"));
        const std::string config =
            dir.write("fonts.conf", "<?xml version=\"1.0\"?>\n<fontconfig><dir>" +
                                        dir.file("fonts") + "</dir><cachedir>" +
                                        dir.file("font-cache") + "</cachedir></fontconfig>\n");
        ASSERT_EQ(setenv("FONTCONFIG_FILE", config.c_str(), 1), 0);
    }
    std::string FontFile(const std::string &name) const {
        return folder_.dir().file("fonts/" + name + ".ttf");
    }
};

TEST_F(HostileFonts, InAChildAFontFileThatIsNoFontIsToldAtItsLine) {
    const Road *road = nullptr;
    for (const Road &r : kRoads)
        road = r.kind == kFont ? &r : road;
    ASSERT_NE(road, nullptr);
    const auto limit = std::chrono::seconds(10 * qorv::GuardedMeshSeconds());
    // The real font shows with no line of its own.
    std::size_t linesBefore = folder_.LogLines().size();
    ASSERT_NO_FATAL_FAILURE(PlayRoadAndStop(*road, "good", limit));
    ASSERT_NO_FATAL_FAILURE(ExpectTheShowWentOn());
    EXPECT_EQ(LogFrom(linesBefore).find("[WARNING"), std::string::npos) << LogFrom(linesBefore);
    EXPECT_EQ(LogFrom(linesBefore).find("[ERROR"), std::string::npos) << LogFrom(linesBefore);

    int ends[2] = {-1, -1};
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    const std::string font = TempDir::read(FontFile("good"));
    for (const Font &f : kFonts) {
        SCOPED_TRACE(f.name);
        const std::string at = FontFile(f.name);
        ASSERT_EQ(std::remove(at.c_str()), 0);
        const std::string kind = f.name;
        if (kind == "fifo") {
            ASSERT_EQ(mkfifo(at.c_str(), 0600), 0);
        } else if (kind == "folder") {
            ASSERT_EQ(mkdir(at.c_str(), 0700), 0);
        } else if (kind == "device") {
            ASSERT_EQ(symlink("/dev/zero", at.c_str()), 0);
        } else if (kind == "descriptor") {
            ASSERT_EQ(symlink(("/proc/self/fd/" + std::to_string(ends[0])).c_str(), at.c_str()), 0);
        } else if (kind == "huge") {
            folder_.dir().write("fonts/huge.ttf", "");
            ASSERT_EQ(truncate(at.c_str(), 2LL << 30), 0); // no block written
        } else if (kind == "cut") {
            folder_.dir().write("fonts/cut.ttf", Half(font));
        } else {
            folder_.dir().write("fonts/noise.ttf", Random(font.size()));
        }
        linesBefore = folder_.LogLines().size();
        const double processor = ProcessorSecondsUsed();
        ASSERT_NO_FATAL_FAILURE(PlayRoadAndStop(*road, f.name, limit));
        EXPECT_LT(ProcessorSecondsUsed() - processor, 2.0);
        ASSERT_NO_FATAL_FAILURE(ExpectTheShowWentOn());
        // Told once, at the line that names the font, with the file.
        const std::vector<std::string> log = folder_.LogLines();
        int told = 0;
        for (std::size_t i = linesBefore; i < log.size(); ++i) {
            if (log[i].find(f.cause) == std::string::npos)
                continue;
            ++told;
            EXPECT_NE(log[i].find(PlaceOf(*road)), std::string::npos) << log[i];
            EXPECT_TRUE(log[i].find(at) != std::string::npos ||
                        (kind == "device" && log[i].find("/dev/zero") != std::string::npos) ||
                        (kind == "descriptor" && log[i].find("pipe:") != std::string::npos))
                << log[i];
        }
        EXPECT_EQ(told, 1) << LogFrom(linesBefore);
        // The default font stands in.
        EXPECT_EQ(LogFrom(linesBefore).find("Font: Cannot find default font file"),
                  std::string::npos)
            << LogFrom(linesBefore);
        EXPECT_EQ(qorvtest::OpenDescriptorsAt(at), 0);
    }
    close(ends[0]);
    close(ends[1]);
}

// The font row of the table, played by a child that starts fontconfig on a folder of its own.
TEST_F(HostileRoads, AFontFileThatIsNoFontIsToldAtItsLine) {
    qorvtest::RunChildTest(qorvtest::SelfPath(),
                           "HostileFonts.InAChildAFontFileThatIsNoFontIsToldAtItsLine", kFontChild);
}

} // namespace

namespace {

// The downloads of data files under the temporary folder (one sub-folder each).
int DownloadFolders() {
    int count = 0;
    for (const std::string &name : qorvtest::Entries(qorv::platform::TemporaryFolder()))
        count += name.compare(0, 9, "download-") == 0;
    return count;
}

} // namespace

// Every road that reads a file named by URL, fed by a server on this machine: headers and then
// no body, a length that lies (the connection closes short of it), a cut file and a header that
// lies. The play ends and the line after the load runs; a transfer that fails is told once, at
// the line that names it, with its cause; a file that cannot load is told at that line; stop()
// returns at once, and no download, connection or thread of it stays.
TEST_F(HostileRoads, WhatAServerSendsIsToldAtItsLineAndHoldsNothing) {
    const std::vector<File> files = Files(false);
    const auto named = [&files](const std::string &name) {
        for (const File &file : files)
            if (file.name == name)
                return file;
        ADD_FAILURE() << "no file " << name;
        return File{kMesh, name, std::string(), false};
    };
    // A WAVE of 0 channels whose samples claim 2 GB; a BVH of two billion frames; an archive
    // whose member claims 250 MiB.
    const std::string lyingWave = "RIFF" + ziptest::U32(36) + "WAVEfmt " + ziptest::U32(16) +
                                  ziptest::U16(1) + ziptest::U16(0) + ziptest::U32(8000) +
                                  ziptest::U32(0) + ziptest::U16(0) + ziptest::U16(16) + "data" +
                                  ziptest::U32(0x7FFFFFF0u);
    const std::string lyingBvh =
        "HIERARCHY\nROOT hip\n{\nOFFSET 0 0 0\nCHANNELS 3 Xposition Yposition Zposition\n"
        "End Site\n{\nOFFSET 0 1 0\n}\n}\nMOTION\nFrames: 2000000000\nFrame Time: 0.033\n0 0 0\n";
    ziptest::Member member;
    member.name = "m.obj";
    member.data = BoxObj();
    member.method = 0;
    member.uncompressedSize = 250u << 20;
    // What each kind is fed: the cut file, then the lying one.
    const struct {
        Kind kind;
        File cut, lying;
    } fed[] = {
        {kMesh, named("half.obj"), named("counts.ply")},
        {kPicture, named("half.png"), named("huge.tga")},
        {kSound, named("half.wav"), {kSound, "lying.wav", lyingWave, true}},
        {kMotion, named("half.bvh"), {kMotion, "lying.bvh", lyingBvh, true}},
        {kCharacter,
         {kCharacter, "half.bm", Half(named("flipped.bm").bytes), false},
         named("random.bm")},
        {kArchive,
         named("half.zip"),
         {kArchive, "lying.zip", ziptest::BuildArchive({member}), true}},
    };
    std::vector<Road> roads;
    for (const Road &road : kRoads)
        if (road.extraName == nullptr && road.kind != kMovie) // movies play local files only
            roads.push_back(road);
    roads.push_back({kPicture, "title picture", "title:on(bg=@,text=t)\n", nullptr, nullptr});

    qorvtest::TempDir served;
    qorvtest::HttpTestServer server(qorvtest::HttpTestServer::Serving(served.path()));
    enum Sent { kHang, kLyingLength, kCut, kLyingHeader };
    const char *const sentNames[] = {"hang", "lying length", "cut", "lying header"};
    const auto limit = std::chrono::seconds(10 * qorv::GuardedMeshSeconds());
    // The connections a play holds without any download (the mesh helper's).
    ASSERT_NO_FATAL_FAILURE(PlayToTheEnd("//! QORV Version 3.0, encoding=\"utf-8\"\n"
                                         "prop:openmodel(name=before,filename=before.obj)\n",
                                         limit));
    player_->stop();
    const int sockets = qorvtest::OpenDescriptorsOn("socket:");
    int downloaded = DownloadFolders();
    int number = 0;
    std::size_t rowThreads = 0;
    for (const Road &road : roads) {
        for (const auto &f : fed) {
            if (f.kind != road.kind)
                continue;
            for (const Sent sent : {kHang, kLyingLength, kCut, kLyingHeader}) {
                const File &file = sent == kLyingHeader ? f.lying : f.cut;
                // A name of its own each time: a URL is downloaded once a play.
                const std::string name = std::to_string(++number) + "-" + file.name;
                served.write(name, file.bytes);
                const std::string url = server.url((sent == kHang          ? "hang/"
                                                    : sent == kLyingLength ? "lying/"
                                                                           : "files/") +
                                                   name);
                SCOPED_TRACE(std::string(sentNames[sent]) + " through " + road.name + " as " + url);
                const std::string place = PlaceOf(road);
                const std::size_t linesBefore = folder_.LogLines().size();
                ASSERT_NO_FATAL_FAILURE(PlayRoadAndStop(road, "\"" + url + "\"", limit));

                qorv::Prop *before = player_->getPropByname("before");
                ASSERT_NE(before, nullptr);
                float x = 0, y = 0, z = 0, rx = 0, ry = 0, rz = 0, scale = 0;
                before->getPosition(x, y, z, rx, ry, rz, scale);
                EXPECT_FLOAT_EQ(x, 0.5f);

                // The lines that name the file (its URL, or its downloaded copy).
                const std::vector<std::string> log = folder_.LogLines();
                std::vector<std::string> told;
                std::string text;
                for (std::size_t i = linesBefore; i < log.size(); ++i) {
                    text += log[i] + "\n";
                    if ((log[i].find("[ERROR") != std::string::npos ||
                         log[i].find("[WARNING") != std::string::npos) &&
                        log[i].find(name) != std::string::npos)
                        told.push_back(log[i]);
                }
                if (sent == kHang || sent == kLyingLength) {
                    // The transfer's failure, once, at its line, with its cause and its URL. (A
                    // lying length's transfer that outlasts the line's wait on a loaded machine
                    // is told as not there in time too, then as failed.)
                    const char *const cause =
                        sent == kHang ? "did not end within" : "4096 bytes remaining";
                    int causes = 0;
                    for (const std::string &line : told) {
                        causes += line.find(cause) != std::string::npos;
                        EXPECT_NE(line.find(place), std::string::npos) << line;
                        EXPECT_NE(line.find(url), std::string::npos) << line;
                        EXPECT_TRUE(line.find(cause) != std::string::npos ||
                                    (sent == kLyingLength &&
                                     line.find("did not end within") != std::string::npos))
                            << line;
                    }
                    EXPECT_EQ(causes, 1) << text;
                } else if (file.mustFail) {
                    // Told at its line (an archive's line may name the member only).
                    bool atLine = false;
                    for (std::size_t i = linesBefore; i < log.size(); ++i)
                        atLine = atLine || ((log[i].find("[ERROR") != std::string::npos ||
                                             log[i].find("[WARNING") != std::string::npos) &&
                                            log[i].find(place) != std::string::npos);
                    EXPECT_TRUE(atLine) << text;
                    for (const std::string &line : told)
                        EXPECT_NE(line.find(place), std::string::npos) << line;
                }
                // Nothing of a failed download stays (a whole one is the play's until the
                // player goes), and no connection.
                if (sent == kHang || sent == kLyingLength) {
                    EXPECT_LE(DownloadFolders(), downloaded);
                }
                downloaded = DownloadFolders();
                EXPECT_LE(qorvtest::OpenDescriptorsOn("socket:"), sockets);
                // A failed download leaves no thread: the lying length's row ends with those
                // the hanging one did. A file that loads may start what plays its kind for the
                // player's life (the sound device's thread, the speech library's), once: the
                // lying header's row ends with those the cut one did.
                const std::size_t now = qorvtest::ThreadIds().size();
                if (sent == kHang || sent == kCut)
                    rowThreads = now;
                else
                    EXPECT_LE(now, rowThreads);
            }
        }
    }
    // The deletion ends a download the server holds, as stop() does, within a bound that grows
    // with the load measured over this last play (after the rows' counts of threads).
    qorvtest::ProcessorStretch busy;
    ASSERT_NO_FATAL_FAILURE(PlayToTheEnd("//! QORV Version 3.0, encoding=\"utf-8\"\n"
                                         "prop:openmodel(name=x,filename=\"" +
                                             server.url("hang/last.obj") + "\")\n",
                                         limit));
    const auto deleting = std::chrono::steady_clock::now();
    player_.reset();
    EXPECT_LT(SecondsSince(deleting), busy.Bound(0.5));
    EXPECT_EQ(DownloadFolders(), 0);
    EXPECT_LE(qorvtest::OpenDescriptorsOn("socket:"), sockets);
}
