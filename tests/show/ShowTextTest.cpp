// The words and pictures a viewer reads over the stage, through qorv-trace on a private Xvfb
// on OpenGL and Burning's: the letters of every marked-up text as the font lays them out,
// against the text without its tags. The positions come from the engine's own watch lines
// (a drawing's laid-out glyphs and the box of their pixels).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <regex>
#include <string>
#include <vector>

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

//! A drawing watch line's rect=(x,y,w,h) as a pixel box; empty when the line has none.
scenetest::PixelBox RectOf(const std::string &line) {
    static const std::regex rect("rect=\\((-?\\d+),(-?\\d+),(-?\\d+),(-?\\d+)\\)");
    std::smatch m;
    if (!std::regex_search(line, m, rect)) {
        return {};
    }
    const int x = std::stoi(m[1]), y = std::stoi(m[2]);
    return {x, y, x + std::stoi(m[3]) - 1, y + std::stoi(m[4]) - 1};
}

//! A drawing watch line's ink=(left,top,right,bottom): the box of its glyphs' pixels; empty
//! when it shows no text.
scenetest::PixelBox InkOf(const std::string &line) {
    static const std::regex ink("ink=\\((-?\\d+),(-?\\d+),(-?\\d+),(-?\\d+)\\)");
    std::smatch m;
    if (!std::regex_search(line, m, ink)) {
        return {};
    }
    return {std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]) - 1, std::stoi(m[4]) - 1};
}

//! The frame numbers the trace drew ("N rendered ...").
std::vector<int> RenderedFrames(const scenetest::TraceResult &run) {
    std::vector<int> rendered;
    static const std::regex line("^(\\d+) rendered ");
    std::smatch m;
    for (const std::string &frame : run.frames) {
        if (std::regex_search(frame, m, line)) {
            rendered.push_back(std::stoi(m[1]));
        }
    }
    return rendered;
}

//! One shared Xvfb with GLX for every test of the file.
class ShowText : public ::testing::Test {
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
qorvtest::XvfbServer *ShowText::server_ = nullptr;

//! The glyphs="..." of a watch line while its drawing shows (unescaped: a line end is "\n");
//! empty when it shows none.
std::string Glyphs(const std::string &line) {
    // Read by hand: a regular expression over a caption of thousands of letters recurses as
    // deep as the text is long.
    const std::size_t shown = line.find(" display=1 ");
    const std::size_t at = line.find(" glyphs=\"");
    if (shown == std::string::npos || at == std::string::npos || at < shown) {
        return std::string();
    }
    std::string plain;
    for (std::size_t i = at + 9; i < line.size(); ++i) {
        if (line[i] == '"') {
            return plain;
        }
        if (line[i] == '\\' && i + 1 < line.size()) {
            ++i;
            plain += line[i] == 'n' ? '\n' : line[i];
        } else {
            plain += line[i];
        }
    }
    return std::string(); // no closing quote: not a watch line of this form
}

//! A text with markup as written, and the letters it must show.
struct Marked {
    std::string written;
    std::string shown;
};

//! Random texts: words of both languages, blanks of one or more, the three entities, CDATA
//! sections (their letters shown as written), the markup tags nested, and (`broken`) one fault that
//! leaves the markup not well-formed, shown then as written, tags and all. Each text begins and
//! ends with a word outside any tag.
class MarkupMaker {
public:
    explicit MarkupMaker(unsigned seed) : random_(seed) {}

    Marked Make(bool broken) {
        Marked m;
        Word(m);
        Middle(m, 0);
        if (broken) {
            Break(m);
        }
        Blanks(m);
        Word(m);
        if (broken) {
            m.shown = m.written;
        }
        return m;
    }

private:
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
    void Add(Marked &m, const std::string &written, const std::string &shown) {
        m.written += written;
        m.shown += shown;
    }
    void Word(Marked &m) {
        static const char *const words[] = {"Size",     "twelve", "here.", "Edge",
                                            "word,",    "A",      "京都",  "お茶を",
                                            "どうぞ。", "生放送", "x1",    "end!"};
        const std::string w = words[Pick(12)];
        Add(m, w, w);
    }
    void Blanks(Marked &m) {
        static const char *const blanks[] = {" ", " ", "  ", "\xE3\x80\x80"}; // U+3000 too
        const std::string b = blanks[Pick(4)];
        Add(m, b, b);
    }
    void Middle(Marked &m, int depth) {
        const int pieces = 1 + Pick(4);
        for (int i = 0; i < pieces; ++i) {
            switch (Pick(depth < 3 ? 6 : 3)) {
            case 0:
                Blanks(m);
                Word(m);
                break;
            case 1: {
                static const char *const entities[][2] = {{" &amp; ", " & "},
                                                          {"&lt;", "<"},
                                                          {" &gt;", " >"},
                                                          {"<![CDATA[a <b> & c]]>", "a <b> & c"},
                                                          {" <![CDATA[]]>", " "}};
                const int e = Pick(5);
                Add(m, entities[e][0], entities[e][1]);
                break;
            }
            case 2:
                Add(m, "<br/>", "\n");
                break;
            default:
                Tag(m, depth);
                break;
            }
        }
    }
    void Tag(Marked &m, int depth) {
        static const char *const tags[][2] = {{"<font r='1.0' g='0.5' b='0'>", "</font>"},
                                              {"<font size='12'>", "</font>"},
                                              {"<font size='40pix'>", "</font>"},
                                              {"<border width='2' r='0' g='0' b='0'>", "</border>"},
                                              {"<b>", "</b>"},
                                              {"<i>", "</i>"}};
        const int t = Pick(6);
        // Blanks on either side of the tags, inside and out.
        if (Pick(2) == 0) {
            Blanks(m);
        }
        Add(m, tags[t][0], "");
        if (Pick(2) == 0) {
            Blanks(m);
        }
        Word(m);
        Middle(m, depth + 1);
        if (Pick(2) == 0) {
            Blanks(m);
        }
        Add(m, tags[t][1], "");
        if (Pick(2) == 0) {
            Blanks(m);
        }
    }
    void Break(Marked &m) {
        static const char *const faults[] = {"<font r='1'> open", "</b>",
                                             " a < b ",           " salt & pepper",
                                             "<b>bold</i>",       "<font size='12' "};
        m.written += faults[Pick(6)];
    }

