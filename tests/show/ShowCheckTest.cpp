// Watches the shows a user plays: show.qorv3, tour.qorv3 and two FIL texts (English and
// Japanese) converted through the shipped default description, each through qorv-trace on
// Burning's and OpenGL at 640x480 with the fake voice. A shot in the middle of every talk,
// title and super is checked against the engine's own positions (camera pose and view angle,
// character, head and prop boxes, text rectangles) projected onto the frame, plus what a
// viewer needs of the pixels: a set behind the characters and texts that tesseract reads (the
// Japanese ones through its jpn data) and that stand out. A null-driver run first finds the
// moments, so each driver plays a show once. Planted faults (a camera turned round, a caption
// off the frame, a character inside another) run on the null driver and must be caught. Pairs
// staged face to face, framed by script and by the director, must show every framed face.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "BinDir.h"
#include "Image.h"
#include "RunProcess.h"
#include "ShotFolder.h"
#include "ShowSupport.h"
#include "TraceRun.h"
#include "XvfbServer.h"

namespace {

using showtest::FilScriptOfText;
using showtest::ReadFile;
using showtest::WatchesByFrame;

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr double kPi = 3.14159265358979;

struct Vec {
    double x = 0, y = 0, z = 0;
};
Vec operator-(const Vec &a, const Vec &b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
double Dot(const Vec &a, const Vec &b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vec Cross(const Vec &a, const Vec &b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

struct Box3 {
    Vec lo, hi;
    bool Contains(const Vec &p) const {
        return p.x > lo.x && p.x < hi.x && p.y > lo.y && p.y < hi.y && p.z > lo.z && p.z < hi.z;
    }
};

struct Camera {
    Vec at;
    double rx = 0, ry = 0, vangle = 50;
};

//! A rectangle on the frame in pixels; `behind` when a corner lies behind the camera.
struct Rect {
    double left = 1e9, top = 1e9, right = -1e9, bottom = -1e9;
    bool behind = false;
    double Width() const { return right - left; }
    double Height() const { return bottom - top; }
};

// Script coordinates: x right, y up, z toward the viewer; a camera with all angles 0 looks
// along -z, a positive rx tilts it down, a positive ry turns it to the left; the view angle is
// the vertical one, the frame 4:3.
Rect Project(const Camera &camera, const Box3 &box) {
    const double rx = camera.rx * kPi / 180.0;
    const double ry = camera.ry * kPi / 180.0;
    const Vec forward{-std::sin(ry) * std::cos(rx), -std::sin(rx), -std::cos(ry) * std::cos(rx)};
    const Vec right{std::cos(ry), 0.0, -std::sin(ry)};
    const Vec up = Cross(right, forward);
    const double slope = std::tan(camera.vangle * kPi / 360.0);
    Rect rect;
    for (int i = 0; i < 8; ++i) {
        const Vec p{i & 1 ? box.hi.x : box.lo.x, i & 2 ? box.hi.y : box.lo.y,
                    i & 4 ? box.hi.z : box.lo.z};
        const Vec d = p - camera.at;
        const double depth = Dot(d, forward);
        if (depth <= 0.01) {
            rect.behind = true;
            continue;
        }
        const double sx = Dot(d, right) / (depth * slope * 4.0 / 3.0);
        const double sy = Dot(d, up) / (depth * slope);
        const double x = kWidth / 2.0 * (1.0 + sx);
        const double y = kHeight / 2.0 * (1.0 - sy);
        rect.left = std::min(rect.left, x);
        rect.right = std::max(rect.right, x);
        rect.top = std::min(rect.top, y);
        rect.bottom = std::max(rect.bottom, y);
    }
    return rect;
}

//! A projected rectangle of the 640x480 frame, scaled to a frame `scale` times its size and
//! shrunk to its middle `part`.
scenetest::PixelBox Scaled(const Rect &r, double scale, double part) {
    const double dx = r.Width() * (1.0 - part) / 2.0, dy = r.Height() * (1.0 - part) / 2.0;
    return {static_cast<int>((r.left + dx) * scale), static_cast<int>((r.top + dy) * scale),
            static_cast<int>((r.right - dx) * scale), static_cast<int>((r.bottom - dy) * scale)};
}

struct CharacterAt {
    Box3 body, head;
    double heading = 0; //!< the root's ry
};

struct Caption {
    bool shown = false;
    int x = 0, y = 0, w = 0, h = 0;
    std::string text;
};

//! What the trace said about one frame.
struct Moment {
    int frame = 0;
    std::string shot;   //!< "wide", "closeup", "twoshot" or "title"
    std::string target; //!< the closeup's target
    int closeups = 0;   //!< closeup commands so far
    Camera camera;
    std::map<std::string, CharacterAt> cast;
    std::map<std::string, Box3> props;
    std::map<std::string, Caption> texts; //!< by drawing name
    //! The texts shown, in drawing-name order.
    std::vector<std::pair<std::string, Caption>> Shown() const {
        std::vector<std::pair<std::string, Caption>> shown;
        for (const auto &entry : texts) {
            if (entry.second.shown) {
                shown.push_back(entry);
            }
        }
        return shown;
    }
};

//! A show and what to watch in it.
struct Show {
    std::string name;   //!< for the shots' names and the messages
    std::string script; //!< the script file's bytes
    std::string camera;
    std::vector<std::string> cast;
    std::vector<std::string> props;
    std::vector<std::string> captions; //!< drawings shown over the scene (captions, supers)
    std::vector<std::string> titles;   //!< drawings that cover the scene
    int frames = 0;
    std::size_t moments = 0; //!< how many named moments the show has
};

bool ParseBox(const std::string &text, const std::string &key, Box3 &box) {
    // "KEY=(x,y,z)-(x,y,z)", read by hand: a pattern compiled for every key of every traced
    // line took most of this program's time.
    const std::string opening = key + "=(";
    std::size_t at = 0;
    while ((at = text.find(opening, at)) != std::string::npos &&
           at > 0 && !std::isspace(static_cast<unsigned char>(text[at - 1]))) {
        at += opening.size();
    }
    if (at == std::string::npos) {
        return false;
    }
    const char *p = text.c_str() + at + opening.size();
    double v[6];
    const char separators[6] = {',', ',', ')', ',', ',', ')'};
    for (int i = 0; i < 6; ++i) {
        char *end = nullptr;
        v[i] = std::strtod(p, &end);
        if (end == p || *end != separators[i]) {
            return false;
        }
        p = end + 1;
        if (i == 2) {
            if (p[0] != '-' || p[1] != '(') {
                return false;
            }
            p += 2;
        }
    }
    const double *a = v;
    const double *b = v + 3;
    // A prop's box comes with x mirrored back, its corners swapped.
    box.lo = {std::min(a[0], b[0]), std::min(a[1], b[1]), std::min(a[2], b[2])};
    box.hi = {std::max(a[0], b[0]), std::max(a[1], b[1]), std::max(a[2], b[2])};
    return true;
}

bool ParseDrawing(const std::string &line, Caption &caption) {
    static const std::regex drawingLine(
        "display=(\\d).*rect=\\((-?\\d+),(-?\\d+),(-?\\d+),(-?\\d+)\\) text=\"(.*)\"$");
    std::smatch m;
    if (!std::regex_search(line, m, drawingLine)) {
        return false;
    }
    caption.shown = m[1] == "1" && !m[6].str().empty();
    caption.x = std::stoi(m[2]);
    caption.y = std::stoi(m[3]);
    caption.w = std::stoi(m[4]);
    caption.h = std::stoi(m[5]);
    caption.text = m[6];
    return true;
}

std::vector<std::string> Watches(const Show &show) {
    // Sounds play on the stepped clock, so that every driver's play keeps the null one's frames.
    std::vector<std::string> watches = {"--boxes",       "--fake-voice", "40",
                                        "--sound-clock", "--watch",      "camera:" + show.camera};
    auto watch = [&](const std::string &what) {
        watches.push_back("--watch");
        watches.push_back(what);
    };
    for (const std::string &name : show.captions) {
        watch("drawing:" + name);
    }
    for (const std::string &name : show.titles) {
        watch("drawing:" + name);
    }
    for (const std::string &name : show.cast) {
        watch("character:" + name);
    }
    for (const std::string &name : show.props) {
        watch("prop:" + name);
    }
    return watches;
}

//! Every frame's state, from a trace's output.
std::map<int, Moment> ParseTrace(const std::string &out, const Show &show) {
    std::map<int, Moment> frames;
    std::istringstream lines(out);
    std::string line;
    Moment *current = nullptr;
    std::string lastShot = "wide";
    int closeups = 0;
    const std::regex frameLine("^(\\d+) \\S+ line=\\d+ prog=\\d+ (\\S+) ");
    const std::regex cameraLine("camera:" + show.camera +
                                " \\(([^,]+),([^,]+),([^,]+),([^,]+),([^,]+),([^,]+),"
                                "([^)]+)\\)");
    const std::regex watchLine("^  (character|drawing|prop):(\\S+) ");
    const std::regex rootLine("root=\\([^)]*\\)\\([-0-9.]+,([-0-9.]+),");
    // Both "^" patterns are tried at the line's start only, and the camera's only on lines that
    // name it: tried at every offset of every traced line they took most of the parse.
    const auto atStart = std::regex_constants::match_continuous;
    const std::string cameraName = "camera:" + show.camera + " (";
    std::smatch m;
    while (std::getline(lines, line)) {
        if (std::regex_search(line, m, frameLine, atStart)) {
            const int frame = std::stoi(m[1]);
            const std::string command = m[2];
            if (command == "camera:closeup") {
                lastShot = "closeup";
                ++closeups;
            } else if (command == "camera:twoshot") {
                lastShot = "twoshot";
            } else if (command == "camera:move" || command == "camera:position") {
                lastShot = "wide";
            }
            current = &frames[frame];
            current->frame = frame;
            current->shot = lastShot;
            current->closeups = closeups;
        } else if (current != nullptr && line.find(cameraName) != std::string::npos &&
                   std::regex_search(line, m, cameraLine)) {
            current->camera.at = {std::stod(m[1]), std::stod(m[2]), std::stod(m[3])};
            current->camera.rx = std::stod(m[4]);
            current->camera.ry = std::stod(m[5]);
            current->camera.vangle = std::stod(m[7]);
        } else if (current != nullptr && std::regex_search(line, m, watchLine, atStart)) {
            const std::string kind = m[1];
            const std::string name = m[2];
            if (kind == "character") {
                CharacterAt at;
                std::smatch root;
                if (std::regex_search(line, root, rootLine)) {
                    at.heading = std::stod(root[1]);
                }
                if (ParseBox(line, "box", at.body) && ParseBox(line, "head", at.head)) {
                    current->cast[name] = at;
                }
            } else if (kind == "prop") {
                Box3 box;
                if (line.find(" visible=1 ") != std::string::npos && ParseBox(line, "box", box)) {
                    current->props[name] = box;
                }
            } else {
                ParseDrawing(line, current->texts[name]);
            }
        }
    }
    return frames;
}

bool IsTitle(const Show &show, const std::string &drawing) {
    return std::find(show.titles.begin(), show.titles.end(), drawing) != show.titles.end();
}

//! The closeups' targets, in script order.
std::vector<std::string> CloseupTargets(const std::string &script) {
    std::vector<std::string> targets;
    // The converter writes "camera: closeup(", a hand-written script "camera:closeup(".
    const std::regex closeup("camera:\\s*closeup\\s*\\([^)]*target\\s*=\\s*(\\w+)");
    for (auto it = std::sregex_iterator(script.begin(), script.end(), closeup);
         it != std::sregex_iterator(); ++it) {
        targets.push_back((*it)[1]);
    }
    return targets;
}

//! The named moments: the middle of every stretch in which the same texts are shown (a talk's
//! caption, a title, a super), the camera settled by the commands' waits.
std::vector<Moment> NamedMoments(std::map<int, Moment> frames, const Show &show) {
    const std::vector<std::string> targets = CloseupTargets(show.script);
    for (auto &entry : frames) {
        Moment &m = entry.second;
        if (m.shot == "closeup" && m.closeups > 0 &&
            static_cast<std::size_t>(m.closeups) <= targets.size()) {
            m.target = targets[m.closeups - 1];
        }
    }
    std::vector<Moment> moments;
    int start = -1;
    std::string runKey;
    bool runTitle = false;
    auto close = [&](int end) {
        if (start >= 0) {
            Moment moment = frames.at((start + end) / 2);
            if (runTitle) {
                moment.shot = "title";
            }
            moments.push_back(moment);
        }
        start = -1;
    };
    for (const auto &entry : frames) {
        std::string key;
        bool title = false;
        for (const auto &text : entry.second.Shown()) {
            key += text.first + "=" + text.second.text + "\n";
            title = title || IsTitle(show, text.first);
        }
        if (key != runKey) {
            close(entry.first - 1);
            runKey = key;
            runTitle = title;
            if (!key.empty()) {
                start = entry.first;
            }
        }
    }
    close(frames.rbegin()->first);
    return moments;
}

double Luminance(const scenetest::Rgb &c) {
    auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b);
}

std::string Letters(const std::string &text) {
    std::string out;
    for (char c : text) {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        } else if (!out.empty() && out.back() != ' ') {
            out += ' ';
        }
    }
    return out;
}

//! The code points of UTF-8 text.
std::vector<char32_t> CodePoints(const std::string &text) {
    std::vector<char32_t> points;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t point = length == 1 ? lead : lead & (0x3F >> (length - 1));
        for (int k = 1; k < length && i + k < text.size(); ++k) {
            point = (point << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        points.push_back(point);
        i += length;
    }
    return points;
}

//! Kana and ideographs: the characters a Japanese text is read by (not its punctuation).
bool IsJapaneseLetter(char32_t c) {
    return (c >= 0x3041 && c <= 0x30FA) || (c >= 0x4E00 && c <= 0x9FFF);
}

//! The share of a text that tesseract finds in a part of the shot: of its words of three
//! letters and more, or for a Japanese text (through tesseract's jpn) of its kana and ideographs.
double ReadShare(const std::string &shot, const scenetest::PixelBox &box, const std::string &text) {
    const std::vector<char32_t> points = CodePoints(text);
    const bool japanese = std::any_of(points.begin(), points.end(), IsJapaneseLetter);
    const std::string crop = shot + ".text.png";
    char geometry[64];
    std::snprintf(geometry, sizeof geometry, "%dx%d+%d+%d", box.right - box.left + 1,
                  box.bottom - box.top + 1, box.left, box.top);
    // The glyphs alone, dark on light: what is behind them (border, shade, the set) goes.
    qorvtest::ProcessOptions slow;
    slow.timeoutMs = 600000; // only a hung tool ends here
    slow.setEnv["OMP_THREAD_LIMIT"] = "1";
    qorvtest::RunProcess("/usr/bin/convert",
                         {shot, "-crop", geometry, "-resize", "200%", "-colorspace", "Gray",
                          "-threshold", "75%", "-negate", crop},
                         slow);
    const qorvtest::ProcessResult read = qorvtest::RunProcess(
        "/usr/bin/tesseract", {crop, "stdout", "--psm", "6", "-l", japanese ? "jpn" : "eng"}, slow);
    if (japanese) {
        const std::vector<char32_t> seen = CodePoints(read.out);
        int all = 0;
        int found = 0;
        for (char32_t c : points) {
            if (IsJapaneseLetter(c)) {
                ++all;
                found += std::find(seen.begin(), seen.end(), c) != seen.end() ? 1 : 0;
            }
        }
        return static_cast<double>(found) / all;
    }
    const std::string seen = " " + Letters(read.out) + " ";
    std::istringstream words(Letters(text));
    std::string word;
    int all = 0;
    int found = 0;
    while (words >> word) {
        if (word.size() < 3) {
            continue;
        }
        ++all;
        found += seen.find(word) != std::string::npos ? 1 : 0;
    }
    return all == 0 ? 1.0 : static_cast<double>(found) / all;
}

//! Glyph against border or shade: the brightest pixels of the text box against the pixels
//! right beside them that are not glyph.
double TextContrast(const scenetest::Image &image, const scenetest::PixelBox &box) {
    double top = 0.0;
    for (int y = box.top; y <= box.bottom; ++y) {
        for (int x = box.left; x <= box.right; ++x) {
            top = std::max(top, Luminance(image.Pixel(x, y)));
        }
    }
    const double glyphFloor = top * 0.8;
    double glyph = 0.0, beside = 0.0;
    int glyphs = 0, besides = 0;
    for (int y = box.top; y <= box.bottom; ++y) {
        for (int x = box.left; x <= box.right; ++x) {
            const double l = Luminance(image.Pixel(x, y));
            if (l >= glyphFloor) {
                glyph += l;
                ++glyphs;
                continue;
            }
            bool near = false;
            for (int dy = -2; dy <= 2 && !near; ++dy) {
                for (int dx = -2; dx <= 2 && !near; ++dx) {
                    near = Luminance(image.Pixel(x + dx, y + dy)) >= glyphFloor;
                }
            }
            if (near) {
                beside += l;
                ++besides;
            }
        }
    }
    if (glyphs == 0 || besides == 0) {
        return 0.0;
    }
    return (glyph / glyphs + 0.05) / (beside / besides + 0.05);
}

//! The text's own part of its drawing's rectangle: a caption stands at the bottom of its box;
//! a title and a super are one line in the middle of a box the size of the screen (a super's
//! moved by its x and y); other texts fill theirs.
scenetest::PixelBox TextBox(const std::string &drawing, const Caption &text) {
    scenetest::PixelBox box;
    box.left = text.x;
    box.right = text.x + text.w - 1;
    if (drawing == "SuperCaption") {
        box.top = text.y + text.h * 2 / 3;
        box.bottom = text.y + text.h - 1;
    } else if (drawing == "TITLE" || drawing == "SUPER") {
        box.top = text.y + text.h / 2 - text.h / 12;
        box.bottom = text.y + text.h / 2 + text.h / 12;
    } else {
        box.top = text.y;
        box.bottom = text.y + text.h - 1;
    }
    return box;
}

//! The part of a box on the frame.
scenetest::PixelBox OnFrame(scenetest::PixelBox box) {
    box.left = std::max(0, box.left);
    box.top = std::max(0, box.top);
    box.right = std::min(kWidth - 1, box.right);
    box.bottom = std::min(kHeight - 1, box.bottom);
    return box;
}

//! The check failures of one moment; the shot's pixels are checked when `shot` is given.
std::vector<std::string> CheckMoment(const Moment &m, const std::string &shot) {
    std::vector<std::string> failures;
    const std::string name = shot.empty() ? "frame " + std::to_string(m.frame) : shot;
    auto fail = [&](const std::string &what) { failures.push_back(name + ": " + what); };
    const double marginX = kWidth * 0.02;
    const double marginY = kHeight * 0.02;
    if (m.shot != "title") {
        for (const auto &entry : m.cast) {
            if (entry.second.body.Contains(m.camera.at)) {
                fail("the camera stands inside " + entry.first + "'s box");
            }
        }
        for (const auto &entry : m.props) {
            if (entry.second.Contains(m.camera.at)) {
                fail("the camera stands inside the prop " + entry.first + "'s box");
            }
        }
    }
    if (m.shot == "wide" || m.shot == "twoshot") {
        std::vector<Rect> rects;
        for (const auto &entry : m.cast) {
            const Rect r = Project(m.camera, entry.second.body);
            rects.push_back(r);
            if (r.behind || r.left < marginX || r.right > kWidth - marginX || r.top < marginY ||
                r.bottom > kHeight - marginY) {
                char text[160];
                std::snprintf(text, sizeof text,
                              "%s's box (%.0f,%.0f)-(%.0f,%.0f)%s is not inside the frame",
                              entry.first.c_str(), r.left, r.top, r.right, r.bottom,
                              r.behind ? " (behind the camera)" : "");
                fail(text);
            } else if (r.Height() < kHeight * 0.15) {
                fail(entry.first + "'s box is " + std::to_string(int(r.Height())) +
                     " px tall, under 15 % of the frame");
            }
        }
        for (std::size_t i = 0; i < rects.size(); ++i) {
            for (std::size_t j = i + 1; j < rects.size(); ++j) {
                const double w = std::min(rects[i].right, rects[j].right) -
                                 std::max(rects[i].left, rects[j].left);
                const double h = std::min(rects[i].bottom, rects[j].bottom) -
                                 std::max(rects[i].top, rects[j].top);
                const double overlap = w > 0 && h > 0 ? w * h : 0.0;
                const double smaller = std::min(rects[i].Width() * rects[i].Height(),
                                                rects[j].Width() * rects[j].Height());
                if (overlap > smaller / 5.0) {
                    fail("two characters overlap by " +
                         std::to_string(int(100 * overlap / smaller)) + " % of the smaller");
                }
            }
        }
    }
    if (m.shot == "closeup") {
        const auto found = m.cast.find(m.target);
        if (found == m.cast.end()) {
            fail("no closeup target " + m.target);
        } else {
            const Rect r = Project(m.camera, found->second.head);
            const double cx = (r.left + r.right) / 2.0;
            const double cy = (r.top + r.bottom) / 2.0;
            if (r.behind || cx < kWidth / 3.0 || cx > kWidth * 2 / 3.0 || cy < kHeight / 3.0 ||
                cy > kHeight * 2 / 3.0) {
                fail(m.target + "'s head centre (" + std::to_string(int(cx)) + "," +
                     std::to_string(int(cy)) + ") is outside the middle third");
            }
            const double share = r.Height() / kHeight;
            if (share < 0.15 || share > 0.60) {
                fail(m.target + "'s head is " + std::to_string(int(share * 100)) +
                     " % of the frame's height, not 15-60 %");
            }
        }
    }
    const std::vector<std::pair<std::string, Caption>> shown = m.Shown();
    for (const auto &entry : shown) {
        const scenetest::PixelBox box = TextBox(entry.first, entry.second);
        if (box.left < 0 || box.top < 0 || box.right >= kWidth || box.bottom >= kHeight) {
            fail("the text \"" + entry.second.text + "\" at (" + std::to_string(box.left) + "," +
                 std::to_string(box.top) + ")-(" + std::to_string(box.right) + "," +
                 std::to_string(box.bottom) + ") leaves the frame");
        }
    }
    if (shot.empty()) {
        return failures;
    }
    const scenetest::Image image = scenetest::Image::Load(shot);
    if (!image.ok()) {
        fail("no picture");
        return failures;
    }
    if (m.shot == "wide") {
        int differing = 0;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const scenetest::Rgb c = image.Pixel(x, y);
                differing += c.r + c.g + c.b > 30 ? 1 : 0;
            }
        }
        const double cover = static_cast<double>(differing) / (kWidth * kHeight);
        if (cover < 0.5) {
            fail("the set covers " + std::to_string(int(cover * 100)) + " % of the frame");
        }
    }
    for (const auto &entry : shown) {
        const Caption &text = entry.second;
        const scenetest::PixelBox box = OnFrame(TextBox(entry.first, text));
        const double read = ReadShare(shot, box, text.text);
        if (read < 0.75) {
            fail("tesseract reads " + std::to_string(int(read * 100)) + " % of \"" + text.text +
                 "\"");
        }
        const double contrast = TextContrast(image, box);
        if (contrast < 3.0) {
            char figure[32];
            std::snprintf(figure, sizeof figure, "%.2f", contrast);
            fail("the text \"" + text.text + "\" stands out " + figure + ":1, under 3:1");
        }
    }
    return failures;
}

std::string SampleScript(const std::string &name) {
    return ReadFile(qorvtest::BinDir() + "/Datafiles/samples/scripts/" + name);
}

//! A FIL text of tests/show/data converted through the shipped default description, as the
//! script file the engine reads.
std::string FilScript(const std::string &text) {
    const std::string out = scenetest::ShotFolder() + "/" + text + ".qorv3";
    const std::string plugins = qorvtest::BinDir() + "/plugins/filter/Plover";
    const qorvtest::ProcessResult run = qorvtest::RunProcess(
        qorvtest::BinDir() + "/plover-convert",
        {"--plugin", plugins + "/libPlover.so", "--fil", plugins + "/defaultFil.fil", "--in",
         qorvtest::TestsDir() + "/show/data/" + text, "--out", out});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return ReadFile(out);
}

Show DemoShow() {
    Show show;
    show.name = "show";
    show.script = SampleScript("show.qorv3");
    show.camera = "cam";
    show.cast = {"A", "B"};
    show.captions = {"SuperCaption"};
    show.titles = {"TITLE"};
    show.frames = 620;
    show.moments = 8; // two titles and six talks
    return show;
}

Show TourShow() {
    Show show;
    show.name = "tour";
    show.script = SampleScript("tour.qorv3");
    show.camera = "cam";
    show.cast = {"C", "D"};
    show.props = {"table", "chair", "crate", "pointer"};
    show.captions = {"SuperCaption", "SUPER", "board-text"};
    show.frames = 560;
    show.moments = 8;
    return show;
}

// The default description's title: a dark backdrop and the title's text in drawings of their
// own under TITLE1.
Show FilShow(const std::string &text) {
    Show show;
    show.name = text;
    show.script = FilScript(text);
    show.camera = "Cam";
    show.cast = {"A", "B"};
    show.captions = {"SuperCaption"};
    show.titles = {"TITLETEXT11"};
    show.frames = 300;
    show.moments = 5; // the title and four talks
    return show;
}

scenetest::TraceOptions Options(const Show &show, const std::string &driver) {
    scenetest::TraceOptions options;
    options.driver = driver;
    options.width = kWidth;
    options.height = kHeight;
    options.frames = show.frames;
    options.msPerFrame = "40";
    options.extra = Watches(show);
    return options;
}

//! The show's moments from a null-driver play.
std::vector<Moment> Moments(const Show &show) {
    const scenetest::TraceResult run = scenetest::TraceRun(show.script, Options(show, "null"));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return NamedMoments(ParseTrace(run.out, show), show);
}

//! Every failure of a show's moments on the null driver (positions only).
std::vector<std::string> PositionFailures(const Show &show) {
    std::vector<std::string> all;
    for (const Moment &m : Moments(show)) {
        for (const std::string &f : CheckMoment(m, "")) {
            all.push_back(show.name + " " + f);
        }
    }
    return all;
}

void PlayAndCheck(const Show &show, const std::string &driver) {
    ASSERT_FALSE(show.script.empty()) << "no script for " << show.name;
    const std::vector<Moment> moments = Moments(show);
    ASSERT_EQ(moments.size(), show.moments) << show.name;
    scenetest::TraceOptions options = Options(show, driver);
    for (const Moment &m : moments) {
        options.shots.push_back(m.frame);
    }
    const scenetest::TraceResult run = scenetest::TraceRun(show.script, options);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::map<int, Moment> frames = ParseTrace(run.out, show);
    for (const Moment &expected : moments) {
        Moment m = frames.at(expected.frame);
        std::string shownThere, shownFirst;
        for (const auto &entry : m.Shown()) {
            shownThere += entry.first + "=" + entry.second.text + " ";
        }
        for (const auto &entry : expected.Shown()) {
            shownFirst += entry.first + "=" + entry.second.text + " ";
        }
        EXPECT_EQ(shownThere, shownFirst) << show.name << " frame " << m.frame << ": the play on "
                                          << driver << " is out of step with the null driver's";
        m.shot = expected.shot;
        m.target = expected.target;
        for (const std::string &failure : CheckMoment(m, run.shots.at(m.frame))) {
            ADD_FAILURE() << show.name << " " << failure;
        }
    }
}

// One show on one driver: the demo show, the tour, and the English and Japanese FIL texts, each
// on Burning's and on OpenGL.
struct ShowOnDriver {
    const char *name; //!< the case's name
    Show (*make)();
    const char *driver;
};

void PrintTo(const ShowOnDriver &c, std::ostream *out) {
    *out << c.name;
}

Show EnglishFil() {
    return FilShow("talk-en.fis");
}
Show JapaneseFil() {
    return FilShow("talk-ja.fis");
}

class ShowCheck : public ::testing::TestWithParam<ShowOnDriver> {
protected:
    static void SetUpTestSuite() {
        server_ = new qorvtest::XvfbServer(
            std::vector<std::string>{"-screen", "0", "1280x1024x24", "+extension", "GLX"});
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    static qorvtest::XvfbServer *server_;
};
qorvtest::XvfbServer *ShowCheck::server_ = nullptr;

TEST_P(ShowCheck, PlaysAsPlanned) {
    ASSERT_TRUE(server_->ok()) << server_->error();
    PlayAndCheck(GetParam().make(), GetParam().driver);
}

INSTANTIATE_TEST_SUITE_P(
    Shows, ShowCheck,
    ::testing::Values(ShowOnDriver{"ShowOnBurnings", &DemoShow, "burning"},
                      ShowOnDriver{"ShowOnOpenGL", &DemoShow, "opengl"},
                      ShowOnDriver{"TourOnBurnings", &TourShow, "burning"},
                      ShowOnDriver{"TourOnOpenGL", &TourShow, "opengl"},
                      ShowOnDriver{"EnglishFilOnBurnings", &EnglishFil, "burning"},
                      ShowOnDriver{"EnglishFilOnOpenGL", &EnglishFil, "opengl"},
                      ShowOnDriver{"JapaneseFilOnBurnings", &JapaneseFil, "burning"},
                      ShowOnDriver{"JapaneseFilOnOpenGL", &JapaneseFil, "opengl"}),
    [](const ::testing::TestParamInfo<ShowOnDriver> &info) { return info.param.name; });

// The show's own positions pass; each planted fault is caught with its figure.
TEST(ShowCheckPlanted, FaultsAreCaught) {
    const Show show = DemoShow();
    ASSERT_FALSE(show.script.empty());
    for (const std::string &failure : PositionFailures(show)) {
        ADD_FAILURE() << failure;
    }

    struct Plant {
        const char *what;
        std::string from, to;
        const char *caught;
    };
    const std::vector<Plant> plants = {
        {"camera turned 180", "ry=0.0, vangle=45.0, speed=0.5)\ncharacter:talk(name=A",
         "ry=180.0, vangle=45.0, speed=0.5)\ncharacter:talk(name=A", "behind the camera"},
        {"caption off the frame", "setcaption(switch=on,", "setcaption(y=-60%, switch=on,",
         "leaves the frame"},
        {"character inside another", "character:position(name=B, x=-0.8,",
         "character:position(name=B, x=0.75,", "overlap"},
    };
    for (const Plant &plant : plants) {
        Show planted = show;
        const std::size_t at = planted.script.find(plant.from);
        ASSERT_NE(at, std::string::npos) << plant.what;
        planted.script.replace(at, plant.from.size(), plant.to);
        const std::vector<std::string> failures = PositionFailures(planted);
        const bool caught = std::any_of(failures.begin(), failures.end(), [&](const auto &f) {
            return f.find(plant.caught) != std::string::npos;
        });
        EXPECT_TRUE(caught) << plant.what << ": no failure names \"" << plant.caught << "\"";
    }
}

// The default description's title, converted to a script file and played: the backdrop's
// ideographic space and the Japanese title reach the drawings as written, not as mojibake.
TEST(ShowFilText, TheTitleReachesTheDrawingsAsWritten) {
    const Show show = FilShow("talk-ja.fis");
    ASSERT_FALSE(show.script.empty());
    scenetest::TraceOptions options;
    options.driver = "null";
    options.frames = 60;
    options.msPerFrame = "40";
    options.watches = {"drawing:TITLETEXT10", "drawing:TITLETEXT11"};
    const scenetest::TraceResult run = scenetest::TraceRun(show.script, options);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("drawing:TITLETEXT10 layer=18 display=1"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("text=\"\u3000\"\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("text=\"部屋での会話\"\n"), std::string::npos) << run.out;
}

// The tour's positions pass, and a camera put where the crate comes to rest is caught.
TEST(ShowCheckPlanted, ACameraInsideAPropIsCaught) {
    Show show = TourShow();
    ASSERT_FALSE(show.script.empty());
    for (const std::string &failure : PositionFailures(show)) {
        ADD_FAILURE() << failure;
    }
    const std::string from = "camera:position(name=cam, x=0.0, y=1.6, z=5.5,";
    const std::size_t at = show.script.find(from);
    ASSERT_NE(at, std::string::npos);
    show.script.replace(at, from.size(), "camera:position(name=cam, x=-2.0, y=0.8, z=-0.5,");
    const std::vector<std::string> failures = PositionFailures(show);
    EXPECT_TRUE(std::any_of(failures.begin(), failures.end(), [](const std::string &f) {
        return f.find("inside the prop crate") != std::string::npos;
    })) << "no failure names the crate";
}

// ---- Pairs face to face ----

//! How two characters stand: A and B at x on the z = 0 line, turned by ry.
struct Staging {
    const char *name;
    double ax, ary, bx, bry;
};

//! The pair in the room, A on sep30 and B on skin30, and `rest`.
std::string PairScript(const Staging &s, const std::string &rest) {
    char place[200];
    std::snprintf(place, sizeof place,
                  "character:position(name=A, x=%.2f, y=0.0, z=0.0, ry=%.1f)\n"
                  "character:position(name=B, x=%.2f, y=0.0, z=0.0, ry=%.1f)\n",
                  s.ax, s.ary, s.bx, s.bry);
    return std::string("//! QORV Version 3.0, encoding = \"utf-8\"\n"
                       "set:openmodel(name=room, filename=samples/sets/room.obj)\n"
                       "set:change(name=room)\n"
                       "light:flat(name=sun, r=0.8, g=0.8, b=0.75, vx=-0.3, vy=1.0, vz=0.8)\n"
                       "light:ambient(name=sun, r=0.45, g=0.45, b=0.45)\n"
                       "character:openmodel(model=sep30, "
                       "filename=samples/characters/sep30/char.bm)\n"
                       "character:openmodel(model=skin30, "
                       "filename=samples/characters/skin30/char.bm)\n"
                       "character:casting(name=A, model=sep30)\n"
                       "character:casting(name=B, model=skin30)\n") +
           place + rest;
}

//! The closeup of B, of A, then the twoshot, a second apart each, framed as the demo frames
//! them.
std::string StagedScript(const Staging &s) {
    return PairScript(
        s, "camera:position(name=cam, x=0.0, y=1.4, z=4.5, rx=5.0, ry=0.0, vangle=45.0)\n"
           "wait(time=1.0)\n"
           "camera:closeup(name=cam, target=B, adjzoom=0.6, transition=immediate)\n"
           "wait(time=1.0)\n"
           "camera:closeup(name=cam, target=A, adjzoom=0.6, transition=immediate)\n"
           "wait(time=1.0)\n"
           "camera:twoshot(name=cam, target1=A, target2=B, adjzoom=0.6, transition=immediate)\n"
           "wait(time=1.0)\n");
}

//! The middle of a character's head's front: its head box's centre moved along its heading to
//! the box's side.
Vec FaceOf(const CharacterAt &at) {
    const double a = at.heading * kPi / 180.0;
    const Vec c{(at.head.lo.x + at.head.hi.x) / 2, (at.head.lo.y + at.head.hi.y) / 2,
                (at.head.lo.z + at.head.hi.z) / 2};
    const double reach = std::fabs(std::sin(a)) * (at.head.hi.x - at.head.lo.x) / 2 +
                         std::fabs(std::cos(a)) * (at.head.hi.z - at.head.lo.z) / 2;
    return {c.x + std::sin(a) * reach, c.y, c.z + std::cos(a) * reach};
}

//! Whether any of a thousand points along the segment lies in the box.
bool Crosses(const Vec &from, const Vec &to, const Box3 &box) {
    for (int i = 0; i <= 1000; ++i) {
        const double t = i / 1000.0;
        if (box.Contains({from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t,
                          from.z + (to.z - from.z) * t})) {
            return true;
        }
    }
    return false;
}

//! The share of a part of the picture that its commonest colour fills (channels in steps of 8).
double CommonestColourShare(const scenetest::Image &image, const scenetest::PixelBox &part) {
    std::map<int, int> counts;
    int top = 0;
    for (int y = part.top; y <= part.bottom; ++y) {
        for (int x = part.left; x <= part.right; ++x) {
            const scenetest::Rgb c = image.Pixel(x, y);
            top = std::max(top, ++counts[(c.r / 8) * 1024 + (c.g / 8) * 32 + c.b / 8]);
        }
    }
    const int all = (part.right - part.left + 1) * (part.bottom - part.top + 1);
    return all > 0 ? static_cast<double>(top) / all : 1.0;
}

//! What keeps a framed face from the viewer: another body on the line from the camera, another
//! body's picture over the face's, a closeup whose head is one colour in the picture (the back
//! of a head, not eyes and mouth).
std::vector<std::string> FaceFailures(const Moment &m, const std::string &shot) {
    std::vector<std::string> failures;
    auto fail = [&](const std::string &what) { failures.push_back(shot + ": " + what); };
    std::vector<std::string> targets = {m.target};
    if (m.shot == "twoshot") {
        targets = {"A", "B"};
    }
    for (const std::string &target : targets) {
        const CharacterAt &framed = m.cast.at(target);
        const Vec face = FaceOf(framed);
        const Rect head = Project(m.camera, framed.head);
        const double headDepth = Dot(face - m.camera.at, face - m.camera.at);
        for (const auto &other : m.cast) {
            if (other.first == target) {
                continue;
            }
            if (Crosses(m.camera.at, face, other.second.body)) {
                fail(other.first + "'s body stands between the camera and " + target + "'s face");
            }
            const Vec middle{(other.second.body.lo.x + other.second.body.hi.x) / 2,
                             (other.second.body.lo.y + other.second.body.hi.y) / 2,
                             (other.second.body.lo.z + other.second.body.hi.z) / 2};
            const Rect body = Project(m.camera, other.second.body);
            const double w = std::min(head.right, body.right) - std::max(head.left, body.left);
            const double h = std::min(head.bottom, body.bottom) - std::max(head.top, body.top);
            const double covered = w > 0 && h > 0 ? w * h / (head.Width() * head.Height()) : 0.0;
            if (Dot(middle - m.camera.at, middle - m.camera.at) < headDepth && covered > 0.5) {
                fail(other.first + "'s body covers " + std::to_string(int(covered * 100)) +
                     " % of " + target + "'s head");
            }
        }
    }
    if (m.shot == "closeup") {
        const Rect head = Project(m.camera, m.cast.at(m.target).head);
        const scenetest::PixelBox part =
            OnFrame({int(head.left), int(head.top), int(head.right), int(head.bottom)});
        const double share = CommonestColourShare(scenetest::Image::Load(shot), part);
        if (share > 0.9) {
            fail(std::to_string(int(share * 100)) + " % of " + m.target +
                 "'s head in the picture is one colour");
        }
    }
    return failures;
}

// A pair 1.4 m and 1 m apart face to face, and with A turned away from B: the closeup of each
// and the twoshot see every framed face, on the trace's boxes and in the picture.
TEST_F(ShowCheck, FacesOfAPairFaceToFaceAreSeen) {
    ASSERT_TRUE(server_->ok()) << server_->error();
    const Staging stagings[] = {
        {"facing-1.4", -0.7, 90.0, 0.7, -90.0},
        {"facing-1.0", -0.5, 90.0, 0.5, -90.0},
        {"turned-away", -0.7, -90.0, 0.7, -90.0},
    };
    for (const Staging &staging : stagings) {
        Show show;
        show.name = staging.name;
        show.script = StagedScript(staging);
        show.camera = "cam";
        show.cast = {"A", "B"};
        show.frames = 110;
        scenetest::TraceOptions options = Options(show, "null");
        const scenetest::TraceResult null = scenetest::TraceRun(show.script, options);
        ASSERT_EQ(null.exitCode, 0) << null.err;
        // A moment half a second after each framing.
        std::vector<int> moments;
        std::string last = "wide0";
        for (const auto &entry : ParseTrace(null.out, show)) {
            const std::string key = entry.second.shot + std::to_string(entry.second.closeups);
            if (key != last) {
                moments.push_back(entry.first + 12);
                last = key;
            }
        }
        ASSERT_EQ(moments.size(), 3u) << staging.name;
        options.driver = "burning";
        options.shots = moments;
        const scenetest::TraceResult run = scenetest::TraceRun(show.script, options);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const std::map<int, Moment> frames = ParseTrace(run.out, show);
        const std::vector<std::string> targets = CloseupTargets(show.script);
        for (int frame : moments) {
            Moment m = frames.at(frame);
            const std::string shot = run.shots.at(frame);
            // A closeup's head in the middle of the frame, as in the shows; a twoshot frames
            // heads, its bodies run off the bottom.
            if (m.shot == "closeup") {
                m.target = targets.at(m.closeups - 1);
                for (const std::string &failure : CheckMoment(m, shot)) {
                    ADD_FAILURE() << staging.name << " " << failure;
                }
            }
            ASSERT_EQ(m.cast.size(), 2u) << staging.name << " " << shot;
            for (const std::string &failure : FaceFailures(m, shot)) {
                ADD_FAILURE() << staging.name << " " << failure;
            }
        }
    }
}

// The director's shots of a pair face to face 1.4 m apart: CamA and CamB are closeups, CamAB
// a twoshot, placed before the talk starts. Each time the director cuts to one of them, the
// framed faces are seen.
// The default staging's longshot, after a talk in the twoshot: the cut goes to a camera made
// before it, which sees both characters whole, apart, and the room's far corner (two walls);
// then the light directions change the picture as a viewer sees it: night and candlelight
// darker than day by far, candlelight warm, day back as it was.
TEST_F(ShowCheck, TheDefaultLongshotAndLightsShowWhatTheGuideSays) {
    ASSERT_TRUE(server_->ok()) << server_->error();
    Show show = FilShow("longshot-en.fis");
    show.camera = "CamOTHER";
    show.titles.clear();
    show.frames = 180;
    const std::vector<Moment> moments = Moments(show);
    // The six talks: in the twoshot, then in the longshot by day, night, candlelight, day and
    // with the light off.
    ASSERT_EQ(moments.size(), 6u);
    scenetest::TraceOptions options = Options(show, "opengl");
    for (const Moment &m : moments) {
        options.shots.push_back(m.frame);
    }
    const scenetest::TraceResult run = scenetest::TraceRun(show.script, options);
    ASSERT_EQ(run.exitCode, 0) << run.err;

    const Moment &wide = moments[1];
    std::vector<Rect> bodies;
    for (const char *name : {"A", "B"}) {
        ASSERT_EQ(wide.cast.count(name), 1u) << name;
        const Rect r = Project(wide.camera, wide.cast.at(name).body);
        EXPECT_FALSE(r.behind) << name;
        EXPECT_TRUE(r.left >= 0 && r.right <= kWidth && r.top >= 0 && r.bottom <= kHeight)
            << name << " is not whole in the longshot: " << r.left << "," << r.top << " - "
            << r.right << "," << r.bottom;
        EXPECT_GT(r.Height(), kHeight / 6.0) << name << " is too small to be seen";
        bodies.push_back(r);
    }
    const double overlap =
        std::min(bodies[0].right, bodies[1].right) - std::max(bodies[0].left, bodies[1].left);
    EXPECT_LT(overlap, 0.25 * std::min(bodies[0].Width(), bodies[1].Width()))
        << "the two characters stand over each other in the longshot";
    // The corner of the back wall and the left wall, up to a man's height.
    Box3 corner;
    corner.lo = {-4.0, 0.0, -4.1};
    corner.hi = {-4.0, 1.8, -4.1};
    const Rect c = Project(wide.camera, corner);
    EXPECT_TRUE(!c.behind && c.left > 0 && c.right < kWidth && c.bottom > 0 && c.top < kHeight)
        << "the room's far corner is not in the longshot";

    // The picture between the top (the logo) and the captions.
    const scenetest::PixelBox stage{0, 70, kWidth - 1, 390};
    std::vector<double> brightness;
    std::vector<scenetest::Image> shots;
    for (const Moment &m : moments) {
        shots.push_back(scenetest::Image::Load(run.shots.at(m.frame)));
        ASSERT_TRUE(shots.back().ok()) << m.frame;
        brightness.push_back(shots.back().MeanBrightness(stage));
    }
    const double day = brightness[1];
    EXPECT_GT(day, 60.0) << "the room by day is dark";
    EXPECT_LT(brightness[2], day / 3.0) << "night is not darker than day by far";
    EXPECT_LT(brightness[3], day / 3.0) << "candlelight is not darker than day by far";
    EXPECT_LT(brightness[5], day / 3.0) << "light off is not darker than day by far";
    EXPECT_NEAR(brightness[4], day, day * 0.1) << "day did not come back";
    double red = 0, blue = 0;
    for (int y = stage.top; y <= stage.bottom; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            red += shots[3].Pixel(x, y).r;
            blue += shots[3].Pixel(x, y).b;
        }
    }
    EXPECT_GT(red, 1.5 * blue) << "candlelight is not warm";

