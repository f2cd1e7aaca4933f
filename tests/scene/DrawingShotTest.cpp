// Drawings on the screen: scripts played by a player in the test process on the program's Xvfb
// (640x480), with Burning's renderer and OpenGL (Mesa), read back from the frames; pixels are
// read with ImageMagick's convert, texts with tesseract.
#include <gtest/gtest.h>

#include <irrlicht.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BinDir.h"
#include "Image.h"
#include "LiveScene.h"
#include "QorvPlayer.h"
#include "QorvPlayerTestAccess.h"
#include "RunProcess.h"
#include "ShotFolder.h"
#include "TempDir.h"
#include "XvfbServer.h"
#include "foundation/TextEncoding.h"

namespace {

::testing::Environment *const kXvfb =
    ::testing::AddGlobalTestEnvironment(new qorvtest::XvfbEnvironment);

using scenetest::Rgb;

//! Plays a script in the scene and steps `frames` frames.
void RunScript(scenetest::LiveScene &scene, const std::wstring &body, int frames,
               const std::string &folder) {
    // The header line is put in front here, so callers pass just the script's own lines. The
    // string is a local copy because playScript is handed a pointer to its characters (&text[0])
    // that is not const.
    std::wstring text = L"//! QORV Version 3.0, encoding=\"utf-8\"\n" + body;
    std::wstring wideFolder;
    qorv::ConvertMultiByteToWide(folder, wideFolder, qorv::CODE_KIND_UTF8);
    // The list of folders ends with a null pointer. A caller without files passes an empty folder,
    // and playScript then gets no list at all instead of one holding an empty path.
    const wchar_t *paths[] = {wideFolder.c_str(), nullptr};
    ASSERT_TRUE(scene.Player().playScript(&text[0], folder.empty() ? nullptr : paths, false));
    // Callers that do not go on to StepToEnd pass the number of script lines plus two, such as 6
    // for the four lines of the first script in Layers. A script that grows by a line needs its
    // count raised with it.
    scene.Step(frames);
}

//! Steps until the play has run its last line, then two more frames so that it is drawn.
void StepToEnd(scenetest::LiveScene &scene) {
    // The limit of 2000 steps turns a play that does not end into a failed assertion instead of a
    // test that hangs.
    for (int i = 0; i < 2000 && !scene.Player().didPlayEnd(); ++i)
        scene.Step(1);
    ASSERT_TRUE(scene.Player().didPlayEnd());
    scene.Step(2);
}

//! The pixel at (x, y) of a shot file as convert reads it: "r,g,b".
std::string PixelByConvert(const std::string &png, int x, int y) {
    // Each fx term reads one channel as 0 to 1 and scales it to 0 to 255, cutting off the
    // fraction; "info:" makes convert print the formatted text instead of writing a picture.
    const qorvtest::ProcessResult read = qorvtest::RunProcess(
        "/usr/bin/convert",
        {png, "-format",
         "%[fx:int(255*p{" + std::to_string(x) + "," + std::to_string(y) + "}.r)],%[fx:int(255*p{" +
             std::to_string(x) + "," + std::to_string(y) + "}.g)],%[fx:int(255*p{" +
             std::to_string(x) + "," + std::to_string(y) + "}.b)]",
         "info:"});
    // On failure the text begins with "error: ", which can equal no result of Written, so the
    // comparison fails and shows convert's own message.
    return read.exitCode == 0 ? read.out : "error: " + read.err;
}

// Gives a colour in the same "r,g,b" form as PixelByConvert, so that the two can be compared as
// strings.
std::string Written(const Rgb &c) {
    return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
}

// Compares channel by channel with the tolerance included: at 40 from pure red, (215, 40, 0) is
// near and (255, 41, 0) is not.
bool Near(const Rgb &a, const Rgb &b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

//! Bounds of the pixels near a colour.
scenetest::PixelBox BoxOf(const scenetest::Image &shot, const Rgb &colour, int tolerance) {
    scenetest::PixelBox box;
    // Left and top start past the last column and row, so the first match lowers them. Without a
    // match they stay there, which is why a box that may be empty has to be checked before its
    // edges are compared. All four edges are inclusive: 200 pixels from column 220 give 220 and
    // 419.
    box.left = shot.width();
    box.top = shot.height();
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            if (Near(shot.Pixel(x, y), colour, tolerance)) {
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y);
            }
        }
    }
    return box;
}

