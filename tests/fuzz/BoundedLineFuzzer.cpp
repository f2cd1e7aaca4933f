// Lines of the whole vocabulary with hostile values, played with wait=yes after a fixed stage
// by the player drawing with Burning's renderer on a private Xvfb (so the caption and drawing
// code run), on a clock stepped 16 ms a frame: every line must end within 600 s of show time
// or be told at its start and not waited for, so the player's own check for a line held past
// 600 s must never fire; no node transform, camera or light value may become infinite or NaN;
// and no picture may be one flat colour where the one before it was not. The input chooses
// the commands and, for each parameter, a value from the list of hostile values below (or a
// small number of its own, with a sign and a unit); a line may have text after its ")" and a
// comment line before it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <unistd.h>

#include <irrlicht.h>

#include "FuzzFinite.h"
#include "FuzzPlayer.h"
#include "FuzzSupport.h"
#include "QorvPlayer.h"
#include "foundation/TextEncoding.h"
#include "script/CommandTemplates.h"

namespace qorv {

// The scene of the player and its count of lines let go past the longest line.
class QorvPlayerTestAccess {
public:
    static irr::scene::ISceneManager *Scene(QorvPlayer &player) { return player.m_sceneManager; }
    static std::uint32_t HeldTooLong(QorvPlayer &player) { return player.m_heldTooLong; }
    static irr::video::IVideoDriver *Driver(QorvPlayer &player) { return player.m_videoDriver; }
};

} // namespace qorv