    std::mt19937 random_;
};

// Markup changes the look of letters, never the letters: for random texts with valid and
// broken markup, shown as a super, a title, a caption and a drawing's text, the glyphs the
// font lays out are the text without its tags (a broken text's as written), blanks beside the
// tags included.
TEST_F(ShowText, MarkupKeepsEveryLetterOfTheText) {
    ASSERT_TRUE(server_->ok()) << server_->error();
    const char *const drawings[] = {"SUPER", "TITLE", "SuperCaption", "W"};
    std::string script = "//! QORV Version 3.0, encoding = \"utf-8\"\n"
                         "character:openmodel(model=sep30, filename=samples/characters/sep30/"
                         "char.bm)\n"
                         "character:casting(name=A, model=sep30)\n"
                         "setcaption(switch=on, displaytime=0)\n"
                         "drawing:openbase(name=board, x=0%, y=25%, height=30%, width=90%)\n"
                         "drawing:display(name=board, switch=on)\n";
    std::vector<std::vector<std::string>> expected(4);
    MarkupMaker maker(20261216);
    const int cases = 32;
    for (int i = 0; i < cases; ++i) {
        const Marked m = maker.Make(i % 3 == 2);
        const std::string &t = m.written;
        switch (i % 4) {
        case 0:
            script += "super:on(text=\"" + t + "\")\nwait(time=0.2)\n";
            break;
        case 1:
            script += "title:on(bg=black, text=\"" + t + "\")\nwait(time=0.2)\ntitle:off()\n";
            break;
        case 2:
            script += "character:talk(name=A, text=\"Hello there.\", caption=\"" + t + "\")\n";
            break;
        default:
            script += "drawing:settext(name=W, parent=board, text=\"" + t +
                      "\", language=en, overtext=clipreturn)\nwait(time=0.2)\n";
            break;
        }
        std::vector<std::string> &list = expected[static_cast<std::size_t>(i % 4)];
        if (list.empty() || list.back() != m.shown) {
            list.push_back(m.shown);
        }
    }
    for (const char *driver : {"opengl", "burning"}) {
        SCOPED_TRACE(driver);
        scenetest::TraceOptions options;
        options.driver = driver;
        options.frames = 700;
        options.msPerFrame = "40";
        options.extra = {"--fake-voice", "40", "--sound-clock"};
        for (const char *name : drawings) {
            options.watches.push_back(std::string("drawing:") + name);
        }
        options.shots = {60};
        const scenetest::TraceResult run = scenetest::TraceRun(script, options);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const auto frames = WatchesByFrame(run.out);
        for (std::size_t d = 0; d < 4; ++d) {
            const std::string name = std::string("drawing:") + drawings[d];
            std::vector<std::string> shown;
            for (const auto &frame : frames) {
                const auto line = frame.find(name);
                const std::string glyphs = line == frame.end() ? "" : Glyphs(line->second);
                if (!glyphs.empty() && (shown.empty() || shown.back() != glyphs)) {
                    shown.push_back(glyphs);
                }
            }
            EXPECT_EQ(shown, expected[d]) << name;
        }
    }
}

// The shipped FIL samples open with a title card: the first frame drawn (the first a capture
// takes) shows it, the card's dark backdrop over the stage and the title's white letters
// where the font laid them out; no frame of the stage alone comes before it.
TEST_F(ShowText, TheFirstPictureOfAFilSampleIsItsTitleCard) {
    ASSERT_TRUE(server_->ok()) << server_->error();
    for (const char *sample : {"meeting-en.fis", "meeting-ja.fis"}) {
        SCOPED_TRACE(sample);
        const std::string script = FilScriptOfText(
            sample, ReadFile(std::string(QORV_SOURCE_DIR) + "/samples/fil/" + sample));
        ASSERT_FALSE(script.empty());
        scenetest::TraceOptions options;
        options.driver = "null";
        options.frames = 60;
        options.msPerFrame = "40";
        options.watches = {"drawing:TITLE1", "drawing:TITLETEXT10", "drawing:TITLETEXT11"};
        options.extra = {"--fake-voice", "40", "--from-fil"};
        const scenetest::TraceResult null = scenetest::TraceRun(script, options);
        ASSERT_EQ(null.exitCode, 0) << null.err;
        const std::vector<int> nullDrawn = RenderedFrames(null);
        ASSERT_FALSE(nullDrawn.empty()) << null.out;
        const int first = nullDrawn.front();
        for (const char *driver : {"opengl", "burning"}) {
            SCOPED_TRACE(driver);
            options.driver = driver;
            options.shots = {first};
            const scenetest::TraceResult run = scenetest::TraceRun(script, options);
            ASSERT_EQ(run.exitCode, 0) << run.err;
            const std::vector<int> drawn = RenderedFrames(run);
            ASSERT_FALSE(drawn.empty());
            EXPECT_EQ(drawn.front(), first) << "the stage is drawn before the title card";
            const auto frames = WatchesByFrame(run.out);
            ASSERT_GE(frames.size(), static_cast<std::size_t>(first));
            const auto &watch = frames[static_cast<std::size_t>(first - 1)];
            EXPECT_NE(watch.at("drawing:TITLE1").find(" display=1 "), std::string::npos)
                << watch.at("drawing:TITLE1");
            const scenetest::Image shot = scenetest::Image::Load(run.shots.at(first));
            ASSERT_TRUE(shot.ok()) << run.shots.at(first);
            // The letters: white pixels in the box the font gave the title's glyphs.
            const scenetest::PixelBox ink = InkOf(watch.at("drawing:TITLETEXT11"));
            ASSERT_FALSE(ink.empty()) << watch.at("drawing:TITLETEXT11");
            int white = 0;
            for (int y = ink.top; y <= ink.bottom; ++y) {
                for (int x = ink.left; x <= ink.right; ++x) {
                    const scenetest::Rgb c = shot.Pixel(x, y);
                    white += c.r > 200 && c.g > 200 && c.b > 200 ? 1 : 0;
                }
            }
            EXPECT_GT(white, 30) << "no title letters at " << ink.left << "," << ink.top << ": "
                                 << run.shots.at(first);
            // The backdrop (#0a0a0a at 200 of 255) over the lit room: dark all over.
            const scenetest::PixelBox backdrop = RectOf(watch.at("drawing:TITLETEXT10"));
            ASSERT_FALSE(backdrop.empty()) << watch.at("drawing:TITLETEXT10");
            const scenetest::PixelBox below{backdrop.left,
                                            backdrop.bottom - (backdrop.bottom - backdrop.top) / 5,
                                            backdrop.right, backdrop.bottom};
            EXPECT_LT(shot.MeanBrightness(below), 60.0)
                << "the title's backdrop is not over the stage: " << run.shots.at(first);
        }
    }
}

//! Whether two pixel boxes share a pixel.
bool Overlap(const scenetest::PixelBox &a, const scenetest::PixelBox &b) {
    return !a.empty() && !b.empty() && a.left <= b.right && b.left <= a.right &&
           a.top <= b.bottom && b.top <= a.bottom;
}

//! The number after `key=` in a watch line; -1 when there is none.
int Field(const std::string &line, const std::string &key) {
    const std::size_t at = line.find(" " + key + "=");
    return at == std::string::npos ? -1 : std::atoi(line.c_str() + at + key.size() + 2);
}

// Supers of 5 to 80 letters in English and Japanese, plain and in the corners, beside
// captions of one, two and three lines, at 640x480 on OpenGL and Burning's: each text's
// letters stand inside the picture, the plain super's never on the caption's, the corner
// supers' inside their bands; a plain super stays on one line up to 45 English and 30
// Japanese letters (smaller, not below 3.5 % of the height), and takes two lines at most.
TEST_F(ShowText, SupersFitTheirPlaceBesideCaptionsOfAnyLength) {
    ASSERT_TRUE(server_->ok()) << server_->error();
    const std::string english = "The storm has cut the power to the whole valley and the roads "
                                "are closed until the morning comes";
    // Japanese letters are three bytes each.
    const std::string japanese = "嵐で谷全体の電気が止まりましたので皆さん気をつけてください"
                                 "道路は朝まで閉鎖されますので今夜は家にいて外に出ないで"
                                 "ください明日の朝には電気も道路も元に戻る見込みです";
    const std::string three = "Three lines. (caption: This caption is long enough to be set on "
                              "two lines here and more.<br/>And a third line.)";
    const std::string captions[] = {
        "A short caption.", "This caption is long enough to be set on two lines here.", three};
    const int lengths[] = {5, 20, 35, 50, 65, 80};
    struct Expect {
        std::string talk; //!< the caption's first words, what finds the moment
        std::string super;
        int letters;
        bool japanese;
        int captionLines;
    };
    std::vector<Expect> expects;
    std::string text = "A: Hello.\n";
    int turn = 0;
    for (const bool ja : {false, true}) {
        for (const int letters : lengths) {
            std::string words = ja ? japanese.substr(0, static_cast<std::size_t>(letters) * 3)
                                   : english.substr(0, static_cast<std::size_t>(letters));
            while (words.back() == ' ') {
                words.pop_back(); // blanks before the colour's bracket are no letters
            }
            text += (ja ? "スーパー：" + words + "（黄色）\n" : "super: " + words + " (yellow)\n");
            text += std::string(ja ? "右スーパー：" : "rightsuper: ") + words + "\n";
            text += std::string(ja ? "左スーパー：" : "leftsuper: ") + words + "\n";
            const std::string caption = captions[turn % 3];
            text += std::string(turn % 2 == 0 ? "A: " : "B: ") + caption + "\n";
            const std::size_t marked = caption.find("(caption: ");
            const std::string shown =
                marked == std::string::npos ? caption : caption.substr(marked + 10, 65);
            expects.push_back({shown, words, letters, ja, turn % 3 + 1});
            ++turn;
        }
    }
    const std::string script = FilScriptOfText("supers.fis", text);
    ASSERT_FALSE(script.empty());
    for (const char *driver : {"opengl", "burning"}) {
        SCOPED_TRACE(driver);
        scenetest::TraceOptions options;
        options.driver = driver;
        options.frames = 1100;
        options.msPerFrame = "40";
        options.watches = {"drawing:SUPER", "drawing:SuperCaption", "drawing:LEFTSUPER",
                           "drawing:RIGHTSUPER"};
        options.extra = {"--fake-voice", "40", "--sound-clock", "--from-fil"};
        scenetest::TraceResult run = scenetest::TraceRun(script, options);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const auto frames = WatchesByFrame(run.out);
        std::size_t next = 0;
        for (std::size_t f = 0; f + 3 < frames.size() && next < expects.size(); ++f) {
            const auto caption = frames[f].find("drawing:SuperCaption");
            if (caption == frames[f].end() || Glyphs(caption->second).empty()) {
                continue;
            }
            const Expect &e = expects[next];
            if (Glyphs(caption->second).rfind(e.talk, 0) != 0) {
                continue;
            }
            ++next;
            const auto &at = frames[f + 3];
            SCOPED_TRACE(std::string("frame ") + std::to_string(f + 4) + ": " + e.super);
            const std::string superLine = at.at("drawing:SUPER");
            ASSERT_EQ(Glyphs(superLine), e.super) << superLine;
            const scenetest::PixelBox picture{0, 0, 639, 479};
            const scenetest::PixelBox super = InkOf(superLine);
            const scenetest::PixelBox words = InkOf(at.at("drawing:SuperCaption"));
            EXPECT_EQ(Field(at.at("drawing:SuperCaption"), "lines"), e.captionLines);
            for (const scenetest::PixelBox *box : {&super, &words}) {
                EXPECT_TRUE(box->left >= picture.left && box->right <= picture.right &&
                            box->top >= picture.top && box->bottom <= picture.bottom)
                    << "off the picture: " << box->left << "," << box->top << " - " << box->right
                    << "," << box->bottom;
            }
            EXPECT_FALSE(Overlap(super, words))
                << "the super (" << super.top << " to " << super.bottom
                << ") stands on the caption (" << words.top << " to " << words.bottom << ")";
            const int lines = Field(superLine, "lines");
            // One line holds 45 English or 30 Japanese letters at the least size.
            const int perLine = e.japanese ? 30 : 45;
            EXPECT_LE(lines, (e.letters + perLine - 1) / perLine) << superLine;
            EXPECT_GE((super.bottom - super.top + 1) / lines, 12) << "letters too small";
            for (const char *corner : {"drawing:LEFTSUPER", "drawing:RIGHTSUPER"}) {
                const std::string line = at.at(corner);
                EXPECT_EQ(Glyphs(line), e.super) << line;
                const scenetest::PixelBox band = RectOf(line);
                const scenetest::PixelBox ink = InkOf(line);
                EXPECT_TRUE(ink.left >= band.left && ink.right <= band.right &&
                            ink.top >= band.top && ink.bottom <= band.bottom + 1)
                    << corner << " leaves its band: " << line;
                EXPECT_LE(band.bottom, 480 / 4) << line;
            }
        }
        EXPECT_EQ(next, expects.size()) << "not every super was seen";
    }
}

//! The frame `later` frames after the caption first shows `text`, in a play of the script on
//! the null driver with `options` (their watches hold drawing:SuperCaption); -1 when it never
//! shows it.
int FrameAfterCaption(const std::string &script, scenetest::TraceOptions options,
                      const std::string &text, int later) {
    options.driver = "null";
    options.shots.clear();
    const scenetest::TraceResult null = scenetest::TraceRun(script, options);
    EXPECT_EQ(null.exitCode, 0) << null.err;
    const auto frames = WatchesByFrame(null.out);
    for (std::size_t f = 0; f < frames.size(); ++f) {
        const auto caption = frames[f].find("drawing:SuperCaption");
        if (caption != frames[f].end() && Glyphs(caption->second) == text) {
            return static_cast<int>(f) + later;
        }
    }
    return -1;
}

//! One frame of a play on a driver: its watch lines and its shot.
struct Look {
    std::map<std::string, std::string> watches;
    scenetest::Image shot;
    std::string path;
};

//! Plays the script on `driver` with a shot at `frame`; false when the play or the shot fails.
bool LookAt(const std::string &script, scenetest::TraceOptions options, const char *driver,
            int frame, Look &look) {
    options.driver = driver;
    options.shots = {frame};
    // The play ends with its shot: later frames would be drawn for nothing.
    options.frames = frame;
    const scenetest::TraceResult run = scenetest::TraceRun(script, options);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const auto frames = WatchesByFrame(run.out);
    if (run.exitCode != 0 || frames.size() < static_cast<std::size_t>(frame)) {
        return false;
    }
    look.watches = frames[static_cast<std::size_t>(frame - 1)];
    look.path = run.shots.at(frame);
    look.shot = scenetest::Image::Load(look.path);
    return look.shot.ok();
}

//! Relative luminance of a colour (sRGB made linear), 0 to 1.
double Luminance(double r, double g, double b) {
    auto linear = [](double c) {
        c /= 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
}

// The corner supers at night, red words as a news show gives them ("LIVE", 生放送), at
// 640x480 on OpenGL and Burning's: each band stays pale yellow over the dark room and its
// words stand out from it by at least 3:1 (the mean colour of the red pixels in the box of the
// words' glyphs against the mean colour of the band around it).
TEST_F(ShowText, CornerSuperBandsKeepTheirWordsReadableAtNight) {
    ASSERT_TRUE(server_->ok()) << server_->error();
    const std::string script = FilScriptOfText("night-bands.fis", "A: Good evening.\n"
                                                                  "(night)\n"
                                                                  "leftsuper: LIVE (red)\n"
                                                                  "右スーパー：生放送（赤）\n"
                                                                  "A: It is night now.\n");
    ASSERT_FALSE(script.empty());
    scenetest::TraceOptions options;
    options.frames = 300;
    options.msPerFrame = "40";
    options.watches = {"drawing:SuperCaption", "drawing:LEFTSUPER", "drawing:RIGHTSUPER"};
    options.extra = {"--fake-voice", "40", "--sound-clock", "--from-fil"};
    const int at = FrameAfterCaption(script, options, "It is night now.", 6);
    ASSERT_GT(at, 0);
    for (const char *driver : {"opengl", "burning"}) {
        SCOPED_TRACE(driver);
        Look look;
        ASSERT_TRUE(LookAt(script, options, driver, at, look));
        const scenetest::Image &shot = look.shot;
        for (const char *corner : {"drawing:LEFTSUPER", "drawing:RIGHTSUPER"}) {
            const std::string &line = look.watches.at(corner);
            const scenetest::PixelBox band = RectOf(line), ink = InkOf(line);
            ASSERT_FALSE(ink.empty()) << line;
            double word[3] = {0, 0, 0}, back[3] = {0, 0, 0};
            int words = 0, backs = 0;
            for (int y = band.top; y <= band.bottom; ++y) {
                for (int x = band.left; x <= band.right; ++x) {
                    const scenetest::Rgb c = shot.Pixel(x, y);
                    const bool inInk = x >= ink.left - 2 && x <= ink.right + 2 &&
                                       y >= ink.top - 2 && y <= ink.bottom + 2;
                    if (inInk && c.r > c.g + 80 && c.r > c.b + 80) {
                        word[0] += c.r, word[1] += c.g, word[2] += c.b, ++words;
                    } else if (!inInk) {
                        back[0] += c.r, back[1] += c.g, back[2] += c.b, ++backs;
                    }
                }
            }
            ASSERT_GT(words, 10) << corner << ": no red words in " << look.path;
            ASSERT_GT(backs, 100) << corner;
            const double band3[3] = {back[0] / backs, back[1] / backs, back[2] / backs};
            EXPECT_TRUE(band3[0] > 200 && band3[1] > 190 && band3[2] > 90 && band3[2] < band3[1])
                << corner << " is not pale yellow: " << band3[0] << "," << band3[1] << ","
                << band3[2] << " " << look.path;
            const double lw = Luminance(word[0] / words, word[1] / words, word[2] / words);
            const double lb = Luminance(band3[0], band3[1], band3[2]);
            const double contrast = (std::max(lw, lb) + 0.05) / (std::min(lw, lb) + 0.05);
            std::printf("%s %s: words against the band %.2f:1\n", driver, corner, contrast);
            EXPECT_GE(contrast, 3.0) << corner << " " << look.path;
        }
    }
}

// The two corner bands hold one rule at every picture size the program offers (its own
// 500x375, the capture's 320x240 and 640x480, and a larger one): the same text takes the same
// lines at the same letter size in either band, inside the band; 80 Japanese letters take
// three lines from 500x375 up, counted by the engine and by the rows of dark letters in the
// shot, and at most four in the Small skin's band of 19 pixels at 320x240. A right-aligned line as
// wide as the band used to stand out of it by a pixel or two, and the right band then shrank the
// text onto one line of dots. Read from the engine's watch lines and, on Burning's (and OpenGL
// at the program's size), from the dark letters in each band.
TEST_F(ShowText, BothCornerBandsHoldOneRuleAtEveryPictureSize) {
    ASSERT_TRUE(server_->ok()) << server_->error();
    const struct {
        const char *name;
        std::string text;
        int lines; //!< at 500x375 and up
    } texts[] = {
        {"prose",
         "今日は天気が良いので、公園まで歩いて行きました。桜の花がとてもきれいに咲いてい"
         "て、たくさんの人が写真を撮っていました。私も一枚撮りました。",
         3},
        {"kana",
         "あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめもやゆよらり"
         "るれろわをんあいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほ",
         3},
        {"english", "Breaking news from city hall", 1},
        // Three of 80 letters: prose with its punctuation, kana without a break, a weather
        // report of short phrases.
        {"prose of 80",
         "今日は天気が良いので、公園まで歩いて行きました。桜の花がとてもきれいに咲いていて、たく"
         "さんの人が写真を撮っていました。私も一枚撮りました。また来週も行きますね。",
         3},
        {"kana of 80",
         "あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめもやゆよらりるれろ"
         "わをんあいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめ",
         3},
        {"weather of 80",
         "本日の東京は、朝から晴れて、気温は二十度まで上がりました。午後には、ところにより、にわ"
         "か雨があるでしょう。今夜には、北の風が強まり、かなり冷え込む見込みですね。",
         3},
    };
    const struct { int width, height; } sizes[] = {{320, 240}, {500, 375}, {640, 480}, {1024, 768}};
    for (const auto &t : texts) {
        SCOPED_TRACE(t.name);
        const std::string script =
            FilScriptOfText(std::string("bands-") + t.name + ".fis",
                            "A: こんにちは。\nleftsuper: " + t.text + "\nrightsuper: " + t.text +
                                "\nA: 続けます。ずっと話します。\n");
        ASSERT_FALSE(script.empty());
        scenetest::TraceOptions options;
        options.frames = 300;
        options.msPerFrame = "40";
        options.watches = {"drawing:SuperCaption", "drawing:LEFTSUPER", "drawing:RIGHTSUPER"};
        options.extra = {"--fake-voice", "40", "--sound-clock", "--from-fil"};
        const int at = FrameAfterCaption(script, options, "ずっと話します。", 4);
        ASSERT_GT(at, 0);
        for (const auto &size : sizes) {
            const bool own = size.width == 500;
            for (const char *driver : {"burning", "opengl"}) {
                if (!own && std::string(driver) == "opengl") {
                    continue;
                }
                SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height) + " " +
                             driver);
                options.width = size.width;
                options.height = size.height;
                Look look;
                ASSERT_TRUE(LookAt(script, options, driver, at, look));
                const std::string &left = look.watches.at("drawing:LEFTSUPER");
                const std::string &right = look.watches.at("drawing:RIGHTSUPER");
                const auto linesOf = [](const std::string &line) {
                    static const std::regex lines(" lines=(\\d+) ");
                    std::smatch m;
                    return std::regex_search(line, m, lines) ? std::stoi(m[1]) : -1;
                };
                EXPECT_EQ(linesOf(left), linesOf(right)) << left << "\n" << right;
                if (size.width >= 500) {
                    EXPECT_EQ(linesOf(right), t.lines) << right;
                } else {
                    // The Small skin's band is 19 pixels high: a line more at the most.
                    EXPECT_LE(linesOf(right), t.lines + 1) << right;
                }
                int dark[2] = {0, 0};
                int side = 0;
                for (const std::string *line : {&left, &right}) {
                    const scenetest::PixelBox band = RectOf(*line), ink = InkOf(*line);
                    ASSERT_FALSE(ink.empty()) << *line;
                    EXPECT_GE(ink.left, band.left) << *line;
                    EXPECT_LE(ink.right, band.right + 1) << *line;
                    EXPECT_GE(ink.top, band.top) << *line;
                    EXPECT_LE(ink.bottom, band.bottom + 1) << *line;
                    // The lines read from the shot: runs of rows that hold dark letters.
                    int runs = 0;
                    bool inRun = false;
                    for (int y = band.top; y <= band.bottom; ++y) {
                        bool letterRow = false;
                        for (int x = band.left; x <= band.right; ++x) {
                            const scenetest::Rgb c = look.shot.Pixel(x, y);
                            dark[side] += c.r + c.g + c.b < 560 ? 1 : 0;
                            letterRow = letterRow || c.r + c.g + c.b < 300;
                        }
                        runs += letterRow && !inRun ? 1 : 0;
                        inRun = letterRow;
                    }
                    // Letters 7 pixels high and more stand apart row by row.
                    if (size.width >= 500) {
                        EXPECT_EQ(runs, t.lines) << *line << "\n" << look.path;
                    }
                    ++side;
                }
                const scenetest::PixelBox l = InkOf(left), r = InkOf(right);
                EXPECT_NEAR(l.bottom - l.top, r.bottom - r.top, 1) << left << "\n" << right;
                // The same letters at the same size: about as many dark pixels in each band.
                EXPECT_GT(dark[0], 20) << look.path;
                EXPECT_NEAR(dark[1], dark[0], dark[0] / 5 + 4) << look.path;
            }
        }
    }
}

