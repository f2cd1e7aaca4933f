// The engine's XML reader refuses, as the XML library reads a document, what none of our
// formats holds: a document type that declares anything, deep nesting, over-long values; with
// one line naming the file, its line and why. What our formats and their users' files hold
// (predefined entities, character references, Shift-JIS under the names users write, UTF-16,
// byte-order marks, CR line ends) is read.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include <xercesc/sax/SAXParseException.hpp>

#include "TempDir.h"
#include "XmlBoundsCases.h"
#include "XmlWalkDump.h"
#include "foundation/XMLParser.h"
#include "foundation/xml/XmlBounds.h"

using qorv::XmlBounds;
using qorv::XMLParser;

namespace {

std::wstring AsciiWide(const std::string &ascii) {
    return std::wstring(ascii.begin(), ascii.end());
}

//! Why the engine's reader refused the document from memory ("" when it read it); "malformed"
//! when the library found it not well-formed.
std::string WhyRefused(const std::string &document, const XmlBounds &bounds = XmlBounds()) {
    XMLParser reader;
    reader.SetBounds(bounds);
    try {
        reader.Parse(document.data(), static_cast<unsigned>(document.size()));
    } catch (const xercesc::SAXParseException &) {
        const std::string line = reader.Refusal();
        const std::string words = ": the document ";
        const std::size_t from = line.find(words);
        const std::size_t to = line.rfind("; it is not read.");
        if (from == std::string::npos || to == std::string::npos) {
            return "malformed";
        }
        return line.substr(from + words.size(), to - from - words.size());
    }
    return reader.IsXMLFileReadable() ? "" : "not read";
}

std::string Utf16Bytes(const std::string &ascii, bool bigEndian, bool mark) {
    std::string bytes = mark ? (bigEndian ? "\xFE\xFF" : "\xFF\xFE") : "";
    for (const char c : ascii) {
        bytes += bigEndian ? std::string(1, '\0') + c : std::string(1, c) + '\0';
    }
    return bytes;
}

} // namespace

TEST(XmlBounds, WhatOurFormatsAndTheirUsersFilesHoldIsRead) {
    const std::string internalSubset = "<!DOCTYPE r [<!ELEMENT r ANY>]><r/>";
    const std::string passing[] = {
        "<r>Hello &amp; &#x57;orld &lt;&gt;&quot;&apos;&#33;</r>",
        "<!DOCTYPE r SYSTEM 'r.dtd'><r/>",
        // Entity declarations as words, not as markup.
        "<r><!-- <!ENTITY e 'x'> --><![CDATA[<!ENTITY e 'x'> <<<]]>a='x'</r>",
        "<r v='a > b'><e w=\">\"/></r>",
        // A Shift-JIS pair whose second byte is ']' inside a CDATA section.
        "<?xml version='1.0' encoding='Shift_JIS'?><r><![CDATA[\x81]]]></r>",
        "<?xml version='1.0' encoding='cp932'?><r>\x81]&amp;</r>",
        // The names Japanese and Western users write.
        "<?xml version='1.0' encoding='MS932'?><r>\x8e\x9a</r>",
        "<?xml version='1.0' encoding='Windows-31J'?><r>\x8e\x9a</r>",
        "<?xml version='1.0' encoding='ISO-8859-1'?><r>caf\xe9</r>",
        "<?xml version='1.0' encoding='ISO_8859-1'?><r>caf\xe9</r>",
        "\xEF\xBB\xBF<?xml version='1.0' encoding='UTF-8'?><r>\xe5\xad\x97</r>",
        "<?xml version='1.0'?>\r<r>\r<e v='1'/>\r</r>\r",
        Utf16Bytes("<r>&amp;</r>", false, true),
        Utf16Bytes("<r>&amp;</r>", true, true),
        Utf16Bytes("<?xml version='1.0' encoding='UTF-16'?><r/>", false, false),
        Utf16Bytes("<?xml version='1.0' encoding='UTF-16'?><r/>", true, false),
    };
    for (const std::string &document : passing) {
        EXPECT_EQ(WhyRefused(document), "") << document;
    }
    // None of our formats has an internal subset, even one that declares no entity.
    EXPECT_EQ(WhyRefused(internalSubset),
              "declares an element in its document type (our formats declare nothing)");
    EXPECT_EQ(WhyRefused("<!DOCTYPE r [<!-- <!ENTITY e 'x'> --><?pi <!ENTITY?>]><r/>"),
              "has an internal subset in its document type (our formats declare nothing)");
    EXPECT_EQ(WhyRefused("<!DOCTYPE r [<!ATTLIST r v CDATA '[x]'>]><r/>"),
              "declares attributes in its document type (our formats declare nothing)");
    EXPECT_EQ(WhyRefused(Utf16Bytes("<!DOCTYPE r [\n<!ENTITY e 'x'>]><r>&e;</r>", false, true)),
              "declares the entity 'e' (our formats declare no entities)");
}