    // At night and by candlelight a viewer still tells who is there: every character's face is
    // three times as bright as the room beside the head at its height, and bright enough to read
    // (110 of 255) (the middle half of the projected head, against the strips just beside it).
    // B faces the longshot's camera; A, nearer, is seen from the side.
    for (const int i : {2, 3}) {
        const Moment &m = moments[i];
        ASSERT_EQ(m.cast.size(), 2u);
        for (const auto &character : m.cast) {
            const Rect head = Project(m.camera, character.second.head);
            ASSERT_FALSE(head.behind) << character.first;
            const scenetest::PixelBox face = Scaled(head, 1.0, 0.5);
            const int top = std::max(0, face.top), bottom = std::min(kHeight - 1, face.bottom);
            const int width = static_cast<int>(head.Width());
            const int leftEdge = static_cast<int>(head.left) - 3;
            const int rightEdge = static_cast<int>(head.right) + 3;
            ASSERT_GT(leftEdge - width, 0) << character.first;
            ASSERT_LT(rightEdge + width, kWidth) << character.first;
            const double room =
                (shots[i].MeanBrightness({leftEdge - width, top, leftEdge, bottom}) +
                 shots[i].MeanBrightness({rightEdge, top, rightEdge + width, bottom})) /
                2.0;
            const double bright = shots[i].MeanBrightness(face);
            std::printf("%s in the longshot: %s's face %.1f, room %.1f\n",
                        i == 2 ? "night" : "candles", character.first.c_str(), bright, room);
            EXPECT_GT(bright, 110.0)
                << character.first << "'s face is too dark to read: " << run.shots.at(m.frame);
            EXPECT_GT(bright, 3.0 * room)
                << character.first
                << "'s face does not stand out from the room: " << run.shots.at(m.frame);
        }
    }
}

TEST_F(ShowCheck, TheDirectorsShotsSeeTheFaces) {
    ASSERT_TRUE(server_->ok()) << server_->error();
    Show show;
    show.name = "director";
    show.script = PairScript(
        {"director", -0.7, 90.0, 0.7, -90.0},
        "camera:position(name=CamOTHER, x=0.0, y=1.6, z=4.5, rx=5.0, ry=0.0, vangle=45.0)\n"
        "camera:closeup(name=CamA, target=A, adjzoom=0.6, transition=immediate)\n"
        "camera:closeup(name=CamB, target=B, adjzoom=0.6, transition=immediate)\n"
        "camera:twoshot(name=CamAB, target1=A, target2=B, adjzoom=0.6, transition=immediate)\n"
        "camera:autoswitching(switch=on, type=normal)\n"
        "character:talk(name=A, text=\"Good evening.\")\n"
        "character:talk(name=B, text=\"Good evening to you. I have waited all day to tell you "
        "about the lake.\")\n"
        "character:talk(name=A, text=\"The lake? Is it frozen already?\")\n"
        "character:talk(name=B, text=\"Frozen from one shore to the other.\")\n"
        "character:talk(name=A, text=\"Then we walk across it tomorrow.\")\n"
        "character:talk(name=B, text=\"At first light.\")\n");
    show.camera = "CamA";
    show.cast = {"A", "B"};
    show.frames = 900;
    scenetest::TraceOptions options = Options(show, "null");
    // A seed whose draws cut to all three.
    for (const char *more : {"--seed", "12", "--watch", "director", "--watch", "camera:CamB",
                             "--watch", "camera:CamAB"}) {
        options.extra.push_back(more);
    }
    const scenetest::TraceResult null = scenetest::TraceRun(show.script, options);
    ASSERT_EQ(null.exitCode, 0) << null.err;
    // Ten frames after each cut: the frame and the camera.
    std::map<int, std::string> cuts;
    std::istringstream lines(null.out);
    std::string line;
    int frame = -1;
    const std::regex frameLine("^(\\d+) ");
    const std::regex cut("^  director .* shot=\\d+:(Cam[AB]+) .* do=\\S*shot");
    std::smatch m;
    while (std::getline(lines, line)) {
        if (std::regex_search(line, m, frameLine)) {
            frame = std::stoi(m[1]);
        } else if (std::regex_search(line, m, cut)) {
            cuts[frame + 10] = m[1];
        }
    }
    std::map<std::string, int> seen;
    for (const auto &entry : cuts) {
        ++seen[entry.second];
    }
    ASSERT_GE(seen["CamA"], 1) << null.out;
    ASSERT_GE(seen["CamB"], 1);
    ASSERT_GE(seen["CamAB"], 1);
    options.driver = "burning";
    for (const auto &entry : cuts) {
        options.shots.push_back(entry.first);
    }
    const scenetest::TraceResult run = scenetest::TraceRun(show.script, options);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The trace read once for each camera that a cut goes to.
    std::map<std::string, std::map<int, Moment>> byCamera;
    for (const auto &entry : cuts) {
        show.camera = entry.second;
        if (byCamera.count(entry.second) == 0) {
            byCamera[entry.second] = ParseTrace(run.out, show);
        }
        Moment moment = byCamera[entry.second].at(entry.first);
        moment.shot = entry.second == "CamAB" ? "twoshot" : "closeup";
        moment.target = entry.second.substr(3);
        const std::string shot = run.shots.at(entry.first);
        ASSERT_EQ(moment.cast.size(), 2u) << shot;
        std::vector<std::string> failures = FaceFailures(moment, shot);
        if (moment.shot == "closeup") {
            const std::vector<std::string> more = CheckMoment(moment, shot);
            failures.insert(failures.end(), more.begin(), more.end());
        }
        for (const std::string &failure : failures) {
            ADD_FAILURE() << entry.second << " " << failure;
        }
    }
}

} // namespace