namespace {

const std::uint64_t kMsPerFrame = 16;
// 600 s of show time in frames, and a little more.
const int kFramesALine = 600000 / 16 + 200;
const int kMostLines = 3;
// Frames between two looks at the picture.
const int kFramesALook = 16;

std::uint64_t g_now = 1000000;
std::uint64_t SteppedClock() {
    return g_now;
}

qorv::QorvPlayer *g_player = nullptr;
std::string g_script;
std::string g_stage;

const std::string kNines(39, '9');
const std::string kLong = "1" + std::string(399, '0');

// Values that have broken something, or could: out of every range, past a float, written with
// units, words, and names of the stage's objects.
const std::vector<std::string> &Hostile() {
    // clang-format off
    static const std::vector<std::string> values = {
        "0",         "-1",          "1e39",        kNines,        "-" + kNines, kLong,
        "-" + kLong, "0.000001",    "0.000000001", "1000000",     "100000",     "nan",
        "inf",       "-inf",        "fast",        "*",           "",           "50%",
        "-50%",      "101%",        "2s",          "0s",          "-1s",        "1000s",
        "90f",       "-6dB",        "40pix",       "0.5",         "1",          "2",
        "170",       "180",         "600",         "601",         "0.01",       "3.5",
        "#ff0000",   "transparent", "on",          "off",         "A",          "B",
        "box",       "cam",         "sun",         "chime",       "words",      "wave",
        "camera",    "Head",        "throw",       "uniform",     "gravity",    "relative",
        "revolve",   "-100000",     "2147483648",  "-2147483649",
        // Six hex digits, which a colour code has (100000 again, among them), and signs.
        "100000",    "999999",      "000010",      "c0ffee",      "000700",     "123456",
        "ffffff",    "+5",          "+0.5",        "decade",
        // Texts a caption or a drawing shows, with and without markup numbers.
        "\"Hi, there.\"",                             "\"<font size='-10pix'>Hi, there.</font>\"",
        "\"<font size='500%'>Hi, there.</font>\"",    "\"<font size='0'>Hi.</font>\"",
        "\"<border width='500'>Hi, there.</border>\"", "\"<border width='-1'>Hi.</border>\"",
        "\"<font r='nan' size='1e9pix'>Hi.</font>\"",
        // Caption sizes.
        "-1pix",     "-50pix",      "-0.5%",       "-5%",         "500%",       "0pix",
        "1e9pix",
    };
    // clang-format on
    return values;
}

// What a number of the input's own is written with.
const char *const kSigns[] = {"", "", "-", "+"};
const char *const kUnits[] = {"", "", "%", "pix", "s", "f", "dB"};

// Text after a line's ")": another command, a separator, other line ends, a comment.
const std::vector<std::string> &Trailers() {
    static const std::vector<std::string> trailers = {
        " character:bow(name=A)",
        "; wait(time=5)",
        ", wait(time=5)",
        "character:bow(name=B)",
        "\xE2\x80\xA8" "character:bow(name=B)",
        "\xC2\x85" "wait(time=5)",
        " /* a note */",
        " // note",
    };
    return trailers;
}

// Comment lines before a line: closed on their line, empty, indented, open, a lone close.
const std::vector<std::string> &Comments() {
    static const std::vector<std::string> comments = {
        "/* a note */", "/**/", "  /* note */", "/*", "*/", "// note", "/* open",
    };
    return comments;
}

//! The input, read a byte at a time; zeros past its end.
class Bytes {
public:
    Bytes(const std::uint8_t *data, std::size_t size) : data_(data), size_(size) {}
    unsigned Next() { return at_ < size_ ? data_[at_++] : 0u; }
    bool Done() const { return at_ >= size_; }

private:
    const std::uint8_t *data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

//! The template's object:command and its keys.
void Split(const std::string &text, std::string &head, std::vector<std::string> &keys) {
    const std::size_t open = text.find('(');
    head = text.substr(0, open);
    std::size_t at = open + 1;
    while (at < text.size() && text[at] != ')') {
        const std::size_t equals = text.find('=', at);
        const std::size_t comma = text.find_first_of(",)", equals);
        keys.push_back(text.substr(at, equals - at));
        at = comma + 1;
    }
}

//! Text of `list` for a choice byte, or none (most often).
std::string Extra(unsigned choice, const std::vector<std::string> &list) {
    return choice >= 224 ? list[choice % list.size()] : std::string();
}

//! One line of the vocabulary with the input's values; every key that waits waits. A comment
//! line may come before it and text after its ")".
std::string Line(Bytes &in) {
    const unsigned pick = (in.Next() << 8) | in.Next();
    const std::string text = qorv::g_commandTemplatesC[pick % qorv::COMMAND_TEMPLATE_COUNT];
    std::string head;
    std::vector<std::string> keys;
    Split(text, head, keys);
    if (head.rfind("direct:", 0) == 0)
        head = head.substr(7);
    std::string line = head + "(";
    bool first = true;
    for (const std::string &key : keys) {
        std::string value;
        const unsigned choice = in.Next();
        if (key == "wait") {
            value = "yes";
        } else if (choice < 16) {
            continue; // left to the template
        } else if (choice < 48) {
            const unsigned form = in.Next();
            value = std::string(kSigns[form % 4]) + std::to_string(in.Next() % 128) + "." +
                    std::to_string(in.Next() % 10) + kUnits[(form / 4) % 7];
        } else {
            value = Hostile()[in.Next() % Hostile().size()];
        }
        line += (first ? "" : ", ") + key + "=" + value;
        first = false;
    }
    line += ")" + Extra(in.Next(), Trailers()) + "\n";
    const std::string comment = Extra(in.Next(), Comments());
    return (comment.empty() ? "" : comment + "\n") + line;
}

//! The folder of the program: the samples are built beside it.
std::string ProgramFolder() {
    char path[4096] = {};
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    std::string folder(path, length > 0 ? static_cast<std::size_t>(length) : 0);
    return folder.substr(0, folder.rfind('/'));
}

void CheckLights(irr::scene::ISceneNode *node) {
    if (node->getType() == irr::scene::ESNT_LIGHT) {
        const irr::video::SLight &light =
            static_cast<irr::scene::ILightSceneNode *>(node)->getLightData();
        for (const irr::video::SColorf &c :
             {light.AmbientColor, light.DiffuseColor, light.SpecularColor})
            for (float v : {c.r, c.g, c.b, c.a})
                qorvfuzz::CheckFinite(v, "a light colour that is not finite");
        for (float v : {light.Attenuation.X, light.Attenuation.Y, light.Attenuation.Z,
                        light.OuterCone, light.InnerCone, light.Falloff, light.Radius})
            qorvfuzz::CheckFinite(v, "a light value that is not finite");
    }
    for (irr::scene::ISceneNode *child : node->getChildren())
        CheckLights(child);
}

//! Whether the picture just drawn is one flat colour (none when it cannot be read).
bool FlatPicture() {
    irr::video::IVideoDriver *driver = qorv::QorvPlayerTestAccess::Driver(*g_player);
    irr::video::IImage *shot = driver != nullptr ? driver->createScreenShot() : nullptr;
    if (shot == nullptr)
        return false;
    const irr::core::dimension2d<irr::u32> size = shot->getDimension();
    const irr::video::SColor first = shot->getPixel(0, 0);
    bool flat = true;
    for (irr::u32 y = 0; y < size.Height && flat; ++y)
        for (irr::u32 x = 0; x < size.Width && flat; ++x)
            flat = shot->getPixel(x, y) == first;
    shot->drop();
    return flat;
}

// The last picture looked at was not one flat colour.
bool g_varied = false;

//! Fails when the picture has turned one flat colour (a renderer that whitens the stage).
void CheckPicture(const std::string &lines) {
    const bool flat = FlatPicture();
    if (flat && g_varied)
        qorvfuzz::Fail("the picture turned one flat colour", lines);
    g_varied = !flat;
}

void CheckStage() {
    irr::scene::ISceneManager *scene = qorv::QorvPlayerTestAccess::Scene(*g_player);
    if (scene == nullptr)
        return;
    irr::scene::ISceneNode *root = scene->getRootSceneNode();
    for (irr::scene::ISceneNode *node : root->getChildren()) {
        qorvfuzz::CheckNodes(node);
        CheckLights(node);
    }
    if (irr::scene::ICameraSceneNode *camera = scene->getActiveCamera()) {
        const irr::core::vector3df target = camera->getTarget();
        const irr::core::vector3df up = camera->getUpVector();
        for (float c : {target.X, target.Y, target.Z, up.X, up.Y, up.Z, camera->getFOV(),
                        camera->getNearValue(), camera->getFarValue()})
            qorvfuzz::CheckFinite(c, "a camera value that is not finite");
        const irr::core::matrix4 &projection = camera->getProjectionMatrix();
        for (int i = 0; i < 16; ++i)
            qorvfuzz::CheckFinite(projection[i], "a camera projection that is not finite");
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    std::string folder;
    g_player = qorvfuzz::StartFuzzPlayer(&SteppedClock, folder, true);
    g_script = folder + "/input.qorv3";
    const std::string samples = ProgramFolder() + "/Datafiles/samples/";
    g_stage = "//! QORV Version 3.0, encoding=utf-8\n"
              "character:openmodel(model=sep30, filename=" +
              samples + "characters/sep30/char.bm)\ncharacter:casting(name=A, model=sep30)\n" +
              "character:casting(name=B, model=sep30)\n" +
              "character:position(name=B, x=1, z=-1)\n" +
              "character:openmocap(motion=wave, filename=" + samples + "motions/wave.bvh)\n" +
              "prop:openmodel(name=box, filename=" + samples + "props/crate.obj)\n" +
              "camera:position(name=cam, x=0, y=1.4, z=4)\ncamera:switch(name=cam)\n" +
              "light:flat(name=sun)\nlight:point(name=lamp, y=2)\n" +
              "sound:open(name=chime, filename=" + samples + "sounds/chime.wav)\n" +
              "drawing:settext(name=words, parent=none, text=hi)\n";

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    Bytes in(data, size);
    std::string lines;
    const int count = 1 + static_cast<int>(in.Next() % kMostLines);
    for (int i = 0; i < count; ++i)
        lines += Line(in);
    qorvfuzz::WriteText(g_script, g_stage + lines);
    std::wstring path;
    qorv::ConvertMultiByteToWide(g_script, path, qorv::CODE_KIND_UTF8);
    if (!g_player->playScriptFile(path.c_str(), nullptr, false))
        return 0;
    const std::uint32_t heldBefore = qorv::QorvPlayerTestAccess::HeldTooLong(*g_player);
    const int frames = (count + 1) * kFramesALine;
    int frame = 0;
    g_varied = false;
    for (; frame < frames && !g_player->didPlayEnd(); ++frame) {
        g_now += kMsPerFrame;
        g_player->Draw();
        if (frame % 64 == 0)
            CheckStage();
        if (frame % kFramesALook == 0)
            CheckPicture(lines);
    }
    CheckStage();
    if (qorv::QorvPlayerTestAccess::HeldTooLong(*g_player) != heldBefore)
        qorvfuzz::Fail("a line held the show past 600 s without being told at its start", lines);
    if (!g_player->didPlayEnd())
        qorvfuzz::Fail("the play did not end", lines);
    g_player->stop();
    g_player->Draw();
    return 0;
}