// Both shipped FIL samples cut from one speaker to the next: from the frame a shot begins until
// the next talk, no caption is up (the last speaker's words never stand under the next face).
// On the null driver for every frame, and on OpenGL a look at the first cut.
TEST_F(ShowText, ACaptionIsGoneWhenTheNextShotBegins) {
    ASSERT_TRUE(server_->ok()) << server_->error();
    for (const char *sample : {"meeting-en.fis", "meeting-ja.fis"}) {
        SCOPED_TRACE(sample);
        const std::string script =
            FilScriptOfText(std::string("cut-") + sample,
                            ReadFile(std::string(QORV_SOURCE_DIR) + "/samples/fil/" + sample));
        ASSERT_FALSE(script.empty());
        scenetest::TraceOptions options;
        options.driver = "null";
        options.frames = 1200;
        options.msPerFrame = "40";
        options.watches = {"drawing:SuperCaption"};
        options.extra = {"--fake-voice", "40", "--sound-clock", "--from-fil"};
        const scenetest::TraceResult run = scenetest::TraceRun(script, options);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const auto frames = WatchesByFrame(run.out);
        ASSERT_EQ(frames.size(), run.frames.size());
        int cuts = 0, firstCut = -1;
        bool afterCut = false, captionSeen = false;
        for (std::size_t f = 0; f < run.frames.size(); ++f) {
            const std::string &line = run.frames[f];
            if (line.find(" character:talk ") != std::string::npos) {
                afterCut = false;
            }
            if (line.find(" camera:switch ") != std::string::npos && captionSeen) {
                afterCut = true;
                ++cuts;
                firstCut = firstCut < 0 ? static_cast<int>(f) + 1 : firstCut;
            }
            const std::string shown = Glyphs(frames[f].at("drawing:SuperCaption"));
            captionSeen = captionSeen || !shown.empty();
            EXPECT_FALSE(afterCut && !shown.empty())
                << "\"" << shown << "\" is still up after the cut: " << line;
        }
        EXPECT_GE(cuts, 3);
        if (std::string(sample) == "meeting-en.fis") {
            // A look at the picture two frames into the first cut.
            options.driver = "opengl";
            options.frames = firstCut + 3;
            options.shots = {firstCut + 2};
            const scenetest::TraceResult look = scenetest::TraceRun(script, options);
            ASSERT_EQ(look.exitCode, 0) << look.err;
            const auto lookFrames = WatchesByFrame(look.out);
            EXPECT_EQ(Glyphs(lookFrames.at(static_cast<std::size_t>(firstCut + 1))
                                 .at("drawing:SuperCaption")),
                      "");
        }
    }
}