namespace {

// The sample scripts stage their scene in a region run without drawing: the first frame drawn
// already shows the title (or the tour's first super) over the staged scene, the cast in its
// places, and no frame before it was drawn.
TEST(ShowOpening, TheFirstPictureIsTheStagedTitle) {
    struct Place {
        const char *character;
        double x, z;
    };
    struct Case {
        const char *script;
        const char *cover; //!< the drawing the first picture shows
        std::vector<Place> cast;
    };
    const Case cases[] = {
        {"show.qorv3", "TITLE", {{"A", 0.8, 0.0}, {"B", -0.8, 0.0}}},
        {"tour.qorv3", "SUPER", {{"C", 1.0, 0.0}, {"D", -1.0, 0.0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script);
        scenetest::TraceOptions options;
        options.driver = "null";
        // Frames enough for a staging line held while its model is read on a busy machine:
        // only the frames up to the first one drawn are read.
        options.frames = 2000;
        options.msPerFrame = "40";
        options.watches = {std::string("drawing:") + c.cover};
        for (const Place &p : c.cast) {
            options.watches.push_back(std::string("character:") + p.character);
        }
        const scenetest::TraceResult run = scenetest::TraceRun(SampleScript(c.script), options);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        // The watch lines of the first frame drawn.
        std::istringstream lines(run.out);
        std::string line;
        const std::regex frameLine("^(\\d+) (\\S+) ");
        std::smatch m;
        bool inFirst = false;
        int frames = 0;
        std::map<std::string, std::string> first;
        while (std::getline(lines, line)) {
            if (std::regex_search(line, m, frameLine)) {
                if (inFirst) {
                    break;
                }
                ++frames;
                inFirst = m[2] == "rendered";
            } else if (inFirst && line.rfind("  ", 0) == 0) {
                first[line.substr(2, line.find(' ', 2) - 2)] = line;
            }
        }
        ASSERT_TRUE(inFirst) << "no frame drawn\n" << run.out;
        // Each staging line takes a frame of its own, drawn or not.
        EXPECT_GT(frames, 10) << "the staging was not run before the first picture";
        const std::string cover = std::string("drawing:") + c.cover;
        EXPECT_NE(first[cover].find(" display=1 "), std::string::npos) << first[cover];
        for (const Place &p : c.cast) {
            const std::string &watch = first[std::string("character:") + p.character];
            const std::regex root("root=\\(([-0-9.e]+),([-0-9.e]+),([-0-9.e]+)\\)");
            ASSERT_TRUE(std::regex_search(watch, m, root)) << p.character << ": " << watch;
            EXPECT_NEAR(std::stod(m[1]), p.x, 1e-3) << p.character;
            EXPECT_NEAR(std::stod(m[3]), p.z, 1e-3) << p.character;
        }
    }
}

//! The first backquoted word of each comma-separated part of a cell, placeholders filled as
//! the default staging takes them (speaker B: X is A, NAME is B's model or the set).
std::vector<std::string> FirstWords(const std::string &cell) {
    std::vector<std::string> words;
    const std::regex quoted("`([^`]+)`");
    std::stringstream parts(cell);
    std::string part;
    while (std::getline(parts, part, ',')) {
        std::smatch m;
        if (!std::regex_search(part, m, quoted)) {
            continue;
        }
        std::string word = m[1];
        const bool set = word.rfind("set", 0) == 0;
        const std::pair<const char *, std::string> values[] = {{"FILE", "hello.wav"},
                                                               {"NAME", set ? "room" : "Yu"},
                                                               {"TYPE", "woman_en"},
                                                               {"X", "A"},
                                                               {"N", "2"}};
        for (const auto &value : values) {
            const std::size_t at = word.find(value.first);
            if (at != std::string::npos) {
                word.replace(at, std::string(value.first).size(), value.second);
            }
        }
        words.push_back(word);
    }
    return words;
}

//! The first cells of the rows of the first table after the heading line `heading`.
std::vector<std::string> FirstCells(const std::string &page, const std::string &heading) {
    std::vector<std::string> cells;
    std::istringstream lines(page.substr(page.find("\n" + heading + "\n") + 1));
    std::string line;
    bool inTable = false;
    while (std::getline(lines, line)) {
        if (line.rfind("|", 0) != 0) {
            if (inTable) {
                break;
            }
            continue;
        }
        if (inTable && line.rfind("|---", 0) != 0) {
            cells.push_back(line.substr(1, line.find('|', 1) - 1));
        }
        inTable = true;
    }
    return cells;
}

// Every direction of docs/fil.md's tables, played with the default staging on the null driver:
// the log holds no WARNING and no ERROR of the show (the fake voice stands in for the speech
// engines, whose own set-up is left aside).
TEST(ShowFilText, EveryDirectionOfTheGuideTablesPlaysWithoutAWarning) {
    const std::string page = ReadFile(std::string(QORV_SOURCE_DIR) + "/docs/fil.md");
    std::string text = "A: Hello.\n";
    int directions = 0;
    for (const std::string &cell : FirstCells(page, "## Directions for a speaker")) {
        for (const std::string &word : FirstWords(cell)) {
            text += "B: (" + word + ")\nA: Yes.\n";
            ++directions;
        }
    }
    for (const std::string &cell : FirstCells(page, "## Scene directions")) {
        for (const std::string &word : FirstWords(cell)) {
            text += "(" + word + ")\nB: So.\n";
            ++directions;
        }
    }
    ASSERT_GT(directions, 60);
    const std::string script = FilScriptOfText("guide-directions.fis", text);
    ASSERT_FALSE(script.empty());
    // A second of silence for the sound file direction.
    std::string wave = "RIFF";
    const auto word32 = [&wave](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            wave += static_cast<char>((v >> (8 * i)) & 0xFF);
        }
    };
    word32(36 + 16000);
    wave += "WAVEfmt ";
    word32(16);
    word32(1 | (1u << 16)); // PCM, one channel
    word32(8000);
    word32(16000);
    word32(2 | (16u << 16)); // block 2, 16 bits
    wave += "data";
    word32(16000);
    wave += std::string(16000, '\0');

    const std::string log = scenetest::ShotFolder() + "/guide-directions.log";
    scenetest::TraceOptions options;
    options.driver = "null";
    options.frames = 6000;
    options.msPerFrame = "40";
    options.fixtures = {{"hello.wav", wave}};
    options.extra = {"--fake-voice", "40", "--sound-clock", "--log", log};
    const scenetest::TraceResult run = scenetest::TraceRun(script, options);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find(" end=1\n"), std::string::npos) << "the show did not reach its end";
    std::istringstream lines(ReadFile(log));
    std::string line;
    const std::regex told(
        "^\\[[^\\]]*\\] \\[(WARNING|ERROR  )\\] \\[[^\\]]*\\] \\[[^\\]]*\\] (.*)$");
    // The speech engines' set-up lines (the test configuration has no voice types), also with the
    // line of the casting that made them before them.
    const std::regex voiceSetUp("^(?:[^:]*\\d+[^:]*: )?(Voice|QorvOpenJTalk): ");
    int lineCount = 0;
    while (std::getline(lines, line)) {
        ++lineCount;
        std::smatch m;
        if (std::regex_match(line, m, told)) {
            const std::string message = m[2];
            EXPECT_TRUE(std::regex_search(message, voiceSetUp)) << line;
        }
    }
    EXPECT_GT(lineCount, 10) << "no log";
}

// The demo's voice types come from the shipped configuration when qorv-trace is given it;
// its own private configuration has none.
TEST(ShowVoices, TraceReadsTheShippedVoiceTypes) {
    const std::string script = "//! QORV Version 3.0, encoding = \"utf-8\"\n"
                               "character:openmodel(model=sep30, "
                               "filename=samples/characters/sep30/char.bm)\n"
                               "character:casting(name=A, model=sep30)\n"
                               "character:setvoice(name=A, voicetype=man_en)\n";
    for (const bool shipped : {false, true}) {
        const std::string log = scenetest::ShotFolder() + (shipped ? "/shipped.log" : "/own.log");
        scenetest::TraceOptions options;
        options.driver = "null";
        options.frames = 10;
        options.extra = {"--log", log};
        if (shipped) {
            options.extra.push_back("--config");
            options.extra.push_back(qorvtest::BinDir() + "/VynConfig.xml");
        }
        const scenetest::TraceResult run = scenetest::TraceRun(script, options);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const std::string text = ReadFile(log);
        if (shipped) {
            EXPECT_NE(text.find("Voice Type = [man_en], Voice synthesis engine name = [sapi5], "
                                "Voice name = [eSpeak NG English (America)]"),
                      std::string::npos)
                << text;
            EXPECT_EQ(text.find("'man_en' was not found"), std::string::npos) << text;
        } else {
            EXPECT_NE(text.find("'man_en' was not found"), std::string::npos) << text;
        }
    }
}

} // namespace

