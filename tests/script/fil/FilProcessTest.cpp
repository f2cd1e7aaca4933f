// The FIL plug-in binding against a stub converter loaded with dlopen: description fields, the
// library path rules, a library without the entry point, malformed descriptions, exceptions
// from the plug-in, line ends, the two-call protocol and the textfilter directive.
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BinDir.h"
#include "RunProcess.h"
#include "TempDir.h"
#include "foundation/QorvException.h"
#include "foundation/TextEncoding.h"
#include "script/FilProcess.h"

namespace {

// The folder comes back without a closing slash, so callers add one where a path is joined or
// compared.
std::string StubFolder() {
    return qorvtest::BinDir() + "/plugins/test/fil_stub";
}
std::string StubLibrary() {
    return StubFolder() + "/libqorv_fil_stub.so";
}
std::string NoExportLibrary() {
    return StubFolder() + "/libqorv_fil_no_export.so";
}

// LoadFil takes wide paths while the test helpers give byte strings, so paths pass through here on
// their way to the binding.
std::wstring Wide(const std::string &utf8) {
    std::wstring wide;
    qorv::ConvertMultiByteToWide(utf8, wide, qorv::CODE_KIND_UTF8);
    return wide;
}

// A description of `body` inside filDescription, with the given declaration line.
std::string Description(const std::string &body,
                        const std::string &declaration = "<?xml version=\"1.0\" "
                                                         "encoding=\"UTF-8\"?>\n") {
    // The body sits directly under the root element, which is where the binding looks for its
    // fields. An empty declaration makes the root element the first thing in the file.
    return declaration + "<filDescription>\n" + body + "</filDescription>\n";
}

// A folder holding descriptions and links to the built stub and the library without export.
class FilFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // The links put the libraries beside the descriptions, where the binding looks for an
        // engine. gtest makes a new fixture object for each test, so the link names are free again
        // each time.
        Link(StubLibrary(), "libqorv_fil_stub.so");
        Link(NoExportLibrary(), "noexport.so");
    }
    void Link(const std::string &target, const std::string &name) {
        // ASSERT returns from this function only. When SetUp is the caller, gtest sees the fatal
        // failure and does not run the test body; a caller inside a test body goes on.
        ASSERT_EQ(symlink(target.c_str(), dir.file(name).c_str()), 0) << name;
    }
    std::wstring Write(const std::string &name, const std::string &bytes) {
        return Wide(dir.write(name, bytes));
    }
    // The closing slash matches the form in which GetFilPath reports the folder.
    std::wstring Folder() const { return Wide(dir.path() + "/"); }

    qorvtest::TempDir dir;
};

// ---- description fields ----

struct FieldRow {
    // Becomes part of the test name, so it must be unique in its table and hold only letters,
    // digits and underscores.
    const char *label;
    std::string body;
    // Expected from both LoadFil and CanFilBeUsed. The text fields are compared even when this is
    // false, because what was read from the description stays when the library cannot be bound.
    bool loads;
    const wchar_t *name;
    const wchar_t *engine;
    const wchar_t *staging;
    bool onMenu;
};

// gtest finds this overload through the namespace of the argument and prints the label; without it
// a failure would show the row as raw bytes.
void PrintTo(const FieldRow &row, std::ostream *out) {
    *out << row.label;
}

class DescriptionFields : public FilFolder, public ::testing::WithParamInterface<FieldRow> {};

TEST_P(DescriptionFields, Row) {
    const FieldRow &row = GetParam();
    // A new object for each row, so a field the description leaves out shows its default: an empty
    // text, or true for the menu flag.
    qorv::FilProcess fil;
    const std::wstring path = Write("plugin.fil", Description(row.body));
    EXPECT_EQ(fil.LoadFil(path.c_str()), row.loads);
    EXPECT_EQ(fil.CanFilBeUsed(), row.loads);
    EXPECT_EQ(std::wstring(fil.GetFilName()), row.name);
    EXPECT_EQ(std::wstring(fil.GetFilEngine()), row.engine);
    EXPECT_EQ(std::wstring(fil.GetFilStaging()), row.staging);
    EXPECT_EQ(fil.GetFilOnMenu(), row.onMenu);
}

// Being a std::string, it can be joined by + with a literal on either side. The fixture folder
// holds a link of this name, so the element leads to a library that loads.
const std::string kEngine = "<engine>libqorv_fil_stub.so</engine>\n";