//! A picture of one colour and that size, made with ImageMagick, as its bytes.
std::string ColourPicture(const std::string &name, const std::string &size,
                          const std::string &colour) {
    const std::string path = scenetest::ShotFolder() + "/" + name;
    const qorvtest::ProcessResult run =
        qorvtest::RunProcess("convert", {"-size", size, "xc:" + colour, path});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return ReadFile(path);
}

// A wall picture of 4:3 and a tall one stand on the room's back wall: in the program's own
// picture, on Burning's and OpenGL, the cream wall shows above the picture's top, and that top
// is below both corner bands (the engine's rectangles of their drawings).
TEST_F(ShowText, AWallPictureStaysOnTheBackWallBelowTheCornerBands) {
    ASSERT_TRUE(server_->ok()) << server_->error();
    const struct {
        const char *name;
        const char *size;
    } pictures[] = {{"wall43.png", "800x600"}, {"walltall.png", "600x800"}};
    for (const auto &picture : pictures) {
        SCOPED_TRACE(picture.name);
        scenetest::TraceOptions options;
        options.fixtures[picture.name] = ColourPicture(picture.name, picture.size, "#d02070");
        const std::string script =
            FilScriptOfText(std::string("wall-") + picture.name + ".fis",
                            std::string("A: こんにちは。\nbgimage: ") + picture.name +
                                "\nleftsuper: 左のスーパー\nrightsuper: 右のスーパー\n"
                                "A: 壁の絵です。ずっと話します。\n");
        ASSERT_FALSE(script.empty());
        options.width = 500;
        options.height = 375;
        options.frames = 300;
        options.msPerFrame = "40";
        options.watches = {"drawing:SuperCaption", "drawing:LEFTSUPER", "drawing:RIGHTSUPER"};
        options.extra = {"--fake-voice", "40", "--sound-clock", "--from-fil"};
        const int at = FrameAfterCaption(script, options, "ずっと話します。", 4);
        ASSERT_GT(at, 0);
        for (const char *driver : {"burning", "opengl"}) {
            SCOPED_TRACE(driver);
            Look look;
            ASSERT_TRUE(LookAt(script, options, driver, at, look));
            const scenetest::Image &shot = look.shot;
            const auto isPicture = [](const scenetest::Rgb &c) {
                return c.r > 110 && c.g < 90 && c.b > 30 && c.r > c.b + 40;
            };
            const auto isWall = [](const scenetest::Rgb &c) {
                return c.r > 200 && c.g > 190 && c.b > 150;
            };
            int top = -1, column = -1;
            for (int y = 0; y + 1 < shot.height() && top < 0; ++y) {
                for (int x = 0; x < shot.width(); ++x) {
                    if (isPicture(shot.Pixel(x, y)) && isPicture(shot.Pixel(x, y + 1))) {
                        top = y;
                        column = x;
                        break;
                    }
                }
            }
            ASSERT_GE(top, 0) << "no wall picture in " << look.path;
            int wall = 0;
            for (int y = top - 1; y >= 0 && isWall(shot.Pixel(column, y)); --y) {
                ++wall;
            }
            EXPECT_GE(wall, 3) << "the picture rises to the wall's top at " << column << "," << top
                               << ": " << look.path;
            for (const char *band : {"drawing:LEFTSUPER", "drawing:RIGHTSUPER"}) {
                const scenetest::PixelBox box = RectOf(look.watches.at(band));
                ASSERT_FALSE(box.empty()) << look.watches.at(band);
                EXPECT_GT(top, box.bottom) << band << " " << look.path;
            }
        }
    }
}