//! Writes a PNG of one colour with python3's zlib and struct.
void WritePng(const std::string &path, int width, int height, unsigned rgb) {
    // The colour travels as a decimal argument (0xFF0000 as 16711680) and is split into bytes by
    // the program. Each row starts with a zero byte, PNG's mark for an unfiltered row, and all
    // rows are compressed into a single IDAT chunk.
    const std::string program = R"(
import struct, sys, zlib
path, w, h, rgb = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)
row = b'\x00' + bytes([(rgb >> 16) & 255, (rgb >> 8) & 255, rgb & 255]) * w
png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0))
png += chunk(b'IDAT', zlib.compress(row * h)) + chunk(b'IEND', b'')
open(path, 'wb').write(png)
)";
    const qorvtest::ProcessResult made =
        qorvtest::RunProcess(qorvtest::Python(), {"-c", program, path, std::to_string(width),
                                                  std::to_string(height), std::to_string(rgb)});
    ASSERT_EQ(made.exitCode, 0) << made.err;
}

const Rgb kRed{255, 0, 0};
const Rgb kBlue{0, 0, 255};
const Rgb kGreen{0, 255, 0};
const Rgb kBlack{0, 0, 0};

// Reads every bar in two ways: from the frame in memory within a tolerance of 8, and from the
// saved PNG through convert, where the values must match exactly.
void ColourBars(const char *driver) {
    scenetest::LiveScene scene(driver, 640, 480);
    ASSERT_TRUE(scene.ok()) << driver;
    RunScript(scene, L"title:on(bg=colorbar, text=\" \")\n", 3, "");
    const scenetest::Image shot = scene.Shot("colorbar");
    // The name is made of the driver, the name given to Shot and a 1 for this scene's first shot
    // of it. It has to follow a change of any of these, and the file is there to read after Shot
    // has run.
    const std::string png = scenetest::ShotFolder() + "/" + driver + "-colorbar-1.png";
    const Rgb bars[8] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                         {255, 0, 255},   {255, 0, 0},   {0, 0, 255},   {0, 0, 0}};
    for (int i = 0; i < 8; ++i) {
        // Eight bars share 640 pixels, 80 each, and the sample is taken in the middle of a bar:
        // bar 3 spans 240 to 319 and is read at 280, well away from its neighbours' edges.
        const int x = 40 + 80 * i;
        EXPECT_TRUE(shot.IsColour(x, 240, bars[i], 8)) << driver << " bar " << i;
        EXPECT_EQ(PixelByConvert(png, x, 240), Written(bars[i])) << driver << " bar " << i;
    }
}

TEST(Drawing, ColourBarsBurning) {
    ColourBars("burning");
}

TEST(Drawing, ColourBarsOpenGL) {
    ColourBars("opengl");
}

// Three scripts play in one scene, and each opens both drawings anew with their first layers. The
// samples at y 200 tell the cases apart: x 400 lies in the overlap, 260 in A alone and 480 in B
// alone.
void Layers(const char *driver) {
    scenetest::LiveScene scene(driver, 640, 480);
    ASSERT_TRUE(scene.ok()) << driver;
    // Red on layer 1 spans x 220..419, blue on layer 2 320..519; they overlap at 320..419.
    RunScript(scene,
              L"drawing:openbase(name=A, width=200pix, height=200pix, color=#ff0000, layer=1)\n"
              L"drawing:openbase(name=B, x=100pix, width=200pix, height=200pix, color=#0000ff, "
              L"layer=2)\n"
              L"drawing:display(name=A)\n"
              L"drawing:display(name=B)\n",
              6, "");
    scenetest::Image shot = scene.Shot("layers");
    EXPECT_TRUE(shot.IsColour(400, 200, kBlue, 8)) << driver;
    EXPECT_TRUE(shot.IsColour(260, 200, kRed, 8)) << driver;
    EXPECT_TRUE(shot.IsColour(480, 200, kBlue, 8)) << driver;

    // A gets a text after both drawings are shown. The overlap must stay blue: changing the
    // contents of a drawing must not lift it above one on a higher layer.
    RunScript(scene,
              L"drawing:openbase(name=A, width=200pix, height=200pix, color=#ff0000, layer=1)\n"
              L"drawing:openbase(name=B, x=100pix, width=200pix, height=200pix, color=#0000ff, "
              L"layer=2)\n"
              L"drawing:display(name=A)\n"
              L"drawing:display(name=B)\n"
              L"drawing:settext(name=A, text=x)\n",
              7, "");
    shot = scene.Shot("after-settext");
    EXPECT_TRUE(shot.IsColour(400, 200, kBlue, 8)) << driver;

    // Moving A from layer 1 to 3 puts it above B on layer 2, so the overlap turns red, while x 480
    // lies outside A and stays blue.
    RunScript(scene,
              L"drawing:openbase(name=A, width=200pix, height=200pix, color=#ff0000, layer=1)\n"
              L"drawing:openbase(name=B, x=100pix, width=200pix, height=200pix, color=#0000ff, "
              L"layer=2)\n"
              L"drawing:display(name=A)\n"
              L"drawing:display(name=B)\n"
              L"drawing:position(name=A, layer=3)\n",
              7, "");
    shot = scene.Shot("swapped");
    EXPECT_TRUE(shot.IsColour(400, 200, kRed, 8)) << driver;
    EXPECT_TRUE(shot.IsColour(480, 200, kBlue, 8)) << driver;
}