// Only the exact word false, trimmed of blanks, clears the menu flag; False and FALSE leave it
// true. An engine may be named without its extension and still load, yet is reported as written. A
// repeated name overwrites, while a later empty engine changes nothing. Staging given as text is
// trimmed and CDATA is kept as it is. Staging with child elements is cut raw from the file, from
// the first plain start tag to the last end tag, both included, so a start tag with an attribute
// is not matched and the field stays empty.
INSTANTIATE_TEST_SUITE_P(
    Table, DescriptionFields,
    ::testing::Values(
        FieldRow{"OnMenuFalse", "<name>A</name>" + kEngine + "<OnMenu>false</OnMenu>", true, L"A",
                 L"libqorv_fil_stub.so", L"", false},
        FieldRow{"OnMenuCapital", "<name>A</name>" + kEngine + "<OnMenu>False</OnMenu>", true, L"A",
                 L"libqorv_fil_stub.so", L"", true},
        FieldRow{"OnMenuUpper", kEngine + "<OnMenu>FALSE</OnMenu>", true, L"",
                 L"libqorv_fil_stub.so", L"", true},
        FieldRow{"OnMenuTrimmed", kEngine + "<OnMenu>  false \n</OnMenu>", true, L"",
                 L"libqorv_fil_stub.so", L"", false},
        FieldRow{"EmptyEngine", "<name>A</name><engine></engine>", false, L"A", L"", L"", true},
        FieldRow{"NoEngine", "<name>A</name>", false, L"A", L"", L"", true},
        FieldRow{"EngineWithoutExtension", "<engine>libqorv_fil_stub</engine>", true, L"",
                 L"libqorv_fil_stub", L"", true},
        FieldRow{"EngineMissingFile", "<engine>absent.so</engine>", false, L"", L"absent.so", L"",
                 true},
        FieldRow{"EngineInSubFolderAbsent", "<engine>../libqorv_fil_stub.so</engine>", false, L"",
                 L"../libqorv_fil_stub.so", L"", true},
        FieldRow{"RepeatedElementOverwrites", "<name>A</name><name>B</name>" + kEngine, true, L"B",
                 L"libqorv_fil_stub.so", L"", true},
        FieldRow{"LaterEmptyEngineKeepsEarlier", kEngine + "<engine></engine>", true, L"",
                 L"libqorv_fil_stub.so", L"", true},
        FieldRow{"NestedElementsIgnored", "<group><name>Inner</name><engine>x.so</engine></group>",
                 false, L"", L"", L"", true},
        FieldRow{"CdataStagingAsIs", kEngine + "<staging><![CDATA[ <cast/> ]]></staging>", true,
                 L"", L"libqorv_fil_stub.so", L" <cast/> ", true},
        FieldRow{"TextStagingTrimmed", kEngine + "<staging>\n  plain  \n</staging>", true, L"",
                 L"libqorv_fil_stub.so", L"plain", true},
        FieldRow{"StagingWithChildrenRaw",
                 kEngine + "<staging>\n <set model=\"r.bm\"/>\n</staging>", true, L"",
                 L"libqorv_fil_stub.so", L"<staging>\n <set model=\"r.bm\"/>\n</staging>", true},
        FieldRow{"StagingWithAttributesNotFound",
                 kEngine + "<staging kind=\"x\">\n <set/>\n</staging>", true, L"",
                 L"libqorv_fil_stub.so", L"", true},
        FieldRow{"RawFromFirstStartToLastEnd",
                 kEngine + "<staging><a/></staging><staging><b/></staging>", true, L"",
                 L"libqorv_fil_stub.so", L"<staging><a/></staging><staging><b/></staging>", true}),
    [](const ::testing::TestParamInfo<FieldRow> &info) { return std::string(info.param.label); });

TEST_F(FilFolder, AllTextFieldsAndAbsoluteFolder) {
    qorv::FilProcess fil;
    // The caption bytes E3 82 B9, E3 82 BF and E3 83 96 are UTF-8 for U+30B9, U+30BF and U+30D6,
    // the three characters expected below.
    const std::wstring path =
        Write("full.fil", Description("<name>Stub</name><caption>\xE3\x82\xB9\xE3\x82\xBF\xE3\x83"
                                      "\x96</caption><description>D</description>" +
                                      kEngine + "<icon>i.png</icon><help>h.html</help>"));
    ASSERT_TRUE(fil.LoadFil(path.c_str()));
    EXPECT_EQ(std::wstring(fil.GetFilCaption()), L"\x30B9\x30BF\x30D6");
    EXPECT_EQ(std::wstring(fil.GetFilDescription()), L"D");
    EXPECT_EQ(std::wstring(fil.GetFilIcon()), L"i.png");
    EXPECT_EQ(std::wstring(fil.GetFilHelp()), L"h.html");
    EXPECT_EQ(std::wstring(fil.GetFilPath()), Folder());
}

TEST_F(FilFolder, RawStagingDecodedByTheDeclaredEncoding) {
    // The child element forces the raw extraction, so the rows test how the text cut from the file
    // is decoded.
    const std::string staging = "<staging><c n=\"\xE3\x82\xA2\xE3\x82\xAD\"/></staging>";
    struct Row {
        std::string declaration;
        std::wstring expected;
    };
    const std::vector<Row> rows = {
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n",
         L"<staging><c n=\"\x30A2\x30AD\"/></staging>"},
        // The name in any case, and a document that names no encoding, are UTF-8 to the XML
        // reader: the staging is read so too, not as Shift-JIS (which would give
        // U+7E67 U+FF62 U+7E67 U+FF6D for these bytes).
        {"<?xml version=\"1.0\" encoding=\"utf-8\"?>\n",
         L"<staging><c n=\"\x30A2\x30AD\"/></staging>"},
        {"<?xml version=\"1.0\"?>\n", L"<staging><c n=\"\x30A2\x30AD\"/></staging>"},
        {"", L"<staging><c n=\"\x30A2\x30AD\"/></staging>"},
    };
    for (const Row &row : rows) {
        qorv::FilProcess fil;
        const std::wstring path = Write("enc.fil", Description(kEngine + staging, row.declaration));
        EXPECT_TRUE(fil.LoadFil(path.c_str())) << row.declaration;
        EXPECT_EQ(std::wstring(fil.GetFilStaging()), row.expected) << row.declaration;
    }
    // A Shift-JIS description decodes right.
    qorv::FilProcess fil;
    // In Shift-JIS the two letters are 83 41 and 83 4C. The second bytes are also the ASCII
    // letters A and L, so a wrong decoder would leave stray letters in the attribute.
    const std::wstring path =
        Write("sjis.fil", Description(kEngine + "<staging><c n=\"\x83\x41\x83\x4C\"/></staging>",
                                      "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\n"));
    EXPECT_TRUE(fil.LoadFil(path.c_str()));
    EXPECT_EQ(std::wstring(fil.GetFilStaging()), L"<staging><c n=\"\x30A2\x30AD\"/></staging>");
}