//! A FIL script of a plain super, then a long yellow one made smaller to fit, then a short
//! yellow one at full size, over a grey main picture (no blue of the stage is counted), and the
//! options that play it at `width`x`height`.
std::string SuperEdgeScript() {
    return FilScriptOfText("super-edge.fis", "A: こんにちは。\nmainimage: grey.png\n"
                                             "super: 今日のニュース\n"
                                             "A: 短いスーパーです。ずっと話します。\n"
                                             "super: This is a rather long yellow super that has "
                                             "to get much smaller to fit (yellow)\n"
                                             "A: 黄色のスーパーです。まだ話します。\n"
                                             "super: Short news (yellow)\n"
                                             "A: 短い黄色です。もう少し話します。\n");
}

scenetest::TraceOptions SuperEdgeOptions(int width, int height) {
    scenetest::TraceOptions options;
    options.fixtures["grey.png"] = ColourPicture("grey.png", "640x480", "#808080");
    options.width = width;
    options.height = height;
    options.frames = 400;
    options.msPerFrame = "40";
    options.watches = {"drawing:SuperCaption", "drawing:SUPER"};
    options.extra = {"--fake-voice", "40", "--sound-clock", "--from-fil"};
    return options;
}

//! How much bluer than yellow the super of `look` reads: the mean of blue less the mean of red
//! and green over what it puts over the grey about its letters (pixels off the grey by more
//! than 40 in all). `marked` gets how many such pixels there are.
double SuperBlueness(const Look &look, int &marked) {
    const scenetest::PixelBox ink = InkOf(look.watches.at("drawing:SUPER"));
    EXPECT_FALSE(ink.empty()) << look.watches.at("drawing:SUPER");
    double sum[3] = {0, 0, 0};
    marked = 0;
    for (int y = ink.top - 1; y <= ink.bottom + 1; ++y) {
        for (int x = ink.left - 1; x <= ink.right + 1; ++x) {
            const scenetest::Rgb c = look.shot.Pixel(x, y);
            if (std::abs(c.r - 128) + std::abs(c.g - 128) + std::abs(c.b - 128) > 40) {
                sum[0] += c.r, sum[1] += c.g, sum[2] += c.b, ++marked;
            }
        }
    }
    const double shade = (sum[2] - (sum[0] + sum[1]) / 2) / std::max(marked, 1);
    std::printf("blueness %.1f over %d marks (%s)\n", shade, marked, look.path.c_str());
    return shade;
}