TEST(XmlBounds, TheBoundsHoldExactly) {
    const XmlBounds bounds = {4, 16};
    EXPECT_EQ(WhyRefused("<a><b><c><d/></c></b></a>", bounds), "");
    EXPECT_EQ(WhyRefused("<a><b><c><d></d></c></b></a>", bounds), "");
    EXPECT_EQ(WhyRefused("<a><b><c><d><e/></d></c></b></a>", bounds),
              "nests elements deeper than 4");
    // Closed elements count no more.
    EXPECT_EQ(WhyRefused("<a><b></b><b></b><b></b><b></b><b></b></a>", bounds), "");
    EXPECT_EQ(WhyRefused("<a>" + std::string(16, 't') + "</a>", bounds), "");
    EXPECT_EQ(WhyRefused("<a>" + std::string(17, 't') + "</a>", bounds),
              "holds a text longer than 16 bytes");
    // Measured in UTF-8: eight letters of two bytes fit, a ninth does not.
    std::string eight;
    for (int i = 0; i < 8; ++i) {
        eight += "\xc3\xa9";
    }
    const std::string nine = eight + "\xc3\xa9";
    EXPECT_EQ(WhyRefused("<a>" + eight + "</a>", bounds), "");
    EXPECT_EQ(WhyRefused("<a>" + nine + "</a>", bounds), "holds a text longer than 16 bytes");
    // A text broken by a character reference is still one text.
    EXPECT_EQ(
        WhyRefused("<a>" + std::string(9, 't') + "&amp;" + std::string(8, 't') + "</a>", bounds),
        "holds a text longer than 16 bytes");
    EXPECT_EQ(WhyRefused("<a v='" + std::string(17, 'v') + "'/>", bounds),
              "holds an attribute value longer than 16 bytes");
    EXPECT_EQ(WhyRefused("<a><!--" + std::string(17, 'c') + "--></a>", bounds),
              "holds a comment longer than 16 bytes");
    EXPECT_EQ(WhyRefused("<a><![CDATA[" + std::string(17, 'c') + "]]></a>", bounds),
              "holds a CDATA section longer than 16 bytes");
    EXPECT_EQ(WhyRefused("<a><?p " + std::string(17, 'c') + "?></a>", bounds),
              "holds a processing instruction longer than 16 bytes");
    EXPECT_EQ(WhyRefused("<" + std::string(17, 'n') + "/>", bounds),
              "holds a tag longer than 16 bytes");
    const XmlBounds small = {4, 16, 24};
    EXPECT_EQ(WhyRefused("<a>" + std::string(16, 't') + "</a>\n", small), "");
    EXPECT_EQ(WhyRefused("<a>" + std::string(16, 't') + "</a>\n\n", small),
              "is larger than 24 bytes");
}

// A Shift-JIS lead byte just before the end of a comment: the library reads no pair there (a
// second byte is never below 0x40), so the comment ends where it stands and what follows is
// read as what it is: here an entity declaration, which is refused unexpanded.
TEST(XmlBounds, ALeadByteBeforeTheEndOfACommentHidesNothing) {
    const std::string document = "<?xml version='1.0' encoding='Shift_JIS'?>\n<r>\n<!-- \x81-->"
                                 "<e/>\n</r>";
    const std::string hiding = "<?xml version='1.0' encoding='Shift_JIS'?>\n<!DOCTYPE r [\n"
                               "<!-- \x81-->\n<!ENTITY e 'x'>\n<!-- -->\n]>\n<r>&e;</r>";
    for (const std::string &text : {document, hiding}) {
        XMLParser reader;
        EXPECT_THROW(reader.Parse(text.data(), static_cast<unsigned>(text.size())),
                     xercesc::SAXParseException);
        EXPECT_FALSE(reader.IsXMLFileReadable());
        EXPECT_EQ(qorvtest::DumpWalk(reader).find(" 1 "), std::string::npos);
    }
}