// A description in any encoding the XML reader reads, as its declaration or its byte-order mark
// says, gives its staging (and its caption) in that encoding: UTF-16 either way round, with or
// without a mark, and ISO-2022-JP ("アキ" is ESC $ B, 25 22 25 2D, ESC ( B there).
TEST_F(FilFolder, StagingOfADescriptionInUtf16OrIso2022JpIsReadInItsEncoding) {
    // Builds a file from ASCII text in which each @ marks the place of the Japanese letters. The
    // units are made first and split into bytes last, so one flag sets the byte order of the mark,
    // the markup and the letters alike.
    const auto utf16 = [](const std::string &ascii, const std::u16string &japanese, bool little,
                          bool mark) {
        std::u16string units;
        if (mark)
            units += u'\xFEFF';
        for (const char c : ascii) {
            if (c == '@')
                units += japanese; // where the Japanese letters stand
            else
                units += static_cast<char16_t>(static_cast<unsigned char>(c));
        }
        std::string bytes;
        for (const char16_t unit : units) {
            // For U+30A2 high is 30 and low is A2: little-endian writes A2 30, big-endian 30 A2.
            // The mark comes out as FF FE or FE FF in the same way.
            const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
            bytes += little ? std::string{low, high} : std::string{high, low};
        }
        return bytes;
    };
    // The caption is plain element text and the staging has a child element, so one file tests
    // both the parsed and the raw road.
    const std::string body = "<filDescription>\n<caption>@</caption>" + kEngine +
                             "<staging><c n=\"@\"/></staging></filDescription>\n";
    // The second byte of the first letter, 22, is also the ASCII quotation mark. Inside the
    // attribute it would end the value early if the bytes were parsed before being decoded.
    const std::string jis = "\x1B$B\x25\x22\x25\x2D\x1B(B";
    std::string iso = "<?xml version=\"1.0\" encoding=\"ISO-2022-JP\"?>\n" + body;
    // The loop ends because the replacement holds no @ itself.
    for (std::size_t at; (at = iso.find('@')) != std::string::npos;)
        iso.replace(at, 1, jis);
    const struct {
        const char *what;
        std::string bytes;
    } cases[] = {
        {"UTF-16LE with its mark", utf16("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n" + body,
                                         u"\x30A2\x30AD", true, true)},
        {"UTF-16BE with its mark", utf16("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n" + body,
                                         u"\x30A2\x30AD", false, true)},
        {"UTF-16LE without a mark", utf16("<?xml version=\"1.0\" encoding=\"UTF-16LE\"?>\n" + body,
                                          u"\x30A2\x30AD", true, false)},
        {"ISO-2022-JP", iso},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        qorv::FilProcess fil;
        const std::wstring path = Write("wide.fil", c.bytes);
        ASSERT_TRUE(fil.LoadFil(path.c_str()));
        EXPECT_EQ(std::wstring(fil.GetFilCaption()), L"\x30A2\x30AD");
        EXPECT_EQ(std::wstring(fil.GetFilStaging()), L"<staging><c n=\"\x30A2\x30AD\"/></staging>");
    }
}

TEST_F(FilFolder, SecondLoadOverwritesOnlyGivenFields) {
    // The same object takes all three loads, so a field that a description leaves out shows the
    // value of an earlier load.
    qorv::FilProcess fil;
    const std::wstring first =
        Write("first.fil", Description("<name>One</name><caption>C</caption>" + kEngine +
                                       "<staging><![CDATA[S1]]></staging><OnMenu>false</OnMenu>"));
    ASSERT_TRUE(fil.LoadFil(first.c_str()));
    // The second gives no staging element: the text left from before stays, and keeps the raw
    // extraction from running (a "<staging>" in a comment would be found otherwise).
    const std::wstring second = Write(
        "second.fil", Description("<!-- <staging>raw</staging> --><name>Two</name>" + kEngine));
    ASSERT_TRUE(fil.LoadFil(second.c_str()));
    EXPECT_EQ(std::wstring(fil.GetFilName()), L"Two");
    EXPECT_EQ(std::wstring(fil.GetFilCaption()), L"C");
    EXPECT_EQ(std::wstring(fil.GetFilStaging()), L"S1");
    // The default of true holds for a new object only; here the false of the first load stays,
    // since the second description has no OnMenu element.
    EXPECT_FALSE(fil.GetFilOnMenu());
    // A third whose staging element holds children replaces it with its raw text.
    const std::wstring third = Write("third.fil", Description(kEngine + "<staging><x/></staging>"));
    ASSERT_TRUE(fil.LoadFil(third.c_str()));
    EXPECT_EQ(std::wstring(fil.GetFilStaging()), L"<staging><x/></staging>");
    EXPECT_EQ(std::wstring(fil.GetFilName()), L"Two");
}

// ---- library path ----