// A plain super is set at 9 % of the picture's height: its Japanese letters stand about 6 to
// 7 % high. A long yellow super made smaller keeps its blue edge in proportion to its letters:
// in its letters' box more yellow than blue, where a full pixel of edge read blue-violet. In
// the program's own picture on OpenGL and Burning's, over a grey main picture: no blue of the
// stage is counted.
TEST_F(ShowText, ASupersLettersAndEdgeKeepTheirProportions) {
    ASSERT_TRUE(server_->ok()) << server_->error();
    const std::string script = SuperEdgeScript();
    ASSERT_FALSE(script.empty());
    const scenetest::TraceOptions options = SuperEdgeOptions(500, 375);
    const int plain = FrameAfterCaption(script, options, "ずっと話します。", 4);
    const int yellow = FrameAfterCaption(script, options, "まだ話します。", 4);
    const int shortYellow = FrameAfterCaption(script, options, "もう少し話します。", 4);
    ASSERT_GT(plain, 0);
    ASSERT_GT(yellow, 0);
    ASSERT_GT(shortYellow, 0);
    for (const char *driver : {"opengl", "burning"}) {
        SCOPED_TRACE(driver);
        Look look;
        ASSERT_TRUE(LookAt(script, options, driver, plain, look));
        const scenetest::PixelBox letters = InkOf(look.watches.at("drawing:SUPER"));
        ASSERT_FALSE(letters.empty()) << look.watches.at("drawing:SUPER");
        const double high = (letters.bottom - letters.top + 1) / 375.0;
        EXPECT_GE(high, 0.055) << look.path;
        EXPECT_LE(high, 0.075) << look.path;
        // How much bluer than yellow a yellow super's letters and edge read, by the mean colour
        // of what it puts over the grey.
        const auto blueness = [&](int frame) {
            Look yellowLook;
            EXPECT_TRUE(LookAt(script, options, driver, frame, yellowLook));
            int marked = 0;
            const double shade = SuperBlueness(yellowLook, marked);
            EXPECT_GT(marked, 100) << yellowLook.path;
            return shade;
        };
        // The long one made smaller reads about as the short one at full size does (a full
        // pixel of edge read some 65 bluer).
        EXPECT_LE(blueness(yellow), blueness(shortYellow) + 25);
    }
}

