// Plug-in search and descriptions of the player's FIL engine, on trees of two roots.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fcntl.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>

#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/sax/SAXException.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLException.hpp>

#include "ChildCost.h"
#include "ConfiguredLanguage.h"
#include "ExecutionFolder.h"
#include "FilTestTree.h"
#include "RunProcess.h"
#include "TempDir.h"
#include "foundation/Log.h"
#include "XmlBoundsCases.h"
#include "foundation/XMLParser.h"
#include "tests/fuzz/XmlDifferential.h"
#include "frontend/core/xml/QorvplXml.h"
#include "frontend/core/Fil.h"
#include "frontend/core/FilEngine.h"

namespace {

using qorvpltest::Box;
using qorvpltest::ConfiguredLanguage;
using qorvpltest::Description;
using qorvpltest::ErrorBox;
using qorvpltest::FilTree;
using qorvpltest::ScriptedBoxes;
using qorvpltest::Utf8;
using qorvpltest::Wide;

// Goes through the engine's list by index, so the tests see its order and any name that occurs
// twice; FindFil would show neither.
std::vector<std::wstring> Names(const qorvpl::FilEngine &engine) {
    std::vector<std::wstring> names;
    for (int i = 0; i < engine.Count(); ++i)
        names.push_back(engine.At(i).GetName());
    return names;
}

// The tree gets its paths only when it is made, so both the building and the expected boxes are
// functions that take the tree.
struct TreeCase {
    const char *label;
    std::function<void(FilTree &)> build;
    // This is false only where neither root has a plugins/filter folder. A search that finds the
    // folder but no usable plug-in still returns true.
    bool searchResult;
    std::vector<std::wstring> names;
    //! Expected shown.log lines; may name the tree's paths.
    std::function<std::vector<std::string>(const FilTree &)> shown;
};

std::vector<std::string> NoBoxes(const FilTree &) {
    return {};
}

TEST(FilEngine, TreesLoadTheirPluginsInOrder) {
    // The boxes are compared word for word, so the language must be fixed before the first search.
    const ConfiguredLanguage english("English");
    const std::vector<TreeCase> cases = {
        {"same name in both roots: both load, the first root's comes first",
         [](FilTree &t) {
             // The second root's plug-in is written first and its folder name sorts first. It
             // still has to come last, so neither the order of creation nor the folder name
             // outranks the order of the roots.
             t.Plugin(1, "a", "Echo", "echo");
             t.Plugin(0, "z", "Echo", "echo");
             t.Plugin(0, "b", "Again", "again");
         },
         true,
         {L"Again", L"Echo", L"Echo"},
         NoBoxes},
        {"folders sorted by name, *.fil in any case, other files ignored",
         [](FilTree &t) {
             // Folder b is made before a, and the expected order is the reverse, so the list can't
             // simply follow the order of creation.
             t.Add(0, "b", "UPPER.FIL", Description("Upper", "libfil_echo.so"), "echo");
             t.Add(0, "b", "notes.txt", "not a description");
             t.Plugin(0, "a", "Lower", "echo");
         },
         true,
         {L"Lower", L"Upper"},
         NoBoxes},
        {"two descriptions share one library",
         [](FilTree &t) {
             t.Add(0, "p", "one.fil", Description("One", "libfil_echo.so"), "echo");
             // This one brings no library and names it without the ending .so. It has to find the
             // file that the first description put into the same folder.
             t.Add(0, "p", "two.fil", Description("Two", "libfil_echo"));
         },
         true,
         {L"One", L"Two"},
         NoBoxes},
        {"a broken library is skipped with a box, the others load",
         [](FilTree &t) {
             t.Plugin(0, "a", "First", "echo");
             t.Add(0, "b", "broken.fil", Description("Broken", "libbroken.so"));
             // The file exists but is no shared library, so loading fails for another reason than
             // a missing file, and the message is the short one without advice.
             t.Root(0).write("plugins/filter/b/libbroken.so", "no ELF here");
             t.Plugin(1, "c", "Last", "echo");
         },
         true,
         {L"First", L"Last"},
         [](const FilTree &t) {
             return std::vector<std::string>{
                 Box(L"It failed in loading [" + t.Folder(0, "b") + L"/libbroken.so].")};
         }},
        {"a description naming a missing library, and one naming a .dll",
         [](FilTree &t) {
             t.Add(0, "a", "gone.fil", Description("Gone", "libgone.so"));
             // A backslash in the engine's name is taken as a folder separator: the path in the
             // box reads /sub/X.dll, while the advice repeats the name as the description wrote
             // it.
             t.Add(0, "b", "win.fil", Description("Win", "sub\\X.dll"));
             t.Plugin(0, "c", "Echo", "echo");
         },
         true,
         {L"Echo"},
         [](const FilTree &t) {
             return std::vector<std::string>{
                 Box(L"It failed in loading [" + t.Folder(0, "a") +
                     L"/libgone.so]: there is no such file. A staging's folder holds its "
                     L"description and the converter library that its <engine> names; copy "
                     L"libgone.so there beside it."),
                 Box(L"It failed in loading [" + t.Folder(0, "b") +
                     L"/sub/X.dll]: there is no such file. A staging's folder holds its "
                     L"description and the converter library that its <engine> names; copy "
                     L"sub\\\\X.dll there beside it.")};
         }},
        {"a library without fil_process",
         [](FilTree &t) {
             // The library loads but does not export the function the engine calls. It is refused
             // with a message of its own, and the search goes on to the next folder.
             t.Plugin(0, "a", "NoExport", "noexport");
             t.Plugin(0, "b", "Echo", "echo");
         },
         true,
         {L"Echo"},
         [](const FilTree &t) {
             return std::vector<std::string>{Box(L"[" + t.Folder(0, "a") +
                                                 L"/libfil_noexport.so]:The GetProcAddress "
                                                 L"function failed. ")};
         }},
        {"descriptions that are no XML or have no filDescription are skipped silently",
         [](FilTree &t) {
             // The first text is cut off before its end tag and the second has no filDescription.
             // In the third the element lies below another root and its name one level deeper
             // still; the first name in document order counts, so Second is ignored.
             t.Add(0, "a", "bad.fil", "<filDescription><name>Bad</name>", "echo");
             t.Add(0, "a", "other.fil", "<other><name>Other</name></other>", "echo");
             t.Add(0, "b", "deep.fil",
                   "<outer><filDescription><wrap><name>Deep</name></wrap><engine>"
                   "libfil_echo.so</engine><name>Second</name></filDescription></outer>",
                   "echo");
         },
         true,
         {L"Deep"},
         NoBoxes},
        {"no plugins/filter under either root",
         [](FilTree &t) { t.Root(0).write("plugins/other/x.fil", "<filDescription/>"); },
         false,
         {},
         [](const FilTree &) {
             return std::vector<std::string>{ErrorBox(qorvpl::STR_ERR_FIL_FIND)};
         }},
        {"plug-in folders without descriptions",
         [](FilTree &t) {
             t.Root(0).write("plugins/filter/a/readme.txt", "x");
             t.Root(1).write("plugins/filter/b/lib.so", "x");
             // A description lying directly in plugins/filter does not count; only those inside a
             // folder below it are read. The list stays empty, which has a different message from
             // a missing plugins/filter.
             t.Root(1).write("plugins/filter/top.fil", Description("Top", "libfil_echo.so"));
         },
         true,
         {},
         [](const FilTree &) {
             return std::vector<std::string>{ErrorBox(qorvpl::STR_ERR_NOT_FIL)};
         }},
    };
    for (const TreeCase &c : cases) {
        SCOPED_TRACE(c.label);
        FilTree tree;
        c.build(tree);
        // Installed after the tree is built and before the search, so the list holds the boxes of
        // this search alone.
        ScriptedBoxes boxes(qorvpltest::Oks());
        qorvpl::FilEngine engine;
        EXPECT_EQ(engine.SearchPluginsIn(tree.RootW(0), tree.RootW(1)), c.searchResult);
        EXPECT_EQ(Names(engine), c.names);
        EXPECT_EQ(boxes.Shown(), c.shown(tree));
    }
}

// A refused library is written in the log at once, and its box, in the configured language,
// goes to the notice handler (the program shows it once its show has started) instead of
// being shown during the search.
TEST(FilEngine, ARefusedLibraryIsLoggedAndItsBoxFollowsTheConfiguredLanguage) {
    // Each pair of rows tells the same fault in two languages. The log words stay the same,
    // because only the box follows the configured language.
    struct Case {
        const char *language;
        const char *library; // the staging folder's library file, empty: none
        std::wstring box;    // "@" is the library's path
        const char *logged;
    };
    const std::vector<Case> cases = {
        {"Japanese", "",
         L"「@」の読み込みに失敗しました: "
         L"ファイルがありません。演出のフォルダには、その説明ファイル"
         L"と、<engine> に書かれた変換ライブラリを置きます。libgone.so "
         L"をその横にコピーしてください。",
         "is not there"},
        {"English", "",
         L"It failed in loading [@]: there is no such file. A staging's folder holds its "
         L"description and the converter library that its <engine> names; copy libgone.so "
         L"there beside it.",
         "is not there"},
        {"Japanese", "no ELF here", L"「@」の読み込みに失敗しました。", "cannot be loaded"},
        {"English", "no ELF here", L"It failed in loading [@].", "cannot be loaded"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + c.logged);
        const ConfiguredLanguage language(c.language);
        FilTree tree;
        tree.Add(0, "a", "gone.fil", Description("Gone", "libgone.so"));
        // Without this write the library is missing; with it the file is there but can't be
        // loaded. The two faults have different words in the box and in the log.
        if (c.library[0] != '\0')
            tree.Root(0).write("plugins/filter/a/libgone.so", c.library);
        // A good plug-in that comes after the refused one shows that the search went on.
        tree.Plugin(0, "b", "Echo", "echo");
        ScriptedBoxes boxes(qorvpltest::Oks());
        qorvpl::FilEngine engine;
        std::vector<std::wstring> notices;
        // Set before the search, since the refusals arise during it.
        engine.SetNoticeHandler([&](const std::wstring &notice) {
            // The log line is there before the box is handed on.
            EXPECT_NE(language.LogText().find(std::string("' ") + c.logged), std::string::npos);
            notices.push_back(notice);
        });
        ASSERT_TRUE(engine.SearchPluginsIn(tree.RootW(0), L""));
        EXPECT_EQ(Names(engine), std::vector<std::wstring>{L"Echo"});
        // With the handler in place, nothing may be shown as a box while the search runs.
        EXPECT_TRUE(boxes.Shown().empty());
        std::wstring box = c.box;
        const std::wstring library = tree.Folder(0, "a") + L"/libgone.so";
        // The path is known only now that the tree exists, so it takes the place of the @ in the
        // expected box.
        box.replace(box.find(L'@'), 1, library);
        EXPECT_EQ(notices, std::vector<std::wstring>{box});
        const std::string log = language.LogText();
        EXPECT_NE(log.find("[WARNING]"), std::string::npos) << log;
        EXPECT_NE(log.find("qorvpl: The staging '" + Utf8(tree.Folder(0, "a")) +
                           "/gone.fil' is left out: its converter library '" + Utf8(library) +
                           "' " + c.logged + "."),
                  std::string::npos)
            << log;
    }
}

// The second root's folder sorts before the first root's, so an engine that went by folder name
// alone would pick the wrong plug-in. The names match by exact letter case: "echo" finds nothing.
TEST(FilEngine, TheFirstRootWinsForOneName) {
    FilTree tree;
    tree.Plugin(0, "z", "Echo", "echo");
    tree.Plugin(1, "a", "Echo", "again");
    ScriptedBoxes boxes(qorvpltest::Oks());
    qorvpl::FilEngine engine;
    ASSERT_TRUE(engine.SearchPluginsIn(tree.RootW(0), tree.RootW(1)));
    ASSERT_NE(engine.FindFil(L"Echo"), nullptr);
    EXPECT_EQ(engine.FindFil(L"Echo")->GetFolder(), tree.Folder(0, "z"));
    EXPECT_EQ(engine.FindFil(L"echo"), nullptr);
}

// The value starts at 1 and becomes 0 just for the text false after trimming. Of the four, Plain
// and Spaced are left off the menu, while False with a capital and the empty element stay on it.
TEST(FilEngine, OnMenuIsZeroOnlyForExactlyFalse) {
    FilTree tree;
    tree.Plugin(0, "a", "Plain", "echo", "false");
    tree.Plugin(0, "b", "Capital", "echo", "False");
    tree.Plugin(0, "c", "Blank", "echo", "");
    tree.Plugin(0, "d", "Spaced", "echo", " false ");
    ScriptedBoxes boxes(qorvpltest::Oks());
    qorvpl::FilEngine engine;
    ASSERT_TRUE(engine.SearchPluginsIn(tree.RootW(0), L""));
    std::vector<std::wstring> menu;
    for (const qorvpl::FilDescriptionRecord &record : engine.GetMenuDescriptions())
        menu.push_back(record.name);
    // " false " is trimmed like every element text; an empty element keeps the default 1.
    EXPECT_EQ(menu, (std::vector<std::wstring>{L"Capital", L"Blank"}));
}

// The plug-in loads and counts, but an empty name must not be found: a directive with empty quotes
// would otherwise pick it by accident. As this tree has no defaultFil either, the conversion
// fails.
TEST(FilEngine, AnEmptyNameIsSelectableByNoScript) {
    FilTree tree;
    tree.Plugin(0, "a", "", "echo");
    ScriptedBoxes boxes(qorvpltest::Oks());
    qorvpl::FilEngine engine;
    ASSERT_TRUE(engine.SearchPluginsIn(tree.RootW(0), L""));
    ASSERT_EQ(engine.Count(), 1);
    EXPECT_EQ(engine.FindFil(L""), nullptr);
    std::wstring output;
    std::vector<std::wstring> folders;
    EXPECT_FALSE(engine.ConvertFilScript(L"//!textfilter=\"\"\nline\n", 0, 100, -1, -1, true,
                                         output, folders));
    EXPECT_EQ(boxes.Shown(), std::vector<std::string>{ErrorBox(qorvpl::STR_ERR_NOT_FIL2)});
}

// The values come from the first filDescription of the document, and within it from the first
// element of each name at any depth. So Inner wins over Later, though it lies deeper, and the name
// outside the element doesn't count.
TEST(FilEngine, DescriptionFieldsFollowTheFirstElementOfEachName) {
    qorvtest::TempDir dir;
    const std::string path =
        dir.write("d.fil", "<?xml version=\"1.0\"?>\n<top><other><name>Outside</name></other>"
                           "<filDescription><group><name> Inner </name></group><name>Later</name>"
                           "<caption></caption><caption>Second caption</caption>"
                           "<engine>x\\y</engine><description>&lt;b&gt;bold&lt;/b&gt;</description>"
                           "<icon>i.png</icon><help>h.html</help><staging/></filDescription>"
                           "<filDescription><name>Second root</name></filDescription></top>");
    qorvpl::Fil fil;
    ASSERT_EQ(fil.ReadDescription(Wide(path)), 0);
    const qorvpl::FilDescriptionRecord record = fil.GetDescription();
    EXPECT_EQ(record.name, L"Inner");
    // The empty caption is the first one, so it decides, and the second caption does not step in
    // for it.
    EXPECT_EQ(record.caption, L""); // a present but empty element changes nothing
    EXPECT_EQ(record.engine, L"x\\y");
    EXPECT_EQ(record.description, L"<b>bold</b>");
    EXPECT_EQ(record.icon, L"i.png");
    EXPECT_EQ(record.help, L"h.html");
    EXPECT_EQ(record.staging, L"");
    // No element sets this, so it keeps its starting value. The folder below stays empty too, as
    // reading a description by itself does not fill it in.
    EXPECT_EQ(record.OnMenu, 1);
    EXPECT_EQ(record.folder, L"");

    // A DTD is never loaded and external entities are never read.
    const std::string secret = dir.write("secret.txt", "SECRET");
    const std::string entity = dir.write(
        "e.fil", "<?xml version=\"1.0\"?>\n<!DOCTYPE filDescription SYSTEM \"" +
                     dir.file("none.dtd") + "\" [<!ENTITY leak SYSTEM \"file://" + secret +
                     "\">]>\n<filDescription><name>N&leak;</name></filDescription>");
    qorvpl::Fil other;
    // The whole description is refused, rather than read with the entity left out.
    EXPECT_EQ(other.ReadDescription(Wide(entity)), -1);
    EXPECT_EQ(other.GetDescription().name.find(L"SECRET"), std::wstring::npos);
    qorvpl::Fil missing;
    EXPECT_EQ(missing.ReadDescription(Wide(dir.file("absent.fil"))), -1);
}

// The program's description reader goes through the engine's XML reading: every hostile case is
// refused at once, told in the log with the file, its line and why.
TEST(FilEngine, HostileDescriptionsAreRefusedAndTold) {
    ConfiguredLanguage english("English");
    qorvtest::TempDir dir;
    qorvpl::Fil warm; // the XML module is loaded before the children are measured
    warm.ReadDescription(Wide(dir.write("warm.fil", "<filDescription/>")));
    for (const qorvtest::XmlBoundsCase &c :
         qorvtest::XmlBoundsCases("filDescription", qorvpl::kDescriptionBounds)) {
        const std::string path = dir.write("hostile.fil", c.document);
        // One bound serves twice: the child gets it as its limit, and the processor time the child
        // used is compared with it.
        const double bound = qorvtest::RefusalSeconds(c);
        // Measured in a child process, so a document that does make the reader grow or run on
        // harms neither this process nor the figures of the next case.
        const qorvtest::ChildCost cost = qorvtest::CostInAChild(
            [&] {
                qorvpl::Fil fil;
                return fil.ReadDescription(Wide(path)) == -1;
            },
            bound);
        EXPECT_TRUE(cost.passed) << c.name;
        EXPECT_LT(cost.cpuSeconds, bound) << c.name;
        // Up to five times the size of the document and 4 MiB besides: a document of 1 MiB may
        // take 5120 + 4096 = 9216 KiB.
        EXPECT_LT(cost.peakKiB, static_cast<long>(c.document.size() * 5 / 1024) + 4096) << c.name;
        qorvpl::Fil fil;
        EXPECT_EQ(fil.ReadDescription(Wide(path)), -1);
        // The file, its line and the reason stand in one message, in the form path:line: reason.
        const std::string told = "qorvpl: The staging is left out: " + path + ":" +
                                 std::to_string(c.line) + ": the document " + c.why;
        EXPECT_NE(english.LogText().find(told), std::string::npos) << c.name;
    }
}

// Every XML reader against the library's own plain reading (the oracle of fuzz_xml_differential):
// each shipped XML file is accepted by every reader, and the library's plain reading of it
// expands nothing and stays within every bound; none of the hostile documents is accepted by
// any reader.
TEST(XmlReaders, ShippedFilesAreReadByEveryReaderAndHostileOnesByNone) {
    const qorvpl::QorvplXml *module = qorvpl::LoadQorvplXml();
    ASSERT_NE(module, nullptr);
    const auto engine = [](const qorv::XmlBounds &bounds) {
        // The bounds are captured by copy. The caller passes a temporary, which is gone by the
        // time the returned function is called, so a reference would dangle.
        return [bounds](const std::string &bytes) {
            qorv::XMLParser reader;
            reader.SetBounds(bounds);
            // A reader may refuse by returning false or by throwing; both count as not accepted.
            try {
                return reader.Parse(bytes.data(), static_cast<unsigned>(bytes.size()));
            } catch (const xercesc::SAXException &) {
            } catch (const xercesc::XMLException &) {
            }
            return false;
        };
    };
    // Each entry holds a name for the messages, the depth that reader allows and a function that
    // says whether it accepts the bytes. A new reader belongs in this list to be compared with the
    // rest.
    const std::vector<qorvxml::Reader> readers = {
        {"the engine's reader", qorv::XmlBounds().maxDepth, engine(qorv::XmlBounds())},
        {"the configuration reader", qorv::ConfigData::kFileBounds.maxDepth,
         engine(qorv::ConfigData::kFileBounds)},
        {"the plug-in form", qorv::XmlBounds().maxDepth,
         [](const std::string &bytes) {
             try {
                 // This form parses in the constructor, so the constructor has to stand inside the
                 // try block as well.
                 qorv::XMLParser reader(bytes.data(), static_cast<unsigned>(bytes.size()));
                 return reader.IsXMLFileReadable();
             } catch (const xercesc::SAXException &) {
             } catch (const xercesc::XMLException &) {
             }
             return false;
         }},
        {"the description reader", qorvpl::kDescriptionBounds.maxDepth,
         [module](const std::string &bytes) {
             qorvpl::FilDescriptionRecord description;
             qorv::XmlRefusal refusal;
             module->readFilDescription(bytes, description, refusal);
             // The two readers of the module report through a refusal object, so what they accept
             // is whatever leaves it unset.
             return !refusal.Refused();
         }},
        {"the version reader", qorvpl::kVersionFileBounds.maxDepth,
         [module](const std::string &bytes) {
             qorvpl::VersionFile file;
             qorv::XmlRefusal refusal;
             module->parseVersionFile(bytes, file, refusal);
             return !refusal.Refused();
         }},
    };
    // Xerces counts these calls. This one keeps the library up during all the comparisons, and the
    // Terminate at the end of the test pairs with it.
    xercesc::XMLPlatformUtils::Initialize();
    for (const char *shipped : {"lib/foundation/data/VynConfig.xml",
                                "lib/foundation/data/Fonts.xml", "Plover/defaultFil.fil"}) {
        std::ifstream in(std::string(QORV_SOURCE_DIR) + "/" + shipped, std::ios::binary);
        // The extra parentheses around the first iterator are needed: without them the line would
        // declare a function instead of a string.
        const std::string bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        // A file that can't be opened gives an empty string here, and an empty document would only
        // confuse the checks that follow.
        ASSERT_FALSE(bytes.empty()) << shipped;
        for (const qorvxml::Reader &reader : readers) {
            EXPECT_TRUE(reader.accepts(bytes)) << reader.name << ": " << shipped;
        }
        // An empty answer means that the readers and the plain reading do not contradict each
        // other; otherwise the text tells the difference.
        EXPECT_EQ(qorvxml::Differential(bytes, readers), "") << shipped;
        const qorvxml::PlainReading plain = qorvxml::ReadPlainly(bytes);
        EXPECT_FALSE(plain.expanded) << shipped;
        // A reading that saw no element would also report that nothing was expanded, so the depth
        // shows that it did read the document.
        EXPECT_GT(plain.depth, 0u) << shipped;
    }
    for (const qorvtest::XmlBoundsCase &c : qorvtest::XmlBoundsCases("r", qorv::XmlBounds())) {
        for (const qorvxml::Reader &reader : readers) {
            EXPECT_FALSE(reader.accepts(c.document)) << reader.name << ": " << c.name;
        }
    }
    // The oracle itself: the library's plain reading of a bomb expands, of deep nesting nests.
    EXPECT_TRUE(qorvxml::ReadPlainly(qorvtest::EntityBomb("r")).expanded);
    // 900 blanks, as many characters as the 300 start tags below. The depth has to stay 1, so it
    // measures nesting and not length.
    EXPECT_EQ(qorvxml::ReadPlainly("<r>" + std::string(300 * 3, ' ') + "</r>").depth, 1u);
    std::string deep;
    for (int i = 0; i < 300; ++i) {
        deep += "<g>";
    }
    for (int i = 0; i < 300; ++i) {
        deep += "</g>";
    }
    EXPECT_EQ(qorvxml::ReadPlainly(deep).depth, 300u);
    // Predefined entities and character references are ordinary XML and must not count as
    // expansion, or harmless files would be reported.
    EXPECT_FALSE(qorvxml::ReadPlainly("<r>&amp;&#65;</r>").expanded);
    xercesc::XMLPlatformUtils::Terminate();
}

// A description that is no regular file (a FIFO with no writer, a device, a folder) is told as
// what it is and left out at once: never waited for.
TEST(FilEngine, ADescriptionThatIsNoFileIsToldAndNotWaitedFor) {
    ConfiguredLanguage english("English");
    qorvtest::TempDir dir;
    const std::string fifo = dir.file("pipe.fil");
    // Opening a pipe for reading normally waits until someone opens it for writing, and here
    // nobody does. A reader that opens first and checks later would hang.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string device = dir.file("zero.fil");
    // The link leads to a device that delivers bytes without end, so the check has to look at what
    // the link points to and not at the link.
    ASSERT_EQ(symlink("/dev/zero", device.c_str()), 0);
    const std::string folder = dir.file("folder.fil");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    // The line told is 0, since nothing of the document has been read.
    const struct {
        std::string path;
        std::string told;
    } cases[] = {
        {fifo, fifo + ":0: the document is not a regular file (a pipe, a device or a socket); "
                      "it is not read."},
        {device, device + ":0: the document is not a regular file (a pipe, a device or a "
                          "socket); it is not read."},
        {folder, folder + ":0: the document is a folder, not a file; it is not read."},
    };
    for (const auto &c : cases) {
        // In a child, so that a read that waits ends there (at the alarm) and leaves nothing
        // behind for the tests after this one.
        const qorvtest::ChildCost cost = qorvtest::CostInAChild([&] {
            // If the reading does wait, the signal's default action ends the child after 20
            // seconds, and the case fails instead of blocking the whole run.
            alarm(20);
            qorvpl::Fil fil;
            return fil.ReadDescription(Wide(c.path)) == -1;
        });
        EXPECT_TRUE(cost.passed) << c.path << ": refused at once with -1";
        // The child did the reading and the parent looks for its message, so the log line must
        // have reached the file before the child ended.
        EXPECT_NE(english.LogText().find("qorvpl: The staging is left out: " + c.told),
                  std::string::npos)
            << english.LogText();
    }
}

// A description that cannot be read is told by its line and left out, and the program goes on:
// one that is not well-formed, one larger than the bound (refused unread), and one whose reading
// runs out of memory (the reader's shortage is caught, never left to end the program).
TEST(FilEngine, UnreadableDescriptionsAreToldAndTheProgramGoesOn) {
    ConfiguredLanguage english("English");
    qorvtest::TempDir dir;
    const std::string broken =
        dir.write("broken.fil", "<filDescription>\n<name>x</name>\n<engine>y</filDescription>");
    // A fault in the XML declaration, for which the library gives no line: line 1.
    const std::string declaration =
        dir.write("declaration.fil", "<?xml version=\"1\xd1.0\"?>\n<filDescription/>");
    // One blank more than 16 MiB, that is 16,777,217 bytes, and the tags besides. The text is
    // well-formed, so its size is the only reason to refuse it.
    const std::string big = dir.file("big.fil");
    {
        std::ofstream out(big, std::ios::binary);
        out << "<filDescription>" << std::string((16u << 20) + 1, ' ') << "</filDescription>";
    }
    // The first expected text stops at the opening bracket because the XML library's own words
    // follow there. Its line is 3, where the wrong end tag stands.
    const struct {
        std::string path;
        std::string told;
    } cases[] = {
        {broken, broken + ":3: the document is not well-formed ("},
        {declaration, declaration + ":1: the document is not well-formed ("},
        {big, big + ":1: the document is larger than 16 MiB; it is not read."},
    };
    for (const auto &c : cases) {
        qorvpl::Fil fil;
        EXPECT_EQ(fil.ReadDescription(Wide(c.path)), -1) << c.path;
        EXPECT_NE(english.LogText().find("qorvpl: The staging is left out: " + c.told),
                  std::string::npos)
            << english.LogText();
    }
#if !QORV_ADDRESS_CHECKED
    // Many elements of the staging, each within the bounds: the markup written again takes
    // room of the file's size in wide characters, which a process limited to less cannot have.
    std::string staging = "<filDescription><staging>";
    // Each element takes 1009 bytes, so about 12,500 of them make 12 MiB, which stays below the 16
    // MiB bound. Written again in wide characters of 4 bytes, the markup needs about 48 MiB, more
    // than the 40 MiB left to the child.
    while (staging.size() < (12u << 20)) {
        staging += "<t v='" + std::string(1000, 'v') + "'/>";
    }
    const std::string many = dir.write("many.fil", staging + "</staging></filDescription>");
    qorvpl::Fil warm; // the XML module is loaded before the child is limited
    warm.ReadDescription(Wide(dir.write("warm.fil", "<filDescription/>")));
    const qorvtest::ChildCost cost = qorvtest::CostInAChild([&] {
        // The address space: what is mapped now and 40 MiB more.
        std::ifstream statm("/proc/self/statm");
        // The first number in statm is the size of the whole address space in pages; the page size
        // turns it into bytes.
        long pages = 0;
        statm >> pages;
        rlimit address = {};
        getrlimit(RLIMIT_AS, &address);
        address.rlim_cur =
            static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (40u << 20);
        // Without the limit the reading would have room enough, so a refused setrlimit must fail
        // the case and not let it go on. The limit ends with the child.
        if (setrlimit(RLIMIT_AS, &address) != 0) {
            return false;
        }
        qorvpl::Fil fil;
        return fil.ReadDescription(Wide(many)) == -1;
    });
    EXPECT_TRUE(cost.passed);
    EXPECT_NE(english.LogText().find("qorvpl: The staging is left out: " + many +
                                     ":1: the document needs more memory than there is"),
              std::string::npos)
        << english.LogText();
#endif
}

// The staging markup as the plug-in gets it, read as the parser streams the file: an element
// with any child (a comment, a processing instruction, a blank) keeps its end tag, one without
// closes itself; texts and attributes are escaped again; predefined entities and character
// references come as text, the text after them whole; a root below
// the top one wins; a text or a character beyond sixteen bits comes whole.
TEST(FilEngine, TheStagingMarkupOfEveryKindOfChild) {
    // Attributes come out in double quotes whatever the file used, so a quote inside a value is
    // written as &quot; and a line end given as a reference stays &#10;. The name, unlike the
    // staging, is plain text: "e&amp;x&#116;!" is handed on as "e&xt!". A staging with nothing but
    // blanks and comments counts as none.
    const struct {
        const char *file;
        const wchar_t *staging; // null: none handed on
        const wchar_t *name;
    } cases[] = {
        {"<filDescription><staging><a x='1'/><b></b><c> </c></staging></filDescription>",
         L"<staging><a x=\"1\"/><b/><c> </c></staging>", L""},
        {"<filDescription><staging><a><!--n--></a><b><?p d?></b></staging></filDescription>",
         L"<staging><a><!--n--></a><b></b></staging>", L""},
        {"<filDescription><staging><a>&lt;&amp;\"<![CDATA[<x>]]></a><b c='&quot;&#10;'/>"
         "</staging></filDescription>",
         L"<staging><a>&lt;&amp;\"<![CDATA[<x>]]></a><b c=\"&quot;&#10;\"/></staging>", L""},
        {"<filDescription><name>e&amp;x&#116;!</name>"
         "<staging>a&amp;b&#x41;c</staging></filDescription>",
         L"<staging>a&amp;bAc</staging>", L"e&xt!"},
        {"<filDescription><name>top</name><inner><filDescription><name>in</name>"
         "<staging><s/></staging></filDescription></inner></filDescription>",
         L"<staging><s/></staging>", L"in"},
        {"<filDescription><staging>\xF0\x9F\x98\x80</staging></filDescription>",
         L"<staging>\U0001F600</staging>", L""},
        {"<filDescription><staging> <!--only--> </staging></filDescription>", nullptr, L""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        qorvtest::TempDir dir;
        const std::string path = dir.write("d.fil", c.file);
        qorvpl::Fil fil;
        ASSERT_EQ(fil.ReadDescription(Wide(path)), 0);
        const qorvpl::FilDescriptionRecord record = fil.GetDescription();
        // The null has to be replaced before the comparison, since a wide string can't be compared
        // with a null pointer.
        EXPECT_EQ(record.staging, c.staging != nullptr ? c.staging : L"");
        EXPECT_EQ(record.name, c.name);
    }
    // A long text comes whole, however the parser reads it in pieces.
    qorvtest::TempDir dir;
    // Long enough that the parser may hand it over in several pieces; a reader that kept just one
    // of them would lose text.
    const std::string text(200000, 'x');
    const std::string path =
        dir.write("long.fil", "<filDescription><staging>" + text + "</staging></filDescription>");
    qorvpl::Fil fil;
    ASSERT_EQ(fil.ReadDescription(Wide(path)), 0);
    EXPECT_EQ(fil.GetDescription().staging,
              L"<staging>" + std::wstring(text.begin(), text.end()) + L"</staging>");
}

// Holds the XML platform for as long as it lives: the plug-in loader does not keep it up.
struct XmlPlatformHold {
    // Xerces counts Initialize and Terminate calls, so several holds can exist side by side as
    // long as each pairs the two.
    XmlPlatformHold() { XERCES_CPP_NAMESPACE::XMLPlatformUtils::Initialize(); }
    ~XmlPlatformHold() { XERCES_CPP_NAMESPACE::XMLPlatformUtils::Terminate(); }
    // A copy would call Terminate without an Initialize of its own and could shut the library down
    // under a parser still in use.
    XmlPlatformHold(const XmlPlatformHold &) = delete;
    XmlPlatformHold &operator=(const XmlPlatformHold &) = delete;
};

// Parses markup and hands the first element of `tag`.
class Reparsed {
public:
    // The bytes are copied because callers pass temporaries. The parser is made in the body, when
    // the platform is already up.
    Reparsed(const std::string &bytes, const char16_t *tag) : m_bytes(bytes) {
        namespace xc = XERCES_CPP_NAMESPACE;
        m_parser.reset(new xc::XercesDOMParser());
        m_parser->setLoadExternalDTD(false);
        xc::MemBufInputSource source(reinterpret_cast<const XMLByte *>(m_bytes.data()),
                                     m_bytes.size(), "test");
        m_parser->parse(source);
        const xc::DOMNodeList *list =
            m_parser->getDocument()->getElementsByTagName(reinterpret_cast<const XMLCh *>(tag));
        // Null if the markup has no such element, so the tests check it before they compare.
        m_element = list->getLength() > 0 ? list->item(0) : nullptr;
    }
    const XERCES_CPP_NAMESPACE::DOMNode *element() const { return m_element; }

private:
    XmlPlatformHold m_platform; // first: it outlives the parser and its document
    std::string m_bytes;
    std::unique_ptr<XERCES_CPP_NAMESPACE::XercesDOMParser> m_parser;
    // Points into the document that the parser owns, so it is good only as long as this object
    // lives.
    const XERCES_CPP_NAMESPACE::DOMNode *m_element = nullptr;
};

TEST(FilEngine, TheStagingHandedToThePluginIsTheSourceElement) {
    FilTree tree;
    const std::string path = tree.Plugin(0, "a", "Echo", "echo");
    ScriptedBoxes boxes(qorvpltest::Oks());
    qorvpl::FilEngine engine;
    ASSERT_TRUE(engine.SearchPluginsIn(tree.RootW(0), L""));
    ASSERT_NE(engine.FindFil(L"Echo"), nullptr);
    std::wstring result;
    // Process is called directly, without a FIL script around it, so the range 1 to 2 reaches the
    // plug-in as given.
    ASSERT_TRUE(engine.FindFil(L"Echo")->Process(L"line\n", 1, 2, result));
    const std::wstring open = L"// staging ";
    const std::size_t from = result.find(open);
    // The echo library writes the staging between these two markers, and what lies between them is
    // exactly the markup the engine handed over.
    const std::size_t to = result.find(L"\n// text ");
    ASSERT_NE(from, std::wstring::npos);
    ASSERT_NE(to, std::wstring::npos);
    const std::wstring staging = result.substr(from + open.size(), to - from - open.size());
    EXPECT_EQ(staging.compare(0, 9, L"<staging>"), 0);

    const Reparsed source(qorvtest::TempDir::read(path), u"staging");
    const Reparsed handed(qorvpltest::Utf8(staging), u"staging");
    ASSERT_NE(source.element(), nullptr);
    ASSERT_NE(handed.element(), nullptr);
    // The elements are compared as trees, names, attributes and children, so quotes or blanks
    // written differently inside a tag don't matter.
    EXPECT_TRUE(source.element()->isEqualNode(handed.element()));
}

// A staging laid out over lines every way XML allows: comments, blank lines, attributes and
// values over several lines, blanks around "=", line ends inside tags, CDATA.
const std::vector<std::string> kLaidOut = {
    "<?xml version=\"1.0\" encoding=\"ENCODING\"?>", // 1
    "<!-- a staging of my own,",                     // 2
    "     over two lines -->",                       // 3
    "<filDescription>",                              // 4
    "  <name>layout</name>",                         // 5
    "",                                              // 6
    "  <staging",                                    // 7
    "  >",                                           // 8
    "    <!-- the cast:",                            // 9
    "",                                              // 10
    "         one model -->",                        // 11
    "    <model_for_char character=\"A\"",           // 12
    "      japanesename=\"a\" englishname='a&#9;b'", // 13
    "",                                              // 14
    "      default=\"yes\" note=\"one",              // 15
    "two\" speed=\"1e39\"",                          // 16
    "      pitch = ",                                // 17
    "        \"-inf\"",                              // 18
    "      volume=\"1&#10;0\"",                      // 19
    "    >m</model_for_char",                        // 20
    "    ><![CDATA[a",                               // 21
    "b]]><set",                                      // 22
    "/>",                                            // 23
    "  </staging>",                                  // 24
    "</filDescription>",                             // 25
};

// Every line gets the line end, the last one too. The text must contain the placeholder ENCODING
// of 8 characters: if find came back empty-handed, replace would throw.
std::string Joined(const std::vector<std::string> &lines, const std::string &end,
                   const std::string &encoding) {
    std::string text;
    for (const std::string &line : lines)
        text += line + end;
    return text.replace(text.find("ENCODING"), 8, encoding);
}

//! ASCII text as UTF-16LE with its byte-order mark.
std::string Utf16Le(const std::string &ascii) {
    // The low byte comes first, as the mark FF FE says: "<" becomes 3C 00. The zero high byte is
    // right for ASCII characters only.
    std::string bytes = "\xFF\xFE";
    for (const char c : ascii)
        bytes += {c, '\0'};
    return bytes;
}

// A plug-in sees just the staging markup and can only count lines within it. For its numbers to
// fit the file, the markup must have as many line ends before each piece as the file has, whatever
// the kind of line end or the encoding.
TEST(FilEngine, TheStagingMarkupKeepsTheLinesOfTheFile) {
    struct Case {
        const char *label;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"LF", Joined(kLaidOut, "\n", "UTF-8")},
        {"CR LF", Joined(kLaidOut, "\r\n", "UTF-8")},
        {"CR", Joined(kLaidOut, "\r", "UTF-8")},
        {"UTF-16", Utf16Le(Joined(kLaidOut, "\r\n", "UTF-16"))},
    };
    // Where each piece stands in the file, by hand from kLaidOut.
    const std::vector<std::pair<std::wstring, int>> places = {
        {L"<staging", 7},       {L"<!-- the cast", 9}, {L"<model_for_char", 12},
        {L"japanesename=", 13}, {L"default=", 15},     {L"speed=", 16},
        {L"pitch=", 17},        {L"volume=", 19},      {L"</model_for_char", 20},
        {L"<set", 22},          {L"</staging", 24},
    };
    qorvtest::TempDir dir;
    for (const Case &c : cases) {
        const std::string path = dir.write("layout.fil", c.bytes);
        qorvpl::Fil fil;
        ASSERT_EQ(fil.ReadDescription(Wide(path)), 0) << c.label;
        const qorvpl::FilDescriptionRecord record = fil.GetDescription();
        EXPECT_EQ(record.path, Wide(path)) << c.label;
        EXPECT_EQ(record.stagingLine, 7) << c.label;
        const std::wstring &markup = record.staging;
        for (const auto &place : places) {
            const std::size_t at = markup.find(place.first);
            ASSERT_NE(at, std::wstring::npos) << c.label << " " << Utf8(place.first);
            const auto ends = std::count(markup.begin(), markup.begin() + at, L'\n');
            EXPECT_EQ(7 + ends, place.second) << c.label << " " << Utf8(place.first);
        }
        EXPECT_EQ(std::count(markup.begin(), markup.end(), L'\n'), 24 - 7) << c.label;

        // The values are handed on as the file gives them.
        const Reparsed source(Joined(kLaidOut, "\n", "UTF-8"), u"staging");
        const Reparsed handed(qorvpltest::Utf8(markup), u"staging");
        ASSERT_NE(handed.element(), nullptr) << c.label;
        EXPECT_TRUE(source.element()->isEqualNode(handed.element())) << c.label;
    }
}

// A note counts from the staging element, whose own line is 1, so the file's line is stagingLine +
// n - 1: with 20, note 3 becomes 22 and note 12 becomes 31. The word gains "file" at its end, and
// the path follows in quotes, with its quotes and percent signs escaped.
TEST(FilEngine, TheConvertersStagingNotesNameTheFileAndItsLine) {
    const std::wstring path = L"/p/my \"stage\" 100%.fil";
    const std::wstring quoted = L"\"/p/my %22stage%22 100%25.fil\"";
    struct Case {
        const wchar_t *label;
        std::wstring script;
        int stagingLine;
        std::wstring told;
    };
    const std::vector<Case> cases = {
        {L"two notes ahead of the body",
         L"//! QORV Version 3.0\n//@fil 0 staging 3 speed 1e39\n//@fil 0 staging 12 pitch -inf "
         L"x\n//@fil 1\nline\n",
         20,
         L"//! QORV Version 3.0\n//@fil 0 stagingfile 22 " + quoted +
             L" speed 1e39\n//@fil 0 stagingfile 31 " + quoted +
             L" pitch -inf x\n//@fil 1\nline\n"},
        {L"the last line, without a line end", L"//@fil 0 staging 1 volume nan", 7,
         L"//@fil 0 stagingfile 7 " + quoted + L" volume nan"},
        {L"a line the staging start tag shares", L"//@fil 0 staging 0 speed inf\n", 5,
         L"//@fil 0 stagingfile 5 " + quoted + L" speed inf\n"},
        {L"a cast beyond Z and an element left out",
         L"//@fil 0 castlimit 2 numofchar 30\n//@fil 0 stagingleft 9 character AA\n"
         L"//@fil 0 stagingtwice 10 character A\n//@fil 0 stagingcasts 14 C A\n",
         11,
         L"//@fil 0 castlimitfile 12 " + quoted + L" numofchar 30\n//@fil 0 stagingleftfile 19 " +
             quoted + L" character AA\n//@fil 0 stagingtwicefile 20 " + quoted +
             L" character A\n//@fil 0 stagingcastsfile 24 " + quoted + L" C A\n"},
        {L"no staging line known", L"//@fil 0 staging 3 speed 1e39\n", 0,
         L"//@fil 0 staging 3 speed 1e39\n"},
        {L"other marks and lines stay",
         L"//@fil 2 staging 3 a b\n  //@fil 0 staging 3 a b\n//@fil 0 staging x a b\n"
         L"//@fil 0 staging 3\n//@fil 0 stagingx 3 a b\ntalk(text=\"//@fil 0 staging 3 a b\")\n",
         10,
         L"//@fil 2 staging 3 a b\n  //@fil 0 staging 3 a b\n//@fil 0 staging x a b\n"
         L"//@fil 0 staging 3\n//@fil 0 stagingx 3 a b\ntalk(text=\"//@fil 0 staging 3 a b\")\n"},
    };
    for (const Case &c : cases) {
        // The function changes the script in place, so it works on a copy of the case's text.
        std::wstring script = c.script;
        qorvpl::TellStagingFile(script, path, c.stagingLine);
        EXPECT_EQ(script, c.told) << Utf8(c.label);
    }
}

// Checks the helper that writes the descriptions: if it made faulty XML, other tests would see
// plug-ins left out for the wrong reason. An empty name and a backslash are included. It needs
// xmllint on the search path.
TEST(FilEngine, FixtureDescriptionsAreWellFormed) {
    FilTree tree;
    const std::string a = tree.Plugin(0, "a", "Echo", "echo");
    const std::string b = tree.Add(0, "b", "x.fil", Description("", "sub\\X.dll", "False"));
    const std::string command = "xmllint --noout '" + a + "' '" + b + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
}

// The engine object itself stays usable: after the call it counts 0 and a lookup gives null, as if
// no search had been made.
TEST(FilEngine, FreeAllEmptiesTheList) {
    FilTree tree;
    tree.Plugin(0, "a", "Echo", "echo");
    ScriptedBoxes boxes(qorvpltest::Oks());
    qorvpl::FilEngine engine;
    ASSERT_TRUE(engine.SearchPluginsIn(tree.RootW(0), L""));
    EXPECT_EQ(engine.Count(), 1);
    engine.FreeAll();
    EXPECT_EQ(engine.Count(), 0);
    EXPECT_EQ(engine.FindFil(L"Echo"), nullptr);
}

} // namespace