TEST_F(FilFolder, LibraryNamedDirectlyInAnyCase) {
    Link(StubLibrary(), "Stub.SO");
    // Both names are links to the same stub. No description is read on this road, so the name
    // comes from the file name up to its last dot: Stub.SO gives Stub. The staging stays empty and
    // the menu flag true.
    for (const char *name : {"libqorv_fil_stub.so", "Stub.SO"}) {
        qorv::FilProcess fil;
        const std::wstring path = Wide(dir.file(name));
        ASSERT_TRUE(fil.LoadFil(path.c_str())) << name;
        const std::wstring file = Wide(name);
        EXPECT_EQ(std::wstring(fil.GetFilEngine()), file);
        EXPECT_EQ(std::wstring(fil.GetFilName()), file.substr(0, file.rfind(L'.')));
        EXPECT_EQ(std::wstring(fil.GetFilPath()), Folder());
        EXPECT_EQ(std::wstring(fil.GetFilStaging()), L"");
        EXPECT_TRUE(fil.GetFilOnMenu());
    }
}

TEST_F(FilFolder, LibraryWithoutTheEntryIsUnloaded) {
    const std::string path = dir.file("noexport.so");
    // The library is reached once by its own path and once through a description, since either
    // road must reject it.
    for (const std::wstring &load :
         {Wide(path), Write("noexport.fil", Description("<engine>noexport.so</engine>"))}) {
        qorv::FilProcess fil;
        EXPECT_FALSE(fil.LoadFil(load.c_str()));
        EXPECT_FALSE(fil.CanFilBeUsed());
        // RTLD_NOLOAD loads nothing and gives a handle only for a library already in the process.
        // The check runs while fil still lives, so a null result shows that LoadFil let the
        // library go and not the destructor.
        EXPECT_EQ(dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr)
            << "the library stays loaded";
    }
}

TEST_F(FilFolder, LibraryIsNotLookedUpOutsideTheDescriptionFolder) {
    // The stub lies in the current folder only.
    qorvtest::TempDir other;
    const std::wstring path =
        Wide(other.write("elsewhere.fil", Description("<engine>libqorv_fil_stub.so</engine>")));
    char saved[4096];
    ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    qorv::FilProcess fil;
    // The current folder belongs to the whole process. The result is kept and checked only after
    // the old folder is back, so a failure here does not leave later tests in a temporary folder.
    const bool loaded = fil.LoadFil(path.c_str());
    ASSERT_EQ(chdir(saved), 0);
    EXPECT_FALSE(loaded);
}

// A relative description path: ctest runs this from bin/ and, as its own test, from
// bin/plugins/test/ (QORV_FIL_RELATIVE names the description from there).
TEST(RelativeDescription, FolderMadeAbsolute) {
    // With the variable set, a file that cannot be opened is a failure. Without it the test is
    // skipped, as the default path fits only a run from bin/.
    const char *relative = std::getenv("QORV_FIL_RELATIVE");
    const std::string name = relative != nullptr ? relative : "plugins/test/fil_stub/stub.fil";
    std::ifstream probe(name);
    if (!probe && relative == nullptr)
        GTEST_SKIP() << name << " is not below the current folder";
    ASSERT_TRUE(probe) << name;
    qorv::FilProcess fil;
    ASSERT_TRUE(fil.LoadFil(Wide(name).c_str()));
    EXPECT_EQ(std::wstring(fil.GetFilPath()), Wide(StubFolder() + "/"));
    EXPECT_EQ(std::wstring(fil.GetFilName()), L"Stub");
    // Conversions work from any current folder afterwards.
    char saved[4096];
    ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
    // From the root folder a relative path kept since the load would no longer lead to the library
    // or the description.
    ASSERT_EQ(chdir("/"), 0);
    const int size = fil.GetQorvScript(L"x", -1, -1, nullptr, 0);
    ASSERT_EQ(chdir(saved), 0);
    EXPECT_GT(size, 0);
}

// ---- malformed descriptions ----

TEST_F(FilFolder, MalformedDescriptionThrows) {
    // In turn a root that is never closed, an end tag that does not match, and an empty file. The
    // first names a library that is present, so a false from CanFilBeUsed shows that nothing stays
    // bound when parsing fails.
    const std::vector<std::string> texts = {
        "<filDescription><engine>libqorv_fil_stub.so</engine>",
        "<filDescription><name>a</nom></filDescription>",
        "",
    };
    for (const std::string &text : texts) {
        qorv::FilProcess fil;
        const std::wstring path = Write("bad.fil", text);
        // A try block instead of EXPECT_THROW, because the message is examined as well.
        try {
            fil.LoadFil(path.c_str());
            ADD_FAILURE() << "no exception for: " << text;
        } catch (const qorv::QorvException &e) {
            ASSERT_NE(e.GetMessage(), nullptr);
            // Searching backwards from position 0 can match only at the very beginning, so this is
            // a prefix test and leaves the rest of the message open.
            EXPECT_EQ(std::string(e.GetMessage()).rfind("The exception was generated in '", 0), 0u)
                << e.GetMessage();
        }
        EXPECT_FALSE(fil.CanFilBeUsed());
    }
}

TEST_F(FilFolder, MissingDescriptionIsFalse) {
    qorv::FilProcess fil;
    // A file that is not there and a null path are both reported by false, unlike malformed
    // content, which throws.
    EXPECT_FALSE(fil.LoadFil(Wide(dir.file("absent.fil")).c_str()));
    EXPECT_FALSE(fil.LoadFil(nullptr));
}

// ---- conversion ----

// The stub's output for `lines` (written by hand from the converter's range rules).
std::wstring Stub(std::size_t stagingLength, const std::vector<std::wstring> &lines) {
    // A staging length of 2 with the lines a and b gives 21 + 13 + 5 + 5 = 44 characters, line
    // ends counted and the terminator not.
    std::wstring text =
        L"//! QORV Version 3.0\n// staging " + std::to_wstring(stagingLength) + L"\n";
    for (const std::wstring &line : lines)
        text += line + L"\n";
    return text;
}