// The same at the Small skin's 320x240, where a long super's letters are only a few pixels
// high and their strokes a pixel or less: the long yellow super reads yellow (yellow outweighs
// blue in what it puts over the grey), where its edge, as faint as its share of a pixel, read
// blue-violet (some 20 bluer than yellow).
TEST_F(ShowText, ALongYellowSuperReadsYellowAtTheSmallSkinsSize) {
    ASSERT_TRUE(server_->ok()) << server_->error();
    const std::string script = SuperEdgeScript();
    ASSERT_FALSE(script.empty());
    const scenetest::TraceOptions options = SuperEdgeOptions(320, 240);
    const int yellow = FrameAfterCaption(script, options, "まだ話します。", 4);
    ASSERT_GT(yellow, 0);
    for (const char *driver : {"burning", "opengl"}) {
        SCOPED_TRACE(driver);
        Look look;
        ASSERT_TRUE(LookAt(script, options, driver, yellow, look));
        int marked = 0;
        EXPECT_LT(SuperBlueness(look, marked), 0.0) << look.path;
        EXPECT_GT(marked, 30) << look.path;
    }
}

// Corner pictures of 4000x3000 and 40x30 in a FIL text, at 640x480 on OpenGL and Burning's:
// each is shown whole inside the box its drawing gives (a fifth of the picture's width and
// height, in its top corner), filling it as a picture of 4:3 does, and nothing of it outside.
TEST_F(ShowText, CornerPicturesOfAnySizeFitTheirBoxes) {
    ASSERT_TRUE(server_->ok()) << server_->error();
    const std::string script = FilScriptOfText("corners.fis", "A: Hello.\n"
                                                              "rightimage: big.png\n"
                                                              "leftimage: small.png\n"
                                                              "A: Two pictures in the corners.\n");
    ASSERT_FALSE(script.empty());
    scenetest::TraceOptions options;
    options.frames = 200;
    options.msPerFrame = "40";
    options.fixtures = {{"big.png", ColourPicture("big.png", "4000x3000", "#ff00ff")},
                        {"small.png", ColourPicture("small.png", "40x30", "#00ff00")}};
    options.watches = {"drawing:SuperCaption", "drawing:RIGHTIMAGE", "drawing:LEFTIMAGE"};
    options.extra = {"--fake-voice", "40", "--sound-clock", "--from-fil"};
    const int at = FrameAfterCaption(script, options, "Two pictures in the corners.", 4);
    ASSERT_GT(at, 0);
    const struct {
        const char *drawing;
        bool (*colour)(const scenetest::Rgb &);
    } pictures[] = {{"drawing:RIGHTIMAGE",
                     [](const scenetest::Rgb &c) { return c.r > 200 && c.b > 200 && c.g < 60; }},
                    {"drawing:LEFTIMAGE",
                     [](const scenetest::Rgb &c) { return c.g > 200 && c.r < 60 && c.b < 60; }}};
    for (const char *driver : {"opengl", "burning"}) {
        SCOPED_TRACE(driver);
        Look look;
        ASSERT_TRUE(LookAt(script, options, driver, at, look));
        const scenetest::Image &shot = look.shot;
        for (const auto &picture : pictures) {
            const std::string &line = look.watches.at(picture.drawing);
            ASSERT_NE(line.find(" display=1 "), std::string::npos) << line;
            const scenetest::PixelBox box = RectOf(line);
            // A fifth of the picture each way, inside it, in a top corner.
            EXPECT_NEAR(box.right - box.left + 1, 128, 2) << line;
            EXPECT_NEAR(box.bottom - box.top + 1, 96, 2) << line;
            EXPECT_TRUE(box.left >= 0 && box.right < 640 && box.top >= 0 && box.bottom < 480 / 2)
                << line;
            int inside = 0, outside = 0;
            for (int y = 0; y < 480; ++y) {
                for (int x = 0; x < 640; ++x) {
                    if (!picture.colour(shot.Pixel(x, y))) {
                        continue;
                    }
                    const bool in =
                        x >= box.left && x <= box.right && y >= box.top && y <= box.bottom;
                    (in ? inside : outside) += 1;
                }
            }
            const int area = (box.right - box.left + 1) * (box.bottom - box.top + 1);
            EXPECT_GT(inside, area * 9 / 10) << picture.drawing << " " << look.path;
            EXPECT_LT(outside, 20) << picture.drawing << " " << look.path;
        }
    }
}

// A FIL text's change from daylight to night, on OpenGL and Burning's: no frame is drawn while
// the change's lines run (the night's light on while the day's still shines washed the faces
// out for a frame), and the first frame drawn after it is darker than the last one before it.
TEST_F(ShowText, ALightChangeDrawsNoFrameHalfDone) {
    ASSERT_TRUE(server_->ok()) << server_->error();
    const std::string script = FilScriptOfText("nightfall.fis", "A: Good evening.\n"
                                                                "(night)\n"
                                                                "A: It is night now.\n");
    ASSERT_FALSE(script.empty());
    scenetest::TraceOptions options;
    options.driver = "null";
    options.frames = 150;
    options.msPerFrame = "40";
    options.watches = {"drawing:SuperCaption"};
    options.extra = {"--fake-voice", "40", "--sound-clock", "--from-fil"};
    const scenetest::TraceResult null = scenetest::TraceRun(script, options);
    ASSERT_EQ(null.exitCode, 0) << null.err;
    const auto watched = WatchesByFrame(null.out);
    // The frames that ran a light line after the set-up, and the drawn frames around them.
    int firstLight = -1, lastLight = -1;
    bool talked = false;
    for (std::size_t f = 0; f < null.frames.size(); ++f) {
        talked = talked || null.frames[f].find(" character:talk ") != std::string::npos;
        if (talked && null.frames[f].find(" light:") != std::string::npos) {
            firstLight = firstLight < 0 ? static_cast<int>(f) + 1 : firstLight;
            lastLight = static_cast<int>(f) + 1;
        }
    }
    ASSERT_GT(firstLight, 0) << null.out;
    // The talk before the change is heard to its end first: 13 letters of 40 ms each.
    int heard = 0;
    for (int f = 0; f + 1 < firstLight; ++f) {
        heard += Glyphs(watched.at(static_cast<std::size_t>(f)).at("drawing:SuperCaption")) ==
                         "Good evening."
                     ? 1
                     : 0;
    }
    EXPECT_GE(heard, 13) << "the talk before the change is cut short";
    const std::vector<int> drawn = RenderedFrames(null);
    int before = -1, after = -1;
    for (const int frame : drawn) {
        before = frame < firstLight ? frame : before;
        after = after < 0 && frame > lastLight ? frame : after;
    }
    ASSERT_GT(before, 0);
    ASSERT_GT(after, 0);
    for (const int frame : drawn) {
        EXPECT_FALSE(frame >= firstLight && frame <= lastLight)
            << "frame " << frame << " is drawn with the lights half changed";
    }
    for (const char *driver : {"opengl", "burning"}) {
        SCOPED_TRACE(driver);
        options.driver = driver;
        options.width = 320;
        options.height = 240;
        options.shots = {before, after};
        const scenetest::TraceResult run = scenetest::TraceRun(script, options);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(RenderedFrames(run), drawn);
        const scenetest::Image day = scenetest::Image::Load(run.shots.at(before));
        const scenetest::Image night = scenetest::Image::Load(run.shots.at(after));
        ASSERT_TRUE(day.ok() && night.ok());
        const scenetest::PixelBox whole{0, 0, 319, 239};
        EXPECT_LT(night.MeanBrightness(whole), day.MeanBrightness(whole))
            << run.shots.at(before) << " " << run.shots.at(after);
    }
}

