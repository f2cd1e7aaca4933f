// Tag lines through the line loop, on the built-in templates: titles and subtitles, supers,
// pictures, the main image, images, music, script text and user tags. Expected texts are
// written by hand.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "PloverTestSupport.h"
#include "description/FilDescription.h"
#include "entry/ConversionState.h"
#include "entry/FilConverter.h"
#include "entry/InitializationBlock.h"

namespace {

using plover::ConversionState;
using plovertest::Wide;

// Titles in Japanese are expected in the Mincho font and supers in Japanese in the Gothic one.
// Text in Latin letters gets Century in both.
const std::wstring kMincho = L"IPA\u660E\u671D";
const std::wstring kGothic = L"IPA\u30B4\u30B7\u30C3\u30AF";

//! The body of the FIL lines, with unfilled title lines removed as at the end of a conversion.
std::wstring Body(const std::wstring &input, const std::string &staging = "") {
    // Each call starts from a new state, so the numbers of titles and pictures begin at 1 again.
    // Lines meant to affect one another must therefore go into the same input.
    auto state = std::make_unique<ConversionState>();
    state->keywords = plovertest::ShippedKeywords();
    // The staging description must be read before the lines are converted, because the user tags
    // it defines decide how a line is taken.
    plover::readFilDescription(*state, Wide("<staging>" + staging + "</staging>"));
    std::wstring body =
        plover::ConvertLines(*state, input, -1, -1, plover::LineHandlers::Standard());
    // Only after the last line is it known which templates stayed half filled, since a
    // neighbouring line can still supply the missing part. Both kinds are cleared: a lone title
    // leaves an open subtitle line, and a lone subtitle an open title line.
    plover::removeUnfilledTitleLines(*state, body, L"TITLE");
    plover::removeUnfilledTitleLines(*state, body, L"SUBTITLE");
    return body;
}

//! A FIL line and the body expected of it.
struct LineCase {
    std::wstring line;
    std::wstring expected;
};

//! Each line alone, on the staging body given, against its expected body.
void ExpectBodies(const std::vector<LineCase> &cases, const std::string &staging = "") {
    // EXPECT lets the remaining cases run after a failure, and the line itself is printed to tell
    // which case it was.
    for (const LineCase &c : cases) {
        EXPECT_EQ(Body(c.line, staging), c.expected) << plovertest::Utf8(c.line);
    }
}

std::wstring TitleLine(const std::wstring &n, const std::wstring &font, const std::wstring &size,
                       const std::wstring &text) {
    // The element's name is the template's number followed by a digit for its part: 0 for the
    // background, 1 for the title, 2 for the subtitle. The title of template 2 is thus
    // TITLETEXT21.
    return L"drawing: settext( name=TITLETEXT" + n + L"1, text=\"<font name='" + font +
           L"' r='1.0' g='1.0' b='1.0' size='" + size + L"'>" + text + L"</font>\", parent=TITLE" +
           n + L", y=15%, height=25%, width=90%, align=top, overtext=flowreturn )\n";
}

std::wstring SubtitleLine(const std::wstring &n, const std::wstring &font, const std::wstring &size,
                          const std::wstring &text) {
    // Differs from the title line in the last digit of its name, in y, measured as a negative
    // value here, and in the width of 85% instead of 90%.
    return L"drawing: settext( name=TITLETEXT" + n + L"2, text=\"<font name='" + font +
           L"' r='1.0' g='1.0' b='1.0' size='" + size + L"'>" + text + L"</font>\", parent=TITLE" +
           n + L", y=-25%, height=25%, width=85%, align=top, overtext=flowreturn )\n";
}

//! The built-in title template numbered n, with the given title and subtitle lines.
std::wstring Title(const std::wstring &n, const std::wstring &titleLine,
                   const std::wstring &subtitleLine) {
    // The two lines bring their own line ends, so passing an empty string for an unfilled part
    // leaves no blank line behind. That is the form Body produces after removing the open lines.
    return L"skipscript( switch=on )\ndrawing: openbase( name=TITLE" + n +
           L", color=transparent )\ndrawing: settext( name=TITLETEXT" + n +
           L"0, text=\"\u3000\", parent=TITLE" + n +
           L", height=80%, basecolor=0a0a0a, halftone=80 )\n" + titleLine + subtitleLine +
           L"captionout()\ndrawing: display(name=TITLE" + n +
           L", switch=on )\nskipscript( switch=off )\nwait(time=4.0)\ndrawing: display(name=TITLE" +
           n + L", switch=off )\n";
}

TEST(TagLines, TitlesPairWithNeighbouringSubtitles) {
    // The second line of a pair writes into the template the first one opened, and a script
    // comment stands in its own place. The title has 12 characters and so gets 41%, the subtitle 7
    // and so 34%.
    EXPECT_EQ(Body(L"title: Morning news\nsubtitle: Weather"),
              Title(L"1", TitleLine(L"1", L"Century", L"41%", L"Morning news"),
                    SubtitleLine(L"1", L"Century", L"34%", L"Weather")) +
                  L"// set subtitle.\n");
    // The pair also forms with the subtitle first. The title then goes into the open template, and
    // the comment left behind names the title.
    EXPECT_EQ(Body(L"subtitle: x\ntitle: y"), Title(L"1", TitleLine(L"1", L"Century", L"68%", L"y"),
                                                    SubtitleLine(L"1", L"Century", L"34%", L"x")) +
                                                  L"// set title.\n");
    // A blank line breaks the pair: both templates keep an open line, which goes at the end.
    EXPECT_EQ(Body(L"title: a\n\nsubtitle: b"),
              Title(L"1", TitleLine(L"1", L"Century", L"68%", L"a"), L"") +
                  Title(L"2", L"", SubtitleLine(L"2", L"Century", L"34%", L"b")));
    // Fonts by each value's own kind; a twelve-character Japanese title is smaller.
    const std::wstring japanese = L"\u671D\u306E\u30CB\u30E5\u30FC\u30B9\u3067\u3059\u3001\u7686"
                                  L"\u3055\u3093";
    // The third line follows a subtitle, yet that subtitle already has its title, so a second
    // template is opened with an empty subtitle. Twelve Japanese characters give 40%, where twelve
    // Latin ones give 41%.
    EXPECT_EQ(Body(L"title: " + japanese + L"\nsubtitle: Weather\ntitle: t"),
              Title(L"1", TitleLine(L"1", kMincho, L"40%", japanese),
                    SubtitleLine(L"1", L"Century", L"34%", L"Weather")) +
                  L"// set subtitle.\n" +
                  Title(L"2", TitleLine(L"2", L"Century", L"68%", L"t"), L""));
    // Quotes become single quotes; the keyword forms of the words count.
    EXPECT_EQ(Body(L"\u30BF\u30A4\u30C8\u30EB\uFF1Asay \"hi\"\n"
                   L"\u30B5\u30D6\u30BF\u30A4\u30C8\u30EB: sub"),
              Title(L"1", TitleLine(L"1", L"Century", L"68%", L"say 'hi'"),
                    SubtitleLine(L"1", L"Century", L"34%", L"sub")) +
                  L"// set subtitle.\n");
}

TEST(TagLines, TitleAndSubtitleSizes) {
    // The rows sit on the edges of the size steps. A title has 68% at 8 characters, 48% at 9 and
    // at 11, and 41% at 12; nine Japanese characters also give 48%. A subtitle has 34% at 14
    // characters and 29% at 15.
    const struct {
        std::wstring line;
        std::wstring expected;
    } cases[] = {
        {L"title: abcdefgh", L"size='68%'>abcdefgh<"},
        {L"title: abcdefghi", L"size='48%'>abcdefghi<"},
        {L"title: abcdefghijk", L"size='48%'>abcdefghijk<"},
        {L"title: abcdefghijkl", L"size='41%'>abcdefghijkl<"},
        {L"title: \u3042\u3044\u3046\u3048\u304A\u304B\u304D\u304F\u3051",
         L"size='48%'>\u3042\u3044\u3046\u3048\u304A\u304B\u304D\u304F\u3051<"},
        {L"subtitle: abcdefghijklmn", L"size='34%'>abcdefghijklmn<"},
        {L"subtitle: abcdefghijklmno", L"size='29%'>abcdefghijklmno<"},
    };
    for (const auto &c : cases) {
        // Only the piece from the size to the end of the text is sought, so the rest of the
        // template does not matter here. Taking in the text ties the size to the right line.
        EXPECT_NE(Body(c.line).find(c.expected), std::wstring::npos) << plovertest::Utf8(c.line);
    }
}

// The y position is a parameter without a percent sign, unlike the size. The border element sits
// inside the font element, so its colour applies to the outline alone.
std::wstring Super(const std::wstring &font, const std::wstring &size, const wchar_t *rgb,
                   const wchar_t *border, const std::wstring &text, const std::wstring &y) {
    return L"super: on( text=\"<font name='" + font + L"' size='" + size + L"' " + rgb +
           L"><border width='1' " + border + L">" + text + L"</border></font>\", y=" + y + L" )\n";
}

TEST(TagLines, Supers) {
    // The border is the complement of the text colour, each part being 1 minus the text's: red 1,
    // 0, 0 gets cyan 0, 1, 1, and white gets black. Without a colour in brackets the text is
    // white.
    const wchar_t *white = L"r='1.0' g='1.0' b='1.0'";
    const wchar_t *black = L"r='0.0' g='0.0' b='0.0'";
    const wchar_t *red = L"r='1.0' g='0.0' b='0.0'";
    const wchar_t *cyan = L"r='0.0' g='1.0' b='1.0'";
    const wchar_t *purple = L"r='0.5' g='0.0' b='0.5'";
    // The complement of purple: 1 - 0.5, 1 - 0 and 1 - 0.5. It shows that the border is worked out
    // part by part and is not just a choice between black and white.
    const wchar_t *purpleBorder = L"r='0.5' g='1.0' b='0.5'";
    // Brackets are removed only when they hold a known colour, so \"(pink)\" stays in the text and
    // so does a lone closing bracket. Blanks inside the brackets do not count, as in \"( purple
    // )\". The size depends on the script as well as the length: 16 Latin letters give 8.5%, 16
    // Japanese characters 7.5%.
    ExpectBodies({
        {L"super: Hello (red)", Super(L"Century", L"9%", red, cyan, L"Hello", L"-26")},
        {L"super: Hello (pink)", Super(L"Century", L"9%", white, black, L"Hello (pink)", L"-26")},
        // No super is larger than 9 % of the picture; up to 15 letters are that size.
        {L"super:\u3042", Super(kGothic, L"9%", white, black, L"\u3042", L"-26")},
        // A Japanese text keeps the blank after the colon.
        {L"super: \u3042", Super(kGothic, L"9%", white, black, L" \u3042", L"-26")},
        {L"super:\u3042\u3044\u3046\u3048\u304A\u304B\u304D\u304F\u3051\u3053\u3055\u3057",
         Super(kGothic, L"9%", white, black,
               L"\u3042\u3044\u3046\u3048\u304A\u304B\u304D\u304F\u3051\u3053\u3055\u3057",
               L"-26")},
        {L"super:\u3042\u3044\u3046\u3048\u304A\u304B\u304D\u304F\u3051\u3053\u3055\u3057\u3059"
         L"\u305B\u305D\u305F",
         Super(kGothic, L"7.5%", white, black,
               L"\u3042\u3044\u3046\u3048\u304A\u304B\u304D\u304F\u3051\u3053\u3055\u3057\u3059"
               L"\u305B\u305D\u305F",
               L"-26")},
        {L"super: abcdefghijklmnop",
         Super(L"Century", L"8.5%", white, black, L"abcdefghijklmnop", L"-26")},
        {L"super: abcdefghijklmnopq",
         Super(L"Century", L"7.9%", white, black, L"abcdefghijklmnopq", L"-26")},
        {L"super: abcdefghijklmnopqr",
         Super(L"Century", L"7.64%", white, black, L"abcdefghijklmnopqr", L"-26")},
        // The keyword colour in keyword brackets; the text keeps no blank before the bracket.
        {L"\u30B9\u30FC\u30D1\u30FC\uFF1A\u30C6\u30B9\u30C8\uFF08\u8D64\uFF09",
         Super(kGothic, L"9%", red, cyan, L"\u30C6\u30B9\u30C8", L"-26")},
        {L"super: Hi( purple )", Super(L"Century", L"9%", purple, purpleBorder, L"Hi", L"-26")},
        // Blanks at the line's end stay; only one leading blank goes.
        {L"super:  ab  ", Super(L"Century", L"9%", white, black, L" ab  ", L"-26")},
        {L"super: say \"hi\"", Super(L"Century", L"9%", white, black, L"say 'hi'", L"-26")},
        {L"super: x)", Super(L"Century", L"9%", white, black, L"x)", L"-26")},
    });
}

std::wstring CornerSuper(const std::wstring &side, const wchar_t *rgb, const std::wstring &text) {
    // Apart from the names, the side decides x, y and the two alignments: the left one sits at
    // y=48%, the right one at y=36%. The size is a fixed 66% whatever the length of the text, and
    // there is no border.
    const bool left = side == L"LEFT";
    return L"skipscript( switch=on )\ndrawing: openbase( name=" + side +
           L"SUPERBASE )\ndrawing: settext( name=" + side + L"SUPER, text=\"<font " + rgb +
           L" size='66%'>" + text + L"</font>\", parent=" + side + L"SUPERBASE, x=" +
           (left ? L"-48%" : L"48%") + L", y=" + (left ? L"48%" : L"36%") + L", refmode=" +
           (left ? L"topleft" : L"topright") +
           L", height=8%, width=48%, overtext=fitreturn, align=" +
           (left ? L"topleft" : L"topright") +
           L", halftone=100%, basecolor=fffbd8 )\ndrawing: display( name=" + side +
           L"SUPERBASE, switch=on )\nskipscript( switch=off )\n";
}

// The corner supers take a colour in brackets as the plain one does; the words keep no bracket.
TEST(TagLines, CornerSupersTakeTheirColour) {
    // White needs a case of its own, because here it must be asked for: a corner super without a
    // colour is black, while a plain super is white.
    const wchar_t *white = L"r='1.0' g='1.0' b='1.0'";
    const wchar_t *black = L"r='0.0' g='0.0' b='0.0'";
    const wchar_t *red = L"r='1.0' g='0.0' b='0.0'";
    const wchar_t *blue = L"r='0.0' g='0.0' b='1.0'";
    // As with the plain super, the colour and the blank before its bracket leave the text, and an
    // unknown colour leaves the whole text unchanged in the default colour.
    ExpectBodies({
        {L"leftsuper: Left (red)", CornerSuper(L"LEFT", red, L"Left")},
        {L"rightsuper: Right ( blue )", CornerSuper(L"RIGHT", blue, L"Right")},
        {L"rightsuper: Right (white)", CornerSuper(L"RIGHT", white, L"Right")},
        // No colour: black on the pale band.
        {L"rightsuper: Right", CornerSuper(L"RIGHT", black, L"Right")},
        // Not a colour: the words stand as written.
        {L"leftsuper: Left (pink)", CornerSuper(L"LEFT", black, L"Left (pink)")},
        // 左スーパー：左（赤）
        {L"\u5DE6\u30B9\u30FC\u30D1\u30FC\uFF1A\u5DE6\uFF08\u8D64\uFF09",
         CornerSuper(L"LEFT", red, L"\u5DE6")},
    });
}

std::wstring Picture(const std::wstring &plate, const std::wstring &n, const std::wstring &file,
                     const std::wstring &previous) {
    // Background plates are larger and stand further back, at z=-3.9 against z=-1.7. Both kinds
    // keep a 4:3 shape, 2.8 by 2.1 and 1.2 by 0.9.
    const bool bg = plate == L"BGIMAGEPLATE";
    // The previous argument is the number of the plate to hide, always of the same kind as the new
    // one, and an empty string leaves that line out. The old plate is switched off before the new
    // one is switched on, all while skipscript is on.
    return L"skipscript( switch=on )\nprop: openimageplate( name=" + plate + n + L", filename=\"" +
           file +
           (bg ? L"\", hsize=2.8, vsize=2.1, aspect=fit )\n"
               : L"\", hsize=1.2, vsize=0.9, aspect=fit )\n") +
           L"prop: position( name=" + plate + n +
           (bg ? L", x=0.0, y=1.25, z=-3.9" : L", x=0.0, y=1.5, z=-1.7") +
           L", rx=0.0, ry=0.0, rz=0.0 )\n" +
           (previous.empty() ? L""
                             : L"prop: visible( name=" + plate + previous + L", switch=off )\n") +
           L"prop: visible( name=" + plate + n + L", switch=on )\nskipscript( switch=off )\n";
}

// Each kind has its own count, so c.png becomes BGIMAGEPLATE1 after two image plates and hides
// neither of them. The Japanese tag word in the second line continues the count of subimage.
TEST(TagLines, PicturesCountAndKeepTheirNames) {
    // The first picture of a kind has none before it to take away.
    EXPECT_EQ(Body(L"subimage: a.png\n\u753B\u50CF: b.png\nbgimage: c.png"),
              Picture(L"IMAGEPLATE", L"1", L"a.png", L"") +
                  Picture(L"IMAGEPLATE", L"2", L"b.png", L"1") +
                  Picture(L"BGIMAGEPLATE", L"1", L"c.png", L""));
    // A name holding "$3" or "$1" keeps it; a quote becomes a single quote.
    EXPECT_EQ(Body(L"subimage: x$3$1.png\nsubimage: my \"best\".png"),
              Picture(L"IMAGEPLATE", L"1", L"x$3$1.png", L"") +
                  Picture(L"IMAGEPLATE", L"2", L"my 'best'.png", L"1"));
}

std::wstring MainImage(const std::wstring &file, bool base) {
    // The first literal is wrapped in std::wstring because the conditional gives a plain pointer,
    // and two pointers cannot be added.
    return std::wstring(L"skipscript( switch=on )\n") +
           (base ? L"drawing: openbase( name=MAINIMAGEBASE, color=000000, layer=99 )\n" : L"") +
           L"drawing: setimage( name=MAINIMAGE, filename=\"" + file +
           L"\", parent=MAINIMAGEBASE, aspect=fit )\ncaptionout()\ndrawing: display( "
           L"name=MAINIMAGEBASE, switch=on )\nskipscript( switch=off )\n";
}

TEST(TagLines, MainImageOpensItsBaseOnce) {
    // Both lines share one state, and the blank line between them does not make the converter
    // forget the open base. The second image therefore comes without an openbase line.
    EXPECT_EQ(Body(L"mainimage: m1.png\n\nmainimage: m2.png"),
              MainImage(L"m1.png", true) + MainImage(L"m2.png", false));
    // A base opened by a script line counts too: the qorv line is passed on as written, and the
    // image after it must not open MAINIMAGEBASE a second time.
    const std::wstring base = L"drawing: openbase( name=MAINIMAGEBASE, color=000000, layer=99 )";
    EXPECT_EQ(Body(L"qorv: " + base + L"\n\u30E1\u30A4\u30F3\u753B\u50CF: m.png"),
              base + L"\n" + MainImage(L"m.png", false));
}

TEST(TagLines, ImagesMusicScriptAndSupersAtTheSides) {
    // The tag ends at the first colon, so the script text after qorv may hold colons of its own,
    // and tags match in capitals too. Script text keeps its double quotes, whereas a file name's
    // become single ones, since it is put between double quotes itself. The leftsuper case is
    // spelled out in full instead of using CornerSuper, which gives that helper a text to be
    // measured against.
    ExpectBodies({
        {L"qorv: camera: switch(name=C1)", L"camera: switch(name=C1)\n"},
        {L"QORV: sound: playfile( filename=\"a.wav\" )",
         L"sound: playfile( filename=\"a.wav\" )\n"},
        {L"bgm: theme.wav", L"sound: playfile( filename=\"theme.wav\" )\n"},
        {L"BGM: my \"song\".wav", L"sound: playfile( filename=\"my 'song'.wav\" )\n"},
        {L"\u52B9\u679C\u97F3: bell.wav", L"sound: playfile( filename=\"bell.wav\" )\n"},
        {L"leftsuper: Left", L"skipscript( switch=on )\ndrawing: openbase( name=LEFTSUPERBASE )\n"
                             L"drawing: settext( name=LEFTSUPER, text=\"<font r='0.0' g='0.0' "
                             L"b='0.0' size='66%'>Left</font>\", parent=LEFTSUPERBASE, x=-48%, "
                             L"y=48%, refmode=topleft, height=8%, width=48%, overtext=fitreturn, "
                             L"align=topleft, halftone=100%, basecolor=fffbd8 )\ndrawing: display( "
                             L"name=LEFTSUPERBASE, switch=on )\nskipscript( switch=off )\n"},
        {L"rightimage: r.png",
         L"skipscript( switch=on )\ndrawing: openbase( name=RIGHTIMAGEBASE )\ndrawing: setimage( "
         L"name=RIGHTIMAGE, filename=\"r.png\", parent=RIGHTIMAGEBASE, x=48%, y=27%, "
         L"refmode=topright, height=20%, width=20%, align=topright, aspect=fit )\ndrawing: "
         L"display( name=RIGHTIMAGEBASE, "
         L"switch=on )\nskipscript( switch=off )\n"},
    });
}

TEST(TagLines, UserTags) {
    // A tag's body is a template in which $1 stands for the text after the colon. The name \"ab\"
    // appears twice on purpose, as the japanesename of one tag and the englishname of another,
    // with bodies X and Y to tell them apart.
    const std::string tags =
        "<tag japanesename=\"\u7D39\u4ECB\" englishname=\"intro\">prop: visible( name=$1, "
        "switch=on )</tag>"
        "<tag japanesename=\"ab\" englishname=\"x\">X $1</tag>"
        "<tag japanesename=\"zz\" englishname=\"ab\">Y $1</tag>";
    // Either name of a tag leads to the same body, and the full-width colon works like the plain
    // one. The blank after the colon is dropped and a line end is added. Double quotes in the
    // value become single ones even where, as here, the body puts no quotes round $1.
    ExpectBodies(
        {
            {L"intro: DESK", L"prop: visible( name=DESK, switch=on )\n"},
            {L"\u7D39\u4ECB\uFF1A DESK", L"prop: visible( name=DESK, switch=on )\n"},
            // The user-language names are tried before the tag names.
            {L"ab: v", L"X v\n"},
            {L"intro: \"A\"", L"prop: visible( name='A', switch=on )\n"},
            // Without the colon the line is talk, which a cast without models does not speak.
            {L"intro DESK", L""},
        },
        tags);
}

} // namespace