// Both calls of the protocol; checks that the filling call fits the sizing call.
std::wstring Convert(qorv::FilProcess &fil, const std::wstring &input, int start, int end) {
    // With a null buffer and capacity 0 the call returns the size needed, terminator included: 45
    // for a text of 44 characters.
    const int size = fil.GetQorvScript(input.c_str(), start, end, nullptr, 0);
    EXPECT_GT(size, 0);
    // EXPECT does not stop the function, so this keeps a zero or negative size away from the
    // buffer arithmetic below.
    if (size <= 0)
        return L"";
    // Four more characters than the capacity told to the plug-in, all filled with #. For a size of
    // 45 the text takes 0 to 43 and the terminator 44, and index 45 must still hold its #.
    std::vector<wchar_t> buffer(static_cast<std::size_t>(size) + 4, L'#');
    const int length =
        fil.GetQorvScript(input.c_str(), start, end, buffer.data(), static_cast<std::size_t>(size));
    EXPECT_EQ(length, size - 1);
    EXPECT_EQ(buffer[static_cast<std::size_t>(size) - 1], L'\0');
    EXPECT_EQ(buffer[static_cast<std::size_t>(size)], L'#') << "wrote past the size";
    return std::wstring(buffer.data());
}

// start and end count lines from 1, both included, and -1 stands for a mark that is not given.
// lines is what the stub writes after its two heading lines.
struct RangeRow {
    const char *label;
    int start;
    int end;
    std::vector<std::wstring> lines;
};

void PrintTo(const RangeRow &row, std::ostream *out) {
    *out << row.label;
}

class Ranges : public FilFolder, public ::testing::WithParamInterface<RangeRow> {};

TEST_P(Ranges, Row) {
    const RangeRow &row = GetParam();
    qorv::FilProcess fil;
    const std::wstring path =
        Write("r.fil", Description(kEngine + "<staging><![CDATA[S]]></staging>"));
    ASSERT_TRUE(fil.LoadFil(path.c_str()));
    // The staging is the one character S, hence the length 1. The LF after 5 closes that line and
    // does not open a sixth.
    EXPECT_EQ(Convert(fil, L"1\n2\n3\n4\n5\n", row.start, row.end), Stub(1, row.lines));
}

// playfromhere() stands before line start and end() after line end, so 2 and 3 enclose exactly
// those two lines. An end of 6, one past the five lines, still gives end() at the close of the
// text, while 7 gives none. With both at 1 the marks enclose the first line alone.
INSTANTIATE_TEST_SUITE_P(
    Table, Ranges,
    ::testing::Values(
        RangeRow{"None", -1, -1, {L"// 1", L"// 2", L"// 3", L"// 4", L"// 5"}},
        RangeRow{"TwoToThree",
                 2,
                 3,
                 {L"// 1", L"playfromhere()", L"// 2", L"// 3", L"end()", L"// 4", L"// 5"}},
        RangeRow{
            "StartOnly", 4, -1, {L"// 1", L"// 2", L"// 3", L"playfromhere()", L"// 4", L"// 5"}},
        RangeRow{"EndIsLast", -1, 5, {L"// 1", L"// 2", L"// 3", L"// 4", L"// 5", L"end()"}},
        RangeRow{"EndOneBeyond", -1, 6, {L"// 1", L"// 2", L"// 3", L"// 4", L"// 5", L"end()"}},
        RangeRow{"EndTwoBeyond", -1, 7, {L"// 1", L"// 2", L"// 3", L"// 4", L"// 5"}},
        RangeRow{"FirstLineOnly",
                 1,
                 1,
                 {L"playfromhere()", L"// 1", L"end()", L"// 2", L"// 3", L"// 4", L"// 5"}}),
    [](const ::testing::TestParamInfo<RangeRow> &info) { return std::string(info.param.label); });

TEST_F(FilFolder, CrLfAndALoneCrBecomeLfBeforeTheCall) {
    qorv::FilProcess fil;
    const std::wstring path =
        Write("crlf.fil", Description(kEngine + "<staging><![CDATA[ab]]></staging>"));
    ASSERT_TRUE(fil.LoadFil(path.c_str()));
    // A CR followed by LF counts as one line end, so the two pairs give two lines with no empty
    // one between them.
    EXPECT_EQ(Convert(fil, L"a\r\nb\r\n", -1, -1), Stub(2, {L"// a", L"// b"}));
    // A lone CR ends a line too.
    EXPECT_EQ(Convert(fil, L"a\rb\r\n\r\nc", -1, -1), Stub(2, {L"// a", L"// b", L"// ", L"// c"}));
    // Two CRs in a row are two line ends, with an empty line between them that the stub also
    // writes out.
    EXPECT_EQ(Convert(fil, L"a\r\rb", -1, -1), Stub(2, {L"// a", L"// ", L"// b"}));
    // The same with the other entry.
    EXPECT_EQ(fil.GetQorvScriptNoSetup(L"a\r\nb", -1, -1, nullptr, 0),
              static_cast<int>(Stub(2, {L"// a", L"// b"}).size() + 1));
}