TEST(Drawing, LayersBurning) {
    Layers("burning");
}

TEST(Drawing, LayersOpenGL) {
    Layers("opengl");
}

TEST(Drawing, RollAndNearGeometryOpenGL) {
    scenetest::LiveScene scene("opengl", 640, 480);
    ASSERT_TRUE(scene.ok());
    // A yellow cube right in front of the camera (at 1.5, under twice the near value of 1).
    ASSERT_NE(scene.AddMarker(0.0f, 1.0f, 1.5f, 0.5f, irr::video::SColor(255, 255, 255, 0)),
              nullptr);
    RunScript(scene,
              L"drawing:openbase(name=r, width=200pix, height=20pix, color=#00ff00)\n"
              L"drawing:position(name=r, roll=30)\n"
              L"drawing:display(name=r)\n",
              5, "");
    const scenetest::Image shot = scene.Shot("roll30");
    // 90 pixels along the bar's axis from the centre (320, 240): 30 degrees up to the right.
    EXPECT_TRUE(shot.IsColour(398, 195, kGreen, 8));
    // This is the first point mirrored about the centre line, where the bar would be if it rolled
    // the other way. The wide tolerance of 60 makes the check stricter here, since even a faint
    // green fails it.
    EXPECT_FALSE(shot.IsColour(398, 285, kGreen, 60));
    // The cube lies behind this point too, so green here shows that the drawing covers geometry
    // close to the camera. At x 320 the bar reaches about 12 pixels above and below the centre,
    // which leaves y 300 to the cube.
    EXPECT_TRUE(shot.IsColour(320, 240, kGreen, 8));
    // The cube shows around the bar.
    EXPECT_TRUE(shot.IsColour(320, 300, Rgb{255, 255, 0}, 40));
}

void Images(const char *driver) {
    qorvtest::TempDir dir;
    // Power-of-two sides: Burning's keeps other sizes as the power of two below.
    WritePng(dir.file("wide.png"), 128, 64, 0xFF0000);
    scenetest::LiveScene scene(driver, 640, 480);
    ASSERT_TRUE(scene.ok()) << driver;
    // The rectangle is (220, 140) 200 x 200.
    const struct {
        const wchar_t *aspect;
        int left, top, right, bottom;
    } cases[] = {
        {L"free", 220, 140, 419, 339},
        {L"fit", 220, 240, 419, 339}, // aligned to the bottom
        {L"fix", 256, 276, 383, 339}, // 128 x 64 at the bottom, centred
        {L"trim", 220, 140, 419, 339},
    };
    // The expected boxes follow from 128 x 64 in a square of 200. "fit" scales by 200 / 128 to 200
    // x 100, so its top is 340 - 100 = 240. "fix" keeps the size, with left 220 + (200 - 128) / 2
    // = 256 and top 340 - 64 = 276. "free" and "trim" both fill the square, and with a picture of
    // one colour their boxes cannot be told apart.
    for (const auto &c : cases) {
        RunScript(scene,
                  std::wstring(L"drawing:setimage(name=i, filename=wide.png, width=200pix, "
                               L"height=200pix, align=bottom, aspect=") +
                      c.aspect + L")\ndrawing:display(name=i)\n",
                  4, dir.path());
        // Waits for the last line to have run, however many frames that takes, so the shot is not
        // taken before the drawing is displayed.
        StepToEnd(scene);
        const scenetest::Image shot = scene.Shot("image");
        const scenetest::PixelBox box = BoxOf(shot, kRed, 40);
        // Copies the wide characters one by one into a narrow string for the messages, which works
        // because the aspect names are plain ASCII.
        const std::string name(c.aspect, c.aspect + std::wcslen(c.aspect));
        EXPECT_NEAR(box.left, c.left, 1) << driver << " " << name;
        EXPECT_NEAR(box.top, c.top, 1) << driver << " " << name;
        EXPECT_NEAR(box.right, c.right, 1) << driver << " " << name;
        EXPECT_NEAR(box.bottom, c.bottom, 1) << driver << " " << name;
    }
}