namespace {

//! The text of a drawing's watch line while it shows, else empty.
std::string ShownText(const std::map<std::string, std::string> &frame, const std::string &name) {
    const auto found = frame.find(name);
    std::smatch m;
    static const std::regex shown(" display=1 .* text=\"(.*)\"$");
    if (found == frame.end() || !std::regex_search(found->second, m, shown)) {
        return std::string();
    }
    return m[1];
}

//! The first frame whose caption shows `text`; -1 when none does.
int FirstFrameOfCaption(const std::vector<std::map<std::string, std::string>> &frames,
                        const std::string &text) {
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (ShownText(frames[i], "drawing:SuperCaption") == text) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

//! How many pixels of the shot inside (x, y, w, h) pass `test`.
int CountPixels(const scenetest::Image &image, int x, int y, int w, int h,
                bool (*test)(const scenetest::Rgb &)) {
    int count = 0;
    for (int row = std::max(0, y); row < std::min(image.height(), y + h); ++row) {
        for (int column = std::max(0, x); column < std::min(image.width(), x + w); ++column) {
            count += test(image.Pixel(column, row)) ? 1 : 0;
        }
    }
    return count;
}

bool Reddish(const scenetest::Rgb &c) {
    return c.r > 150 && c.g < 90 && c.b < 90;
}
bool Greenish(const scenetest::Rgb &c) {
    return c.g > 90 && c.r < c.g / 2 && c.b < c.g / 2;
}
bool Bluish(const scenetest::Rgb &c) {
    return c.b > 150 && c.r < 90 && c.g < 90;
}

//! The rect=(x,y,w,h) of a watch line.
bool WatchRect(const std::string &line, int &x, int &y, int &w, int &h) {
    std::smatch m;
    static const std::regex rect("rect=\\((-?\\d+),(-?\\d+),(-?\\d+),(-?\\d+)\\)");
    if (!std::regex_search(line, m, rect)) {
        return false;
    }
    x = std::stoi(m[1]);
    y = std::stoi(m[2]);
    w = std::stoi(m[3]);
    h = std::stoi(m[4]);
    return true;
}

//! A plain-coloured PNG made by ImageMagick, as bytes.
std::string ColourPicture(const std::string &colour) {
    const std::string path = scenetest::ShotFolder() + "/" + colour.substr(1) + ".png";
    const qorvtest::ProcessResult run =
        qorvtest::RunProcess("convert", {"-size", "64x48", "xc:" + colour, path});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return ReadFile(path);
}

//! The WARNING and ERROR lines of a log but those of the speech engines' own set-up.
std::vector<std::string> ToldLines(const std::string &log) {
    std::vector<std::string> told;
    std::istringstream lines(ReadFile(log));
    std::string line;
    const std::regex level(
        "^\\[[^\\]]*\\] \\[(WARNING|ERROR  )\\] \\[[^\\]]*\\] \\[[^\\]]*\\] (.*)$");
    // The speech engines' set-up lines (the test configuration has no voice types), also with the
    // line of the casting that made them before them.
    const std::regex voiceSetUp("^(?:[^:]*\\d+[^:]*: )?(Voice|QorvOpenJTalk): ");
    while (std::getline(lines, line)) {
        std::smatch m;
        if (std::regex_match(line, m, level) && !std::regex_search(m[2].str(), voiceSetUp)) {
            told.push_back(line);
        }
    }
    return told;
}

// The pictures and supers of docs/fil.md's tables, played with the default staging and looked
// at in the picture: the main picture covers the stage and (hide picture) takes it away, the
// pictures behind and on the board come and go, and every kind of super shows its words in the
// colour its bracket names; nothing of it is told in the log.
TEST(ShowFilText, PicturesAndSupersShowWhatTheGuideSays) {
    qorvtest::XvfbServer server(
        std::vector<std::string>{"-screen", "0", "1280x1024x24", "+extension", "GLX"});
    ASSERT_TRUE(server.ok()) << server.error();
    const std::string script = FilScriptOfText("pictures.fis", "A: Hello.\n"
                                                               "mainimage: red.png\n"
                                                               "A: The picture covers us.\n"
                                                               "(hide picture)\n"
                                                               "A: The picture is gone.\n"
                                                               "bgimage: green.png\n"
                                                               "A: A picture behind us.\n"
                                                               "(hide bg picture)\n"
                                                               "A: Gone again.\n"
                                                               "subimage: blue.png\n"
                                                               "A: A picture on the board.\n"
                                                               "(hide picture)\n"
                                                               "A: The board is empty.\n"
                                                               "leftsuper: Left (red)\n"
                                                               "rightsuper: Right (blue)\n"
                                                               "super: Middle (green)\n"
                                                               "A: Three supers.\n");
    ASSERT_FALSE(script.empty());
    // The export shows what (hide picture) became, at its line.
    EXPECT_NE(script.find("//@fil 4\ndrawing: display( name=MAINIMAGEBASE, switch=off )\n"),
              std::string::npos)
        << script;
    const std::string log = scenetest::ShotFolder() + "/pictures.log";
    scenetest::TraceOptions options;
    options.driver = "null";
    options.width = 320;
    options.height = 240;
    options.frames = 700;
    options.msPerFrame = "40";
    options.fixtures = {{"red.png", ColourPicture("#ff0000")},
                        {"green.png", ColourPicture("#00ff00")},
                        {"blue.png", ColourPicture("#0000ff")}};
    options.watches = {"drawing:SuperCaption", "drawing:MAINIMAGEBASE", "prop:BGIMAGEPLATE1",
                       "prop:IMAGEPLATE1",     "drawing:LEFTSUPER",     "drawing:RIGHTSUPER",
                       "drawing:SUPER"};
    options.extra = {"--fake-voice", "40", "--sound-clock", "--log", log};
    const scenetest::TraceResult null = scenetest::TraceRun(script, options);
    ASSERT_EQ(null.exitCode, 0) << null.err;
    EXPECT_EQ(ToldLines(log), std::vector<std::string>());
    const auto frames = WatchesByFrame(null.out);
    // A few frames into each talk.
    const char *const talks[] = {
        "The picture covers us.",  "The picture is gone.", "A picture behind us.", "Gone again.",
        "A picture on the board.", "The board is empty.",  "Three supers."};
    std::vector<int> at;
    for (const char *talk : talks) {
        const int first = FirstFrameOfCaption(frames, talk);
        ASSERT_GE(first, 0) << "no caption \"" << talk << "\"\n" << null.out;
        at.push_back(first + 3);
    }
    const auto watch = [&frames](int frame, const char *name) {
        return frames.at(frame).count(name) ? frames.at(frame).at(name) : std::string();
    };
    EXPECT_NE(watch(at[0], "drawing:MAINIMAGEBASE").find(" display=1 "), std::string::npos);
    EXPECT_NE(watch(at[1], "drawing:MAINIMAGEBASE").find(" display=0 "), std::string::npos);
    EXPECT_NE(watch(at[2], "prop:BGIMAGEPLATE1").find(" visible=1 "), std::string::npos);
    EXPECT_NE(watch(at[3], "prop:BGIMAGEPLATE1").find(" visible=0 "), std::string::npos);
    EXPECT_NE(watch(at[4], "prop:IMAGEPLATE1").find(" visible=1 "), std::string::npos);
    EXPECT_NE(watch(at[5], "prop:IMAGEPLATE1").find(" visible=0 "), std::string::npos);
    // The words of the supers, without their colour words.
    EXPECT_EQ(ShownText(frames.at(at[6]), "drawing:LEFTSUPER"), "Left");
    EXPECT_EQ(ShownText(frames.at(at[6]), "drawing:RIGHTSUPER"), "Right");
    EXPECT_EQ(ShownText(frames.at(at[6]), "drawing:SUPER"), "Middle");

    options.driver = "opengl";
    options.extra = {"--fake-voice", "40", "--sound-clock"};
    options.shots = at;
    const scenetest::TraceResult run = scenetest::TraceRun(script, options);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::vector<scenetest::Image> shots;
    for (const int frame : at) {
        shots.push_back(scenetest::Image::Load(run.shots.at(frame)));
        ASSERT_TRUE(shots.back().ok()) << frame;
    }
    const int all = 320 * 240;
    EXPECT_GT(CountPixels(shots[0], 0, 0, 320, 240, Reddish), all / 3)
        << "the main picture does not cover the stage: " << run.shots.at(at[0]);
    EXPECT_LT(CountPixels(shots[1], 0, 0, 320, 240, Reddish), all / 100)
        << "the main picture stays after (hide picture): " << run.shots.at(at[1]);
    EXPECT_GT(CountPixels(shots[2], 0, 0, 320, 240, Greenish), all / 20)
        << "no picture behind: " << run.shots.at(at[2]);
    EXPECT_LT(CountPixels(shots[3], 0, 0, 320, 240, Greenish), all / 200)
        << "the picture behind stays: " << run.shots.at(at[3]);
    // The characters wear blue: the board's picture is what blue comes and goes with it.
    EXPECT_GT(CountPixels(shots[4], 0, 0, 320, 240, Bluish),
              CountPixels(shots[5], 0, 0, 320, 240, Bluish) + all / 100)
        << "the board's picture does not come and go: " << run.shots.at(at[4]) << " "
        << run.shots.at(at[5]);
    // Each super's words in its colour, inside its own drawing.
    const struct {
        const char *drawing;
        bool (*colour)(const scenetest::Rgb &);
    } supers[] = {{"drawing:LEFTSUPER",
                   [](const scenetest::Rgb &c) { return c.r > c.g + 60 && c.r > c.b + 60; }},
                  {"drawing:RIGHTSUPER",
                   [](const scenetest::Rgb &c) { return c.b > c.r + 40 && c.b > c.g + 40; }},
                  {"drawing:SUPER",
                   [](const scenetest::Rgb &c) { return c.g > c.r + 40 && c.g > c.b + 40; }}};
    for (const auto &super : supers) {
        int x = 0, y = 0, w = 0, h = 0;
        ASSERT_TRUE(WatchRect(watch(at[6], super.drawing), x, y, w, h)) << super.drawing;
        EXPECT_GT(CountPixels(shots[6], x, y, w, h, super.colour), 10)
            << super.drawing << " does not show its colour: " << run.shots.at(at[6]);
    }
}

// A caption shows while its talk is heard, and only then: a talk without text, one in a
// skipscript region and one between a FIL text's (offline) and (online) show none, the talk
// after them does.
TEST(ShowCaptions, ACaptionShowsOnlyWhileItsTalkIsHeard) {
    const std::string script =
        "//! QORV Version 3.0\n"
        "character:openmodel(model=sep30, filename=samples/characters/sep30/char.bm)\n"
        "character:casting(name=A, model=sep30)\n"
        "setcaption(switch=on)\n"
        "character:talk(name=A, caption=\"CAPTION WITHOUT TEXT\")\n"
        "wait(time=3.5)\n"
        "skipscript(switch=on)\n"
        "character:talk(name=A, text=\"Skipped words.\", caption=\"SKIPPED CAPTION\")\n"
        "skipscript(switch=off)\n"
        "wait(time=2.5)\n"
        "character:talk(name=A, text=\"Heard words.\", caption=\"HEARD CAPTION\")\n"
        "wait(time=1)\n";
    const std::string fil = FilScriptOfText("offline.fis", "A: Hello.\n"
                                                           "(offline)\n"
                                                           "A: Unseen words.\n"
                                                           "(online)\n"
                                                           "(wait 2 seconds)\n"
                                                           "A: Seen words.\n");
    const struct {
        const std::string *script;
        std::vector<std::string> hidden;
        const char *heard;
    } cases[] = {{&script, {"CAPTION WITHOUT TEXT", "SKIPPED CAPTION"}, "HEARD CAPTION"},
                 {&fil, {"Unseen words."}, "Seen words."}};
    for (const auto &c : cases) {
        scenetest::TraceOptions options;
        options.driver = "null";
        options.frames = 500;
        options.msPerFrame = "40";
        options.watches = {"drawing:SuperCaption"};
        options.extra = {"--fake-voice", "40", "--sound-clock"};
        const scenetest::TraceResult run = scenetest::TraceRun(*c.script, options);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const auto frames = WatchesByFrame(run.out);
        EXPECT_GE(FirstFrameOfCaption(frames, c.heard), 0) << c.heard << "\n" << run.out;
        for (const std::string &hidden : c.hidden) {
            EXPECT_EQ(FirstFrameOfCaption(frames, hidden), -1) << hidden << " shows";
        }
    }
}

} // namespace

namespace {

bool Overlap(const Rect &a, double x, double y, double w, double h) {
    return a.left < x + w && x < a.right && a.top < y + h && y < a.bottom;
}

// The default staging's night in a small capture (320x240, as a viewer makes one): in each
// close-up the speaker's face is bright enough to read and well brighter than the room behind
// it. A plain super stands where it covers no face of either shot, close-up or twoshot.
TEST_F(ShowCheck, TheDefaultNightKeepsFacesReadableAndSupersOffThem) {
    ASSERT_TRUE(server_->ok()) << server_->error();
    Show show = FilShow("night-en.fis");
    show.captions = {"SuperCaption", "SUPER"};
    show.titles.clear();
    show.frames = 400;
    // The two close-ups and the twoshot at night, by their captions.
    std::vector<Moment> moments;
    for (const char *talk : {"It is night now, is it not?", "The night is dark and cold.",
                             "Let us go inside, then."}) {
        for (const Moment &m : Moments(show)) {
            if (m.texts.count("SuperCaption") && m.texts.at("SuperCaption").shown &&
                m.texts.at("SuperCaption").text == talk) {
                moments.push_back(m);
                break;
            }
        }
    }
    ASSERT_EQ(moments.size(), 3u);
    scenetest::TraceOptions options = Options(show, "opengl");
    options.width = kWidth / 2;
    options.height = kHeight / 2;
    for (const Moment &m : moments) {
        options.shots.push_back(m.frame);
    }
    const scenetest::TraceResult run = scenetest::TraceRun(show.script, options);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (const Moment &m : moments) {
        ASSERT_EQ(m.texts.count("SUPER"), 1u) << m.frame;
        ASSERT_TRUE(m.texts.at("SUPER").shown) << m.frame;
        const scenetest::Image shot = scenetest::Image::Load(run.shots.at(m.frame));
        ASSERT_TRUE(shot.ok()) << m.frame;
        // The super's yellow words, where they stand in the shot.
        int top = kHeight, bottom = -1;
        for (int y = 0; y < shot.height(); ++y) {
            const int yellow =
                CountPixels(shot, 0, y, shot.width(), 1, [](const scenetest::Rgb &c) {
                    return c.r > 170 && c.g > 170 && c.b < 90;
                });
            if (yellow > 2) {
                top = std::min(top, y * 2);
                bottom = std::max(bottom, y * 2 + 1);
            }
        }
        ASSERT_LT(top, bottom) << "no super in " << run.shots.at(m.frame);
        for (const auto &character : m.cast) {
            const Rect head = Project(m.camera, character.second.head);
            if (head.behind || head.right < 0 || head.left > kWidth || head.bottom < 0 ||
                head.top > kHeight) {
                continue;
            }
            EXPECT_FALSE(Overlap(head, 0, top, kWidth, bottom - top))
                << "frame " << m.frame << ": the super (rows " << top << " to " << bottom
                << ") covers " << character.first << "'s face (" << head.top << " to "
                << head.bottom << "): " << run.shots.at(m.frame);
        }
    }
    const char *const speakers[] = {"A", "B"};
    for (std::size_t i = 0; i < 2; ++i) {
        const Moment &m = moments[i];
        const std::string speaker = speakers[i];
        const scenetest::Image shot = scenetest::Image::Load(run.shots.at(m.frame));
        ASSERT_TRUE(shot.ok()) << m.frame;
        const Rect head = Project(m.camera, m.cast.at(speaker).head);
        const scenetest::PixelBox face = Scaled(head, 0.5, 0.5);
        // The room beside the head, at its height, on both sides.
        const int top = std::max(0, face.top), bottom = std::min(kHeight / 2 - 1, face.bottom);
        const int leftEdge = static_cast<int>(head.left * 0.5) - 4;
        const int rightEdge = static_cast<int>(head.right * 0.5) + 4;
        ASSERT_GT(leftEdge, 8) << "the close-up leaves no room beside the face";
        ASSERT_LT(rightEdge, kWidth / 2 - 8) << "the close-up leaves no room beside the face";
        const double room = (shot.MeanBrightness({0, top, leftEdge, bottom}) +
                             shot.MeanBrightness({rightEdge, top, kWidth / 2 - 1, bottom})) /
                            2.0;
        const double bright = shot.MeanBrightness(face);
        std::printf("%s at night: face %.1f, room %.1f\n", speaker.c_str(), bright, room);
        EXPECT_GT(bright, 75.0) << speaker
                                << "'s face is too dark to read: " << run.shots.at(m.frame);
        EXPECT_GT(bright, 2.0 * room)
            << speaker << "'s face does not stand out from the room: " << run.shots.at(m.frame);
    }
}

} // namespace

namespace {

// Files a FIL text names that are not there, in English and in Japanese: each is told once, at
// its FIL line (the converted script's line after it), with the file; no message follows about
// objects the writer never named, and none without a line.
TEST(ShowFilText, AMissingFileIsToldOnceAtItsFilLine) {
    // 4: （音声ファイル：ない音楽.wav） spoken by B.
    const std::string script =
        FilScriptOfText("missing-files.fis", "A: Hello.\n"
                                             "A: (soundfile: missing.wav)\n"
                                             "bgm: nothing.mp3\n"
                                             "B：（音声ファイル：ない音楽.wav）\n"
                                             "subimage: nopic.png\n"
                                             "mainimage: nomain.png\n"
                                             "A: The end.\n");
    ASSERT_FALSE(script.empty());
    const std::string log = scenetest::ShotFolder() + "/missing-files.log";
    scenetest::TraceOptions options;
    options.driver = "null";
    options.frames = 600;
    options.msPerFrame = "40";
    options.extra = {"--fake-voice", "40", "--sound-clock", "--log", log, "--from-fil"};
    const scenetest::TraceResult run = scenetest::TraceRun(script, options);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<std::string> told = ToldLines(log);
    const struct {
        const char *file; //!< as the log names it (the Japanese name in Shift-JIS)
        int filLine;
    } files[] = {{"missing.wav", 2},
                 {"nothing.mp3", 3},
                 {"\x82\xC8\x82\xA2\x89\xB9\x8A\x79.wav", 4},
                 {"nopic.png", 5},
                 {"nomain.png", 6}};
    std::string all;
    for (const std::string &line : told) {
        all += line + "\n";
    }
    for (const auto &file : files) {
        int count = 0;
        for (const std::string &line : told) {
            if (line.find(file.file) == std::string::npos) {
                continue;
            }
            ++count;
            const std::regex place("\\] FIL (line )?" + std::to_string(file.filLine) +
                                   " [^:]*\\(\\S+ \\d+ ?\\S*\\): ");
            EXPECT_TRUE(std::regex_search(line, place)) << file.filLine << ": " << line;
        }
        EXPECT_EQ(count, 1) << file.file << "\n" << all;
    }
    // Nothing but the five files.
    EXPECT_EQ(told.size(), 5u) << all;
}

} // namespace

namespace {

//! Pixels of two shots of one size whose colours differ by more than `tolerance` in a channel.
int DifferingPixels(const scenetest::Image &a, const scenetest::Image &b, int tolerance) {
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const scenetest::Rgb p = a.Pixel(x, y), q = b.Pixel(x, y);
            if (std::abs(p.r - q.r) > tolerance || std::abs(p.g - q.g) > tolerance ||
                std::abs(p.b - q.b) > tolerance) {
                ++count;
            }
        }
    }
    return count;
}