TEST_F(FilFolder, EmptyInputMakesNoCall) {
    // A library loaded directly has no staging text: any call would throw.
    qorv::FilProcess fil;
    ASSERT_TRUE(fil.LoadFil(Wide(dir.file("libqorv_fil_stub.so")).c_str()));
    // The range of 1 to 2 makes no difference when the text is empty or null.
    EXPECT_EQ(fil.GetQorvScript(L"", 1, 2, nullptr, 0), 0);
    EXPECT_EQ(fil.GetQorvScript(nullptr, 1, 2, nullptr, 0), 0);
    EXPECT_EQ(fil.GetQorvScriptNoSetup(L"", 1, 2, nullptr, 0), 0);
    // Without a converter nothing is called either.
    qorv::FilProcess unbound;
    // This object has had no LoadFil, so there is a text to convert but no function to call.
    EXPECT_EQ(unbound.GetQorvScript(L"x", -1, -1, nullptr, 0), 0);
}

TEST_F(FilFolder, PluginExceptionPassesWithTheBindingsLocation) {
    qorv::FilProcess fil;
    // Loading the library by its own path leaves the staging empty, which is the condition the
    // stub throws on.
    ASSERT_TRUE(fil.LoadFil(Wide(dir.file("libqorv_fil_stub.so")).c_str()));
    // The exception is caught and gone before the binding (and the library) goes.
    bool caught = false;
    try {
        fil.GetQorvScript(L"line", -1, -1, nullptr, 0);
    } catch (const qorv::QorvException &e) {
        caught = true;
        ASSERT_NE(e.GetMessage(), nullptr);
        EXPECT_STREQ(e.GetMessage(), "stub: the staging text is empty");
        std::vector<std::string> files;
        // The trail is a linked list that begins with the plug-in's file, where the exception was
        // thrown, followed by the binding that passed it on.
        for (const qorv::ExceptionLocation *at = e.GetTrail(); at != nullptr; at = at->next)
            files.push_back(at->file);
        // Stops a trail that is too short here, because files[1] is read below.
        ASSERT_GE(files.size(), 2u);
        EXPECT_NE(files.front().find("FilStubPlugin.cpp"), std::string::npos) << files.front();
        EXPECT_NE(files[1].find("script/FilProcess.cpp"), std::string::npos) << files[1];
    }
    EXPECT_TRUE(caught);
}

// ---- textfilter directive ----

struct FilterRow {
    const char *label;
    const wchar_t *input;
    const wchar_t *name;
    std::size_t restAt; // offset of the returned text in the input
};

void PrintTo(const FilterRow &row, std::ostream *out) {
    *out << row.label;
}

class TextFilter : public ::testing::TestWithParam<FilterRow> {};

TEST_P(TextFilter, Row) {
    const FilterRow &row = GetParam();
    qorv::FilProcess fil;
    // A value left from before, so that rows without a valid directive show the name being emptied
    // and not merely left alone.
    std::wstring name = L"stale";
    const wchar_t *rest = fil.GetTextFilter(row.input, name);
    EXPECT_EQ(name, row.name);
    // Pointers are compared, not texts: the result must point into the input itself. A restAt of 0
    // means the whole input is handed back.
    EXPECT_EQ(rest, row.input + row.restAt);
}

// In QuotedName the directive takes 22 characters and the two CR LF pairs 4, so the rest begins at
// 26. Blanks and tabs around the equals sign are passed over. The name runs to the last quotation
// mark of its line, so a quote inside it is kept, while a closing quote on the next line does not
// count. A name that is unquoted or empty, or a directive on the second line, gives the input back
// from offset 0.
INSTANTIATE_TEST_SUITE_P(
    Table, TextFilter,
    ::testing::Values(
        FilterRow{"QuotedName", L"//!textfilter=\"Plover\"\r\n\r\nA: hi\n", L"Plover", 26},
        FilterRow{"BlanksAndTabs", L"//! textfilter\t= \"My Fil\" \nX", L"My Fil", 27},
        FilterRow{"LastQuoteOfTheLine", L"//!textfilter=\"a\"b\"\nX", L"a\"b", 20},
        FilterRow{"NothingFollows", L"//!textfilter=\"P\"", L"P", 17},
        FilterRow{"OnlyLineEndsFollow", L"//!textfilter=\"P\"\n\r\n", L"P", 20},
        FilterRow{"Unquoted", L"//!textfilter=Plover\nX", L"", 0},
        FilterRow{"OneQuote", L"//!textfilter=\"P\nX\"", L"", 0},
        FilterRow{"EmptyName", L"//!textfilter=\"\"\nX", L"", 0},
        FilterRow{"SecondLine", L"A\n//!textfilter=\"P\"\n", L"", 0},
        FilterRow{"NoDirective", L"A: hi\n", L"", 0}),
    [](const ::testing::TestParamInfo<FilterRow> &info) { return std::string(info.param.label); });

TEST(TextFilterNull, NullInput) {
    qorv::FilProcess fil;
    std::wstring name = L"stale";
    // Null comes back as null, and the name is emptied all the same.
    EXPECT_EQ(fil.GetTextFilter(nullptr, name), nullptr);
    EXPECT_EQ(name, L"");
}

// ---- the stub's exports ----