// A picture past 8 MiB of pixels is read ahead and shown in tiles: the drawing shows it whole,
// with no seam where tiles meet, and turned as one piece. 3000 x 2000 in red, drawn 300 x 100
// pixels at the centre: tiles meet 102 and 205 pixels from its left, 51 from its top.
void ImageInTiles(const char *driver, bool turns) {
    qorvtest::TempDir dir;
    // At four bytes a pixel this is 24,000,000 bytes, well past the 8,388,608 of 8 MiB; a smaller
    // picture might no longer take the tiled path. It shrinks 10 times across and 20 times down,
    // so the join 102 pixels from the left lies near source column 1024.
    WritePng(dir.file("big.png"), 3000, 2000, 0xFF0000);
    scenetest::LiveScene scene(driver, 640, 480);
    ASSERT_TRUE(scene.ok()) << driver;
    const struct {
        const wchar_t *roll;
        int left, top, right, bottom;
    } cases[] = {
        {L"0", 170, 190, 469, 289}, {L"90", 270, 90, 369, 389}, // upright, about the centre
    };
    for (const auto &c : cases) {
        if (!turns && std::wcscmp(c.roll, L"0") != 0)
            continue; // Burning's renderer draws drawings without roll
        RunScript(scene,
                  std::wstring(L"drawing:setimage(name=i, filename=big.png, width=300pix, "
                               L"height=100pix)\ndrawing:position(name=i, roll=") +
                      c.roll + L")\ndrawing:display(name=i)\n",
                  4, dir.path());
        StepToEnd(scene);
        const scenetest::Image shot = scene.Shot("tiles");
        const scenetest::PixelBox box = BoxOf(shot, kRed, 40);
        const std::string what =
            std::string(driver) + " roll " + std::string(c.roll, c.roll + std::wcslen(c.roll));
        EXPECT_NEAR(box.left, c.left, 1) << what;
        EXPECT_NEAR(box.top, c.top, 1) << what;
        EXPECT_NEAR(box.right, c.right, 1) << what;
        EXPECT_NEAR(box.bottom, c.bottom, 1) << what;
        // The box depends on the outermost red pixels alone and would not notice a seam inside, so
        // every inner pixel is checked as well. The outer ring is left out because the edges may
        // be off by one. Without roll that covers 298 x 98 pixels.
        int gaps = 0;
        for (int y = c.top + 1; y < c.bottom; ++y) {
            for (int x = c.left + 1; x < c.right; ++x)
                gaps += shot.IsColour(x, y, kRed, 40) ? 0 : 1;
        }
        EXPECT_EQ(gaps, 0) << what;
    }
}

TEST(Drawing, ImageInTilesOpenGL) {
    ImageInTiles("opengl", true);
}

TEST(Drawing, ImageInTilesBurning) {
    ImageInTiles("burning", false);
}

TEST(Drawing, ImageFitsBurning) {
    Images("burning");
}

TEST(Drawing, ImageFitsOpenGL) {
    Images("opengl");
}