// The file form asks a file's size before it reads it: one past the bound is refused unread.
TEST(XmlBounds, AFileLargerThanTheBoundIsNotRead) {
    qorvtest::TempDir dir;
    const std::string path = dir.write("big.xml", "<a>" + std::string(2000, 't') + "</a>");
    XMLParser reader;
    reader.SetBounds({256, 1u << 20, 1024});
    EXPECT_THROW(reader.Parse(AsciiWide(path).c_str()), xercesc::SAXParseException);
    EXPECT_EQ(reader.Refusal(), path + ":1: the document is larger than 1 KiB; it is not read.");
    reader.SetBounds({256, 1u << 20, 4096});
    EXPECT_TRUE(reader.Parse(AsciiWide(path).c_str()));
    EXPECT_EQ(reader.Refusal(), "");
}

// Every road of the engine's reader (a file, as the configuration and fonts are read; a
// buffer, as markup is; the plug-in's form, as the converter reads a staging) refuses every case
// at once, with its line, nothing of it walked, its memory in proportion.
TEST(XmlBounds, TheEngineReaderRefusesEveryCaseFast) {
    qorvtest::TempDir dir;
    XMLParser warm; // the XML module is loaded before the children are measured
    ASSERT_TRUE(warm.Parse("<a/>", 4));
    enum Road { kFile, kBuffer, kPluginForm };
    for (const qorvtest::XmlBoundsCase &c :
         qorvtest::XmlBoundsCases("VynCoreConfig", XmlBounds())) {
        const std::string path = dir.write("case.xml", c.document);
        const std::string told = ":" + std::to_string(c.line) + ": the document " + c.why;
        const double bound = qorvtest::RefusalSeconds(c);
        for (const Road road : {kFile, kBuffer, kPluginForm}) {
            const qorvtest::ChildCost cost = qorvtest::CostInAChild(
                [&] {
                    if (road == kPluginForm) {
                        qorv::XmlRefusal refusal;
                        try {
                            XMLParser reader(c.document.data(),
                                             static_cast<unsigned>(c.document.size()), XmlBounds(),
                                             &refusal);
                        } catch (const xercesc::SAXParseException &) {
                            return refusal.line == c.line &&
                                   refusal.why.compare(0, c.why.size(), c.why) == 0;
                        }
                        return false;
                    }
                    XMLParser reader;
                    try {
                        if (road == kFile) {
                            reader.Parse(AsciiWide(path).c_str());
                        } else {
                            reader.Parse(c.document.data(),
                                         static_cast<unsigned>(c.document.size()));
                        }
                    } catch (const xercesc::SAXParseException &) {
                        const std::string name = road == kFile ? path : "<memory>";
                        return reader.Refusal().rfind(name + told, 0) == 0 &&
                               !reader.IsXMLFileReadable() &&
                               qorvtest::DumpWalk(reader).find(" 1 ") == std::string::npos;
                    }
                    return false;
                },
                bound);
            EXPECT_TRUE(cost.passed) << c.name << " (road " << road << ")";
            EXPECT_LT(cost.cpuSeconds, bound) << c.name;
            EXPECT_LT(cost.peakKiB, static_cast<long>(c.document.size() * 5 / 1024) + 4096)
                << c.name;
        }
    }
}

// One big case: a 100 MB attribute. The library would read the value whole before handing it
// over; the file is refused for its size before a byte of it is read.
TEST(XmlBounds, AHundredMegabyteAttributeIsRefusedInProportion) {
    qorvtest::TempDir dir;
    const std::string path = dir.file("big.xml");
    const std::size_t size = 100u << 20;
    {
        std::ofstream out(path, std::ios::binary);
        out << "<VynCoreConfig>\n<Item name='";
        const std::string block(1u << 20, 'n');
        for (std::size_t written = 0; written < size; written += block.size()) {
            out << block;
        }
        out << "'/></VynCoreConfig>";
    }
    XMLParser warm;
    ASSERT_TRUE(warm.Parse("<a/>", 4));
    const double bound = qorvtest::RefusalSeconds() * 3;
    const qorvtest::ChildCost cost = qorvtest::CostInAChild(
        [&] {
            XMLParser reader;
            try {
                reader.Parse(AsciiWide(path).c_str());
            } catch (const xercesc::SAXParseException &) {
                return reader.Refusal() ==
                       path + ":1: the document is larger than 16 MiB; it is not read.";
            }
            return false;
        },
        bound);
    EXPECT_TRUE(cost.passed);
    EXPECT_LT(cost.peakKiB, static_cast<long>(size / 1024 * 5 / 4));
    EXPECT_LT(cost.cpuSeconds, bound);
}