// A talk of 1,500 words: its caption stays in its box, the lower half of the picture, all its
// letters laid out (smaller), instead of climbing over the whole picture. On OpenGL.
TEST_F(ShowText, AVeryLongCaptionStaysInItsBox) {
    ASSERT_TRUE(server_->ok()) << server_->error();
    std::string words;
    for (int i = 0; i < 1500; ++i) {
        words += (i == 0 ? "" : " ") + std::string(i % 7 == 6 ? "end." : "word");
    }
    const std::string script =
        "//! QORV Version 3.0, encoding = \"utf-8\"\n"
        "character:openmodel(model=sep30, filename=samples/characters/sep30/char.bm)\n"
        "character:casting(name=A, model=sep30)\n"
        "character:talk(name=A, text=\"" +
        words + "\", wait=no)\nwait(time=2)\n";
    scenetest::TraceOptions options;
    options.driver = "opengl";
    options.frames = 40;
    options.msPerFrame = "40";
    options.watches = {"drawing:SuperCaption"};
    options.extra = {"--fake-voice", "40", "--sound-clock"};
    options.shots = {30};
    const scenetest::TraceResult run = scenetest::TraceRun(script, options);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string line = WatchesByFrame(run.out).at(29).at("drawing:SuperCaption");
    EXPECT_EQ(Glyphs(line), words);
    const scenetest::PixelBox box = RectOf(line), ink = InkOf(line);
    ASSERT_FALSE(ink.empty()) << line;
    EXPECT_TRUE(ink.left >= box.left && ink.right <= box.right && ink.top >= box.top &&
                ink.bottom <= box.bottom)
        << "the caption leaves its box: " << line;
    EXPECT_GE(ink.top, 480 * 2 / 5) << "the caption climbs over the picture: " << line;
    const scenetest::Image shot = scenetest::Image::Load(run.shots.at(30));
    ASSERT_TRUE(shot.ok());
}

//! The white pixels of a shot within a box.
int WhiteIn(const scenetest::Image &shot, const scenetest::PixelBox &box) {
    int white = 0;
    for (int y = box.top; y <= box.bottom; ++y) {
        for (int x = box.left; x <= box.right; ++x) {
            const scenetest::Rgb c = shot.Pixel(x, y);
            white += c.r > 200 && c.g > 200 && c.b > 200 ? 1 : 0;
        }
    }
    return white;
}

// A caption leaves about a second after its speech (setcaption's default display time), with
// or without a setcaption line before the talk; displaytime=-1 keeps it to the end. Read from
// the caption's watch lines and from the picture, on Burning's and OpenGL: its white letters
// are gone from their box once it has left.
TEST_F(ShowText, ACaptionLeavesAfterItsSpeechWithOrWithoutSetcaption) {
    ASSERT_TRUE(server_->ok()) << server_->error();
    struct Case {
        const char *setcaption;
        bool stays;
    };
    const Case cases[] = {
        {"", false},
        {"setcaption(switch=on)\n", false},
        {"setcaption(switch=on, displaytime=-1)\n", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("setcaption line: ") + c.setcaption);
        // 12 letters of the fake voice at 40 ms: the speech ends about half a second in.
        const std::string script = std::string("//! QORV Version 3.0, encoding = \"utf-8\"\n"
                                               "character:openmodel(model=sep30, filename="
                                               "samples/characters/sep30/char.bm)\n"
                                               "character:casting(name=A, model=sep30)\n") +
                                   c.setcaption +
                                   "character:talk(name=A, text=\"Hello there.\", "
                                   "caption=\"Hello there.\")\n"
                                   "wait(time=5)\n";
        for (const char *driver : {"burning", "opengl"}) {
            SCOPED_TRACE(driver);
            scenetest::TraceOptions options;
            options.driver = driver;
            options.frames = 140;
            options.msPerFrame = "40";
            options.watches = {"drawing:SuperCaption"};
            options.extra = {"--fake-voice", "40", "--sound-clock"};
            options.shots = {8, 140};
            const scenetest::TraceResult run = scenetest::TraceRun(script, options);
            ASSERT_EQ(run.exitCode, 0) << run.err;
            const auto frames = WatchesByFrame(run.out);
            ASSERT_EQ(frames.size(), 140u);
            int first = -1, last = -1;
            for (std::size_t f = 0; f < frames.size(); ++f) {
                if (!Glyphs(frames[f].at("drawing:SuperCaption")).empty()) {
                    first = first < 0 ? static_cast<int>(f) + 1 : first;
                    last = static_cast<int>(f) + 1;
                }
            }
            ASSERT_GT(first, 0) << "the caption never showed";
            ASSERT_LE(first, 8);
            if (c.stays) {
                EXPECT_EQ(last, 140);
            } else {
                // Half a second of speech and a second after it, 25 frames a second: gone
                // well before the end, whatever frame the speech began in.
                EXPECT_GE(last - first, 25);
                EXPECT_LE(last - first, 50);
            }
            const scenetest::PixelBox ink = InkOf(frames[7].at("drawing:SuperCaption"));
            ASSERT_FALSE(ink.empty()) << frames[7].at("drawing:SuperCaption");
            const scenetest::Image shown = scenetest::Image::Load(run.shots.at(8));
            const scenetest::Image end = scenetest::Image::Load(run.shots.at(140));
            ASSERT_TRUE(shown.ok() && end.ok());
            const int lettersShown = WhiteIn(shown, ink), lettersAtEnd = WhiteIn(end, ink);
            EXPECT_GT(lettersShown, 100) << run.shots.at(8);
            if (c.stays) {
                EXPECT_GT(lettersAtEnd, lettersShown / 2) << run.shots.at(140);
            } else {
                EXPECT_LT(lettersAtEnd, lettersShown / 4) << run.shots.at(140);
            }
        }
    }
}

} // namespace