TEST(StubExports, OnlyTheEntryAndTheException) {
    if (!qorvtest::HaveProgram("nm"))
        GTEST_SKIP() << "nm is not installed";
    // The options list the dynamic symbols, drop those the library merely imports, and demangle
    // the names so that the class can be found by its text.
    const auto result = qorvtest::RunProcess("nm", {"-D", "--defined-only", "-C", StubLibrary()});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::istringstream lines(result.out);
    std::string line;
    int entries = 0, exceptionSymbols = 0;
    while (std::getline(lines, line)) {
        if (line.empty())
            continue;
        // A line holds the address, a type letter and the name. The cut is at the second blank and
        // not the last, because a demangled name can hold blanks itself.
        const std::string name = line.substr(line.find(' ', line.find(' ') + 1) + 1);
        if (name == "fil_process")
            ++entries;
        else if (name.find("qorv::QorvException") != std::string::npos)
            ++exceptionSymbols;
        else
            ADD_FAILURE() << "exported: " << line;
    }
    EXPECT_EQ(entries, 1);
    // No exact number is asked for, as the symbols emitted for a class depend on the compiler.
    EXPECT_GT(exceptionSymbols, 0);
    // The second library has no entry point.
    const auto other = qorvtest::RunProcess("nm", {"-D", "--defined-only", NoExportLibrary()});
    ASSERT_EQ(other.exitCode, 0) << other.err;
    EXPECT_EQ(other.out.find("fil_process"), std::string::npos);
    EXPECT_NE(other.out.find("fil_convert"), std::string::npos);
}

// ---- qorv_fil ----