TEST(Drawing, GifZipAndTwoArchivesBurning) {
    qorvtest::TempDir dir;
    const qorvtest::ProcessResult gif = qorvtest::RunProcess(
        "/usr/bin/convert", {"-size", "40x30", "xc:#0000ff", dir.file("pic.gif")});
    ASSERT_EQ(gif.exitCode, 0) << gif.err;
    std::filesystem::create_directories(dir.file("red"));
    std::filesystem::create_directories(dir.file("green"));
    WritePng(dir.file("red/pic.png"), 16, 16, 0xFF0000);
    WritePng(dir.file("green/pic.png"), 16, 16, 0x00FF00);
    // With -j zip stores the bare name, so both archives hold a member called pic.png. Kept folder
    // names would make the members differ, and the test would no longer show that each archive
    // gives its own picture.
    for (const char *colour : {"red", "green"}) {
        const qorvtest::ProcessResult zipped = qorvtest::RunProcess(
            "/usr/bin/zip", {"-q", "-j", dir.file(std::string(colour) + ".zip"),
                             dir.file(std::string(colour) + "/pic.png")});
        ASSERT_EQ(zipped.exitCode, 0) << zipped.err;
    }
    scenetest::LiveScene scene("burning", 640, 480);
    ASSERT_TRUE(scene.ok());
    RunScript(
        scene,
        L"drawing:setimage(name=g, filename=pic.gif, x=-200pix, width=100pix, height=100pix)\n"
        L"drawing:setimage(name=r, filename=red.zip, width=100pix, height=100pix)\n"
        L"drawing:setimage(name=n, filename=green.zip, x=200pix, width=100pix, height=100pix)\n"
        L"drawing:display(name=g)\ndrawing:display(name=r)\ndrawing:display(name=n)\n",
        8, dir.path());
    StepToEnd(scene);
    const scenetest::Image shot = scene.Shot("archives");
    // The drawings are centred at 320 - 200, 320 and 320 + 200. Three different colours show a
    // picture that was mixed up as well as one that is absent.
    EXPECT_TRUE(shot.IsColour(120, 240, kBlue, 8));
    EXPECT_TRUE(shot.IsColour(320, 240, kRed, 8));
    EXPECT_TRUE(shot.IsColour(520, 240, kGreen, 8));
}

TEST(Drawing, JapaneseTitleReadsBackBurning) {
    scenetest::LiveScene scene("burning", 640, 480);
    ASSERT_TRUE(scene.ok());
    // "タイトル画面"
    RunScript(scene, L"title:on(bg=white, text=\"\x30bf\x30a4\x30c8\x30eb\x753b\x9762\")\n", 3, "");
    // The returned image is not needed, but the call is: it writes the file that tesseract reads
    // next.
    scene.Shot("title");
    const std::string png = scenetest::ShotFolder() + "/burning-title-1.png";
    // "-" sends the text to standard output, and "--psm 7" treats the picture as a single line of
    // text. The run needs tesseract's Japanese language data.
    const qorvtest::ProcessResult read =
        qorvtest::RunProcess("/usr/bin/tesseract", {png, "-", "-l", "jpn", "--psm", "7"});
    ASSERT_EQ(read.exitCode, 0) << read.err;
    std::string text;
    // Spaces and line ends that tesseract puts between or after the characters are dropped, so the
    // comparison is about the characters alone.
    for (char c : read.out) {
        if (c != ' ' && c != '\n') {
            text += c;
        }
    }
    // The same six characters as in the script, here as UTF-8 bytes. A hex escape takes in every
    // hex digit that follows it, so a plain digit or a letter from a to f placed right after one
    // would need a split string.
    EXPECT_EQ(text, "\xe3\x82\xbf\xe3\x82\xa4\xe3\x83\x88\xe3\x83\xab\xe7\x94\xbb\xe9\x9d\xa2");
}

TEST(Drawing, MarkupColoursOnlyItsWordBurning) {
    scenetest::LiveScene scene("burning", 640, 480);
    ASSERT_TRUE(scene.ok());
    RunScript(scene,
              L"cgenv:bgcolor(r=1, g=1, b=1)\n"
              L"super:on(text=\"<font r='1' g='0' b='0'>Red</font> text\")\n",
              4, "");
    const scenetest::Image shot = scene.Shot("super");
    // A tolerance of 60 takes in the solid parts of the letters and leaves out the paler pixels
    // where they blend into the white background.
    const scenetest::PixelBox red = BoxOf(shot, kRed, 60);
    const scenetest::PixelBox dark = BoxOf(shot, kBlack, 60);
    // Both words must be found first, because the edges of an empty box would make the comparisons
    // below meaningless.
    ASSERT_FALSE(red.empty());
    ASSERT_FALSE(dark.empty());
    // "Red" left of "text", on one line around the middle of the screen.
    EXPECT_LT(red.right, dark.left + 2);
    // The dark word has to reach more than 20 pixels past the red one. If the colour ran on over
    // the whole line, no dark pixels would be left there.
    EXPECT_GT(dark.right, red.right + 20);
    EXPECT_NEAR((red.top + red.bottom) / 2.0, 240.0, 40.0);
}

} // namespace