// A FIL text that names files that are not there, of every kind a text can name (pictures of
// each place, music, a talk's sound, and through script lines a movie and models), plays as the
// same text without those lines: shot on OpenGL and on Burning's at the same talks, the stage
// is the same (no black main picture's base, no empty plate). Each file is told once.
TEST(ShowFilText, MissingFilesLeaveTheStageAsItWas) {
    qorvtest::XvfbServer server(
        std::vector<std::string>{"-screen", "0", "1280x1024x24", "+extension", "GLX"});
    ASSERT_TRUE(server.ok()) << server.error();
    const char *const missing[] = {
        "mainimage: nomain.png\n",
        "subimage: nosub.png\n",
        "bgimage: nobg.png\n",
        "rightimage: noright.png\n",
        "leftimage: noleft.png\n",
        "メイン画像：nomainja.png\n",
        "bgm: nomusic.mp3\n",
        "A: (soundfile: nosound.wav)\n",
        "qorv: movie:playfile(filename=nomovie.mpg)\n",
        "qorv: prop:openmodel(name=thing, filename=nomodel.obj)\n",
        "qorv: character:openmodel(model=nobody, filename=nobody/char.bm)\n",
    };
    const char *const files[] = {"nomain.png",  "nosub.png",    "nobg.png",      "noright.png",
                                 "noleft.png",  "nomainja.png", "nomusic.mp3",   "nosound.wav",
                                 "nomovie.mpg", "nomodel.obj",  "nobody/char.bm"};
    std::string withText = "A: Hello there.\n";
    for (const char *line : missing) {
        withText += line;
    }
    const std::string after = "A: The words after them.\n(longshot)\nA: A long shot.\n";
    const std::string with = FilScriptOfText("missing-stage.fis", withText + after);
    const std::string without =
        FilScriptOfText("missing-stage-none.fis", "A: Hello there.\n" + after);
    ASSERT_FALSE(with.empty());
    ASSERT_FALSE(without.empty());
    const char *const talks[] = {"The words after them.", "A long shot."};

    const std::string log = scenetest::ShotFolder() + "/missing-stage.log";
    scenetest::TraceOptions options;
    options.driver = "null";
    options.width = 320;
    options.height = 240;
    options.frames = 500;
    options.msPerFrame = "40";
    options.watches = {"drawing:SuperCaption"};
    options.extra = {"--fake-voice", "40", "--sound-clock", "--from-fil", "--log", log};
    // The frames a few into each talk, in each of the two shows.
    std::vector<int> at[2];
    const std::string *scripts[2] = {&with, &without};
    for (int s = 0; s < 2; ++s) {
        const scenetest::TraceResult run = scenetest::TraceRun(*scripts[s], options);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const auto frames = WatchesByFrame(run.out);
        for (const char *talk : talks) {
            const int first = FirstFrameOfCaption(frames, talk);
            ASSERT_GE(first, 0) << "no caption \"" << talk << "\"\n" << run.out;
            at[s].push_back(first + 5);
        }
        if (s == 0) {
            const std::vector<std::string> told = ToldLines(log);
            std::string all;
            for (const std::string &line : told) {
                all += line + "\n";
            }
            for (const char *file : files) {
                int count = 0;
                for (const std::string &line : told) {
                    count += line.find(file) != std::string::npos ? 1 : 0;
                }
                EXPECT_EQ(count, 1) << file << "\n" << all;
            }
        }
    }
    for (const char *driver : {"opengl", "burning"}) {
        scenetest::Image shots[2][2];
        std::string paths[2][2];
        for (int s = 0; s < 2; ++s) {
            scenetest::TraceOptions shoot = options;
            shoot.driver = driver;
            shoot.extra = {"--fake-voice", "40", "--sound-clock", "--from-fil"};
            shoot.shots = at[s];
            const scenetest::TraceResult run = scenetest::TraceRun(*scripts[s], shoot);
            ASSERT_EQ(run.exitCode, 0) << run.err;
            for (int t = 0; t < 2; ++t) {
                paths[s][t] = run.shots.at(at[s][t]);
                shots[s][t] = scenetest::Image::Load(paths[s][t]);
                ASSERT_TRUE(shots[s][t].ok()) << paths[s][t];
            }
        }
        for (int t = 0; t < 2; ++t) {
            // A blink or a lip a frame apart is all that may differ.
            EXPECT_LT(DifferingPixels(shots[0][t], shots[1][t], 40), 320 * 240 / 100)
                << driver << ", \"" << talks[t] << "\": " << paths[0][t] << " against "
                << paths[1][t];
        }
    }
}

} // namespace