// The shipped staging saved as UTF-16 (with its mark) and as ISO-2022-JP, each declaring its
// encoding: qorv_fil converts a Japanese text through the real converter with it, as with the
// UTF-8 original; its cast comes from the staging, and the text is spoken.
TEST(QorvFilTool, AStagingInUtf16OrIso2022JpConvertsAsTheUtf8One) {
    const std::string pluginFolder = qorvtest::BinDir() + "/plugins/filter/Plover";
    std::ifstream in(pluginFolder + "/defaultFil.fil", std::ios::binary);
    ASSERT_TRUE(in) << pluginFolder;
    // The extra parentheses round the first argument keep the compiler from reading this as a
    // function declaration.
    const std::string original((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    const std::string utf8Declaration = "encoding=\"UTF-8\"";
    const std::size_t declaredAt = original.find(utf8Declaration);
    // A missing declaration fails here as well: find then gives npos, the largest value, which is
    // below no position.
    ASSERT_LT(declaredAt, original.find('\n')); // on the first line, as shipped
    // UTF-8 goes through the same steps as the other two, so trouble in the steps themselves shows
    // in that case too.
    for (const char *encoding : {"UTF-8", "UTF-16", "ISO-2022-JP"}) {
        SCOPED_TRACE(encoding);
        qorvtest::TempDir dir;
        // The engine is looked up beside the description, so the copy needs the library in its own
        // folder.
        ASSERT_EQ(
            symlink((pluginFolder + "/libPlover.so").c_str(), dir.file("libPlover.so").c_str()), 0);
        std::string declared = original;
        // Only the declared name changes here and the bytes are still UTF-8; iconv then brings
        // them in line with it.
        declared.replace(declaredAt, utf8Declaration.size(),
                         std::string("encoding=\"") + encoding + "\"");
        dir.write("utf8.fil", declared);
        // The system's own converter writes the copy.
        const auto converted =
            qorvtest::RunProcess("iconv", {"-f", "UTF-8", "-t", encoding, "-o",
                                           dir.file("stage.fil"), dir.file("utf8.fil")});
        ASSERT_EQ(converted.exitCode, 0) << converted.err;
        const std::string input =
            dir.write("in.fis", "A\xEF\xBC\x9A\xE3\x81\x93\xE3\x82\x93\xE3\x81\xAB\xE3\x81\xA1\xE3"
                                "\x81\xAF\xE3\x80\x82\n");
        const auto result = qorvtest::RunProcess(qorvtest::BinDir() + "/qorv_fil",
                                                 {"--fil", dir.file("stage.fil"), input});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        // A cast by the staging's own lines, and A speaks the words ("こんにちは。").
        EXPECT_NE(result.out.find("character: casting( name=A, model=sep30 )"), std::string::npos)
            << result.out;
        // The expected text stops before the Japanese full stop and asks for no closing quotation
        // mark, so the test leaves open how the converter ends the text.
        EXPECT_NE(
            result.out.find(
                "name=A, text=\"\xE3\x81\x93\xE3\x82\x93\xE3\x81\xAB\xE3\x81\xA1\xE3\x81\xAF"),
            std::string::npos)
            << result.out;
    }
}

TEST(QorvFilTool, ConvertsThroughBothCalls) {
    qorvtest::TempDir dir;
    const auto result =
        qorvtest::RunProcess(qorvtest::BinDir() + "/qorv_fil",
                             {"--fil", StubFolder() + "/stub.fil", "--start", "2", "--end", "3",
                              qorvtest::TestsDir() + "/data/fil/in.fis"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // The staging text of stub.fil is 104 characters long, tags included.
    const std::string expected = "//! QORV Version 3.0\n"
                                 "// staging 104\n"
                                 "// \xE3\x82\xA2\xE3\x82\xAD\xEF\xBC\x9A\xE3\x81\x8A\xE3\x81\xAF"
                                 "\xE3\x82\x88\xE3\x81\x86\n"
                                 "playfromhere()\n";
    // substr stops at the end of a shorter string, so a short output fails the comparison and does
    // not throw.
    ASSERT_EQ(result.out.substr(0, expected.size()), expected);
    const std::string script = dir.write("out.qorv3", result.out);
    // This needs no check for npos, because the prefix just compared ends with the same mark.
    const std::size_t play = result.out.find("playfromhere()\n");
    const std::size_t end = result.out.find("end()\n");
    ASSERT_NE(end, std::string::npos);
    // Lines 2 and 3 lie between the marks, lines 4 and 5 after end().
    const std::string between = result.out.substr(play, end - play);
    // The piece begins at playfromhere() and stops before end(), so the mark and its two lines
    // make 3 line ends.
    EXPECT_EQ(std::count(between.begin(), between.end(), '\n'), 3);
    const std::string after = result.out.substr(end);
    // Here the 3 line ends are those of end() itself and of the two lines left over.
    EXPECT_EQ(std::count(after.begin(), after.end(), '\n'), 3);

    const auto dump =
        qorvtest::RunProcess(qorvtest::BinDir() + "/qorv_parse_dump", {"--text", script});
    ASSERT_EQ(dump.exitCode, 0) << dump.err;
    const std::size_t dumpPlay = dump.out.find("record direct playfromhere");
    // The blank after end keeps a longer word with the same beginning from matching.
    const std::size_t dumpEnd = dump.out.find("record direct end ");
    EXPECT_NE(dumpPlay, std::string::npos) << dump.out;
    EXPECT_NE(dumpEnd, std::string::npos) << dump.out;
    EXPECT_LT(dumpPlay, dumpEnd) << dump.out;
}

// The shipped plug-in on the host's road: a 2,000-character line and lines ended by a CR alone
// come through whole (the plug-in speaks a long line in pieces, in order), and the parser reads
// every piece back.
TEST(QorvFilTool, LongLinesAndEveryLineEndComeThroughThePluginWhole) {
    qorvtest::TempDir dir;
    std::string words;
    for (int i = 0; i < 2000; ++i)
        words += "\xE3\x81\x82"; // あ
    // The first line ends with a CR alone and the second with CR LF. B becomes a speaker of its
    // own only if the lone CR counts as a line end.
    const std::string input =
        dir.write("long.txt", "A:" + words + "\rB:\xE3\x81\xAF\xE3\x81\x84\r\n");
    const auto result = qorvtest::RunProcess(
        qorvtest::BinDir() + "/qorv_fil",
        {"--fil", qorvtest::BinDir() + "/plugins/filter/Plover/defaultFil.fil", input});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // The texts A speaks, joined, are the line.
    const std::string a = "talk( name=A, text=\"";
    std::string spoken;
    // The search text ends with the opening quotation mark, so from is the first byte spoken and
    // the next quotation mark closes the piece. The pieces are joined with nothing between them,
    // so a dropped or repeated one changes the length.
    for (std::size_t at = result.out.find(a); at != std::string::npos;
         at = result.out.find(a, at + 1)) {
        const std::size_t from = at + a.size();
        spoken += result.out.substr(from, result.out.find('"', from) - from);
    }
    EXPECT_EQ(spoken, words);
    EXPECT_NE(result.out.find("talk( name=B, text=\"\xE3\x81\xAF\xE3\x81\x84\","),
              std::string::npos)
        << result.out;
    const std::string script = dir.write("out.qorv3", result.out);
    const auto dump =
        qorvtest::RunProcess(qorvtest::BinDir() + "/qorv_parse_dump", {"--text", script});
    ASSERT_EQ(dump.exitCode, 0) << dump.err;
    // The bracket is left open in the search text because level names are padded with blanks
    // before it closes.
    EXPECT_EQ(dump.out.find("[ERROR"), std::string::npos) << dump.out;
    EXPECT_EQ(dump.out.find("[WARNING"), std::string::npos) << dump.out;
}

TEST(QorvFilTool, ErrorsAndTheExceptionText) {
    qorvtest::TempDir dir;
    const std::string input = dir.write("in.fis", "a\nb\n");
    const std::string tool = qorvtest::BinDir() + "/qorv_fil";
    // The exit codes checked here are 2 when --fil is not given, 1 when loading fails, 3 when the
    // plug-in throws and 0 on success.
    EXPECT_EQ(qorvtest::RunProcess(tool, {input}).exitCode, 2);
    EXPECT_EQ(qorvtest::RunProcess(tool, {"--fil", dir.file("none.fil"), input}).exitCode, 1);
    // The library is never looked up through LD_LIBRARY_PATH or the current folder.
    const std::string elsewhere =
        dir.write("elsewhere.fil", "<filDescription><engine>libqorv_fil_stub.so</engine>"
                                   "<staging>s</staging></filDescription>");
    qorvtest::ProcessOptions options;
    options.folder = StubFolder();
    // The dynamic linker reads this variable when a process starts, so it is set for the child and
    // not in the test itself. The description carries a staging text, so the stub, if it were
    // found, would not throw for want of one.
    options.setEnv["LD_LIBRARY_PATH"] = StubFolder();
    EXPECT_EQ(qorvtest::RunProcess(tool, {"--fil", elsewhere, input}, options).exitCode, 1);
    // The current folder stays set. This is the counterpart: the description lies beside its
    // library, so the same tool and input succeed.
    options.setEnv.clear();
    EXPECT_EQ(
        qorvtest::RunProcess(tool, {"--fil", StubFolder() + "/stub.fil", input}, options).exitCode,
        0);
    // A library named directly has no staging text: the stub throws.
    const auto thrown = qorvtest::RunProcess(tool, {"--fil", StubLibrary(), input});
    EXPECT_EQ(thrown.exitCode, 3);
    EXPECT_NE(thrown.err.find("stub: the staging text is empty"), std::string::npos) << thrown.err;
    // The binding's source file must appear too, so the error output has to carry the trail and
    // not the message alone.
    EXPECT_NE(thrown.err.find("script/FilProcess.cpp"), std::string::npos) << thrown.err;
}

} // namespace