namespace {

//! Rows of a shot that hold caption letters: white next to the caption's black edge, at least
//! `least` times in the row. A white wall or neck has no black edge beside it. The rows of the
//! upper third are left out: the corner supers' black words on their pale bands stand there.
std::vector<int> CaptionRows(const scenetest::Image &shot, int least) {
    std::vector<int> rows;
    const auto white = [](const scenetest::Rgb &c) { return c.r > 215 && c.g > 215 && c.b > 215; };
    const auto black = [](const scenetest::Rgb &c) { return c.r < 50 && c.g < 50 && c.b < 50; };
    for (int y = shot.height() / 3; y < shot.height(); ++y) {
        int edges = 0;
        for (int x = 1; x + 1 < shot.width(); ++x) {
            if (white(shot.Pixel(x, y)) &&
                (black(shot.Pixel(x - 1, y)) || black(shot.Pixel(x + 1, y)))) {
                ++edges;
            }
        }
        if (edges >= least) {
            rows.push_back(y);
        }
    }
    return rows;
}

// Supers of a FIL text in English and in Japanese, in the twoshot and in close-ups, beside
// captions of one line and of two, shot as a viewer sees them (640x480, OpenGL): a plain
// super's letters are readable, whole on the picture, off every face the camera projects, and
// above the caption's first line; the corner supers' bands stand in the top corners, clear of
// the program's logo in the top-right corner and of every face the camera projects.
TEST_F(ShowCheck, SupersStandBetweenTheFacesAndTheCaptions) {
    ASSERT_TRUE(server_->ok()) << server_->error();
    Show show;
    show.name = "supers";
    // Each talk short enough for the converter to keep it one talk (a sentence of at most 60
    // letters in English, 40 in Japanese), the long ones too long for one caption line.
    show.script = FilScriptOfText("supers.fis",
                                  "A: Hello there.\n"
                                  "super: Kyoto (yellow)\n"
                                  "rightsuper: Right side\n"
                                  "leftsuper: Left side\n"
                                  "A: We stand in a wide shot now.\n"
                                  "B: This caption is long enough to be set on two lines here.\n"
                                  "(upshot of A)\n"
                                  "A: And now my face is close.\n"
                                  "A: My own caption is as long and takes two lines here as well.\n"
                                  "右スーパー：京都駅前から\n"
                                  "左スーパー：生中継\n"
                                  "スーパー：京都のお茶（黄色）\n"
                                  "B：こんにちは、お茶をどうぞ。\n"
                                  "(upshot of B)\n"
                                  "B：近くで見るとこうです。\n"
                                  "B：この字幕は長いので画面の下に二行に分けて出ます。\n"
                                  "（ツーショット）\n"
                                  "A：二人で並んで話しています。\n"
                                  "B：並んでいるときも長い字幕は二行に分けて出ます。\n"
                                  "super: A longer super of words (yellow)\n"
                                  "A: One more line to read.\n");
    ASSERT_FALSE(show.script.empty());
    show.camera = "Cam";
    show.cast = {"A", "B"};
    show.captions = {"SuperCaption", "SUPER", "LEFTSUPER", "RIGHTSUPER"};
    show.frames = 700;
    const struct {
        const char *talk;
        const char *shot;
        const char *target; //!< the close-up's
        std::size_t lines;  //!< of the caption
    } talks[] = {
        {"We stand in a wide shot now.", "twoshot", "", 1},
        {"This caption is long enough to be set on two lines here.", "twoshot", "", 2},
        {"And now my face is close.", "closeup", "A", 1},
        {"My own caption is as long and takes two lines here as well.", "closeup", "A", 2},
        {"こんにちは、お茶をどうぞ。", "closeup", "A", 1},
        {"近くで見るとこうです。", "closeup", "B", 1},
        {"この字幕は長いので画面の下に二行に分けて出ます。", "closeup", "B", 2},
        {"二人で並んで話しています。", "twoshot", "", 1},
        {"並んでいるときも長い字幕は二行に分けて出ます。", "twoshot", "", 2},
        {"One more line to read.", "twoshot", "", 1},
    };
    const std::size_t count = sizeof talks / sizeof talks[0];
    // Each talk a third of a second after its caption comes: the camera has settled (a shot
    // waits for its framing), while a caption that outlasts its talk may still be shown as the
    // camera moves to the next shot.
    const scenetest::TraceResult null = scenetest::TraceRun(show.script, Options(show, "null"));
    ASSERT_EQ(null.exitCode, 0) << null.err;
    const std::map<int, Moment> frames = ParseTrace(null.out, show);
    std::vector<Moment> moments;
    for (const auto &talk : talks) {
        for (const auto &frame : frames) {
            const Moment &m = frame.second;
            if (m.texts.count("SuperCaption") && m.texts.at("SuperCaption").shown &&
                m.texts.at("SuperCaption").text == talk.talk) {
                ASSERT_EQ(frames.count(m.frame + 8), 1u) << talk.talk;
                moments.push_back(frames.at(m.frame + 8));
                break;
            }
        }
    }
    ASSERT_EQ(moments.size(), count);
    scenetest::TraceOptions options = Options(show, "opengl");
    for (const Moment &m : moments) {
        options.shots.push_back(m.frame);
    }
    const scenetest::TraceResult run = scenetest::TraceRun(show.script, options);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The logo: the top-left 85 x 45 of its picture, scaled by the shorter side over 375, a
    // hundredth of that side from the top-right corner.
    const double scale = kHeight / 375.0;
    const int margin = static_cast<int>(kHeight * 0.01 + 0.9);
    const Rect logo{kWidth - margin - 85 * scale, static_cast<double>(margin),
                    static_cast<double>(kWidth - margin), margin + 45 * scale};
    for (std::size_t i = 0; i < count; ++i) {
        const Moment &m = moments[i];
        const std::string &path = run.shots.at(m.frame);
        EXPECT_EQ(m.shot, talks[i].shot) << path;
        ASSERT_TRUE(m.texts.count("SUPER") && m.texts.at("SUPER").shown) << m.frame;
        const scenetest::Image shot = scenetest::Image::Load(path);
        ASSERT_TRUE(shot.ok()) << path;
        // The heads the camera projects onto the picture.
        std::vector<std::pair<std::string, Rect>> heads;
        for (const auto &character : m.cast) {
            const Rect head = Project(m.camera, character.second.head);
            if (!head.behind && head.right > 0 && head.left < kWidth && head.bottom > 0 &&
                head.top < kHeight) {
                heads.emplace_back(character.first, head);
            }
        }
        if (std::string(talks[i].shot) == "closeup") {
            ASSERT_EQ(std::count_if(heads.begin(), heads.end(),
                                    [&](const std::pair<std::string, Rect> &h) {
                                        return h.first == talks[i].target;
                                    }),
                      1)
                << "the close-up of " << talks[i].target << " does not show the face: " << path;
        }
        // The super's yellow letters, below the corner supers' bands.
        int top = kHeight, bottom = -1, left = kWidth, right = -1;
        for (int y = kHeight / 4; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const scenetest::Rgb c = shot.Pixel(x, y);
                if (c.r > 200 && c.g > 200 && c.b < 80) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
        }
        ASSERT_LT(top, bottom) << "no super in " << path;
        EXPECT_GE(bottom - top, kHeight / 30) << "the super is too small to read: " << path;
        EXPECT_GT(left, 2) << "the super runs off the picture: " << path;
        EXPECT_LT(right, kWidth - 3) << "the super runs off the picture: " << path;
        // The caption's lines: the rows that hold its letters span one line's height (a
        // twentieth of the picture's) or two.
        const std::vector<int> caption = CaptionRows(shot, 6);
        ASSERT_FALSE(caption.empty()) << "no caption in " << path;
        const int span = caption.back() - caption.front() + 1;
        if (talks[i].lines == 1) {
            EXPECT_LE(span, kHeight / 20) << "the caption is not one line: " << path;
        } else {
            EXPECT_GT(span, kHeight / 15) << "the caption is not two lines: " << path;
            EXPECT_LE(span, kHeight / 8) << "the caption is not two lines: " << path;
        }
        // The caption's letters have a black edge of 2 pixels around them.
        EXPECT_LT(bottom + 2, caption.front())
            << "the super (rows " << top << " to " << bottom << ") stands on the caption (from row "
            << caption.front() << "): " << path;
        for (const auto &head : heads) {
            EXPECT_FALSE(Overlap(head.second, left, top, right - left, bottom - top))
                << "the super (rows " << top << " to " << bottom << ") covers " << head.first
                << "'s face (rows " << head.second.top << " to " << head.second.bottom
                << "): " << path;
        }
        for (const char *name : {"LEFTSUPER", "RIGHTSUPER"}) {
            ASSERT_TRUE(m.texts.count(name) && m.texts.at(name).shown) << name << " " << m.frame;
            const Caption &corner = m.texts.at(name);
            const std::string where = std::string(name) + " (" + std::to_string(corner.x) + "," +
                                      std::to_string(corner.y) + " " + std::to_string(corner.w) +
                                      "x" + std::to_string(corner.h) + ")";
            EXPECT_TRUE(corner.x >= 0 && corner.x + corner.w <= kWidth && corner.y >= 0 &&
                        corner.y + corner.h < kHeight / 4)
                << where << " is not in a top corner: " << path;
            EXPECT_FALSE(Overlap(logo, corner.x, corner.y, corner.w, corner.h))
                << where << " stands under the logo: " << path;
            for (const auto &head : heads) {
                EXPECT_FALSE(Overlap(head.second, corner.x, corner.y, corner.w, corner.h))
                    << where << " covers " << head.first << "'s face (" << head.second.left << ","
                    << head.second.top << " - " << head.second.right << "," << head.second.bottom
                    << "): " << path;
            }
        }
    }
}

} // namespace
