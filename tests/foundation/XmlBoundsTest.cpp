// The check every XML reader runs before the XML library: declared entities, deep nesting and
// over-long values are refused at once, with one line naming the file, its line and why; what
// our formats hold (predefined entities, character references, Shift-JIS, UTF-16) passes.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include <xercesc/sax/SAXParseException.hpp>

#include "TempDir.h"
#include "XmlBoundsCases.h"
#include "XmlWalkDump.h"
#include "foundation/XMLParser.h"
#include "foundation/xml/XmlBounds.h"

using qorv::CheckXmlDocument;
using qorv::XmlBounds;
using qorv::XMLParser;

namespace {

std::wstring AsciiWide(const std::string &ascii) {
    return std::wstring(ascii.begin(), ascii.end());
}

qorv::XmlRefusal CheckBytes(const std::string &document, const XmlBounds &bounds = XmlBounds()) {
    return CheckXmlDocument(document.data(), document.size(), bounds);
}

std::string Utf16LeBytes(const std::string &ascii) {
    std::string bytes = "\xFF\xFE";
    for (const char c : ascii) {
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

} // namespace

TEST(XmlBounds, TheCheckRefusesEachCaseAtItsLine) {
    for (const qorvtest::XmlBoundsCase &c : qorvtest::XmlBoundsCases("r", XmlBounds())) {
        const qorv::XmlRefusal refusal = CheckBytes(c.document);
        EXPECT_TRUE(refusal.Refused()) << c.name;
        EXPECT_EQ(refusal.why.compare(0, c.why.size(), c.why), 0) << c.name << ": " << refusal.why;
        EXPECT_EQ(refusal.line, c.line) << c.name;
    }
    EXPECT_EQ(CheckBytes("<a v='" + std::string(2 << 20, 'x') + "'/>").why,
              "holds an attribute value longer than 1 MiB");
}

TEST(XmlBounds, WhatOurFormatsHoldPasses) {
    const std::string passing[] = {
        "<r>Hello &amp; &#x57;orld &lt;&gt;&quot;&apos;&#33;</r>",
        "<!DOCTYPE r [<!ELEMENT r ANY><!ATTLIST r v CDATA '[x]'>]><r/>",
        "<!DOCTYPE r SYSTEM 'r.dtd'><r/>",
        // Entity declarations as words, not as markup.
        "<r><!-- <!ENTITY e 'x'> --><![CDATA[<!ENTITY e 'x'> <<<]]>a='<!ENTITY'</r>",
        "<r v='<!ENTITY e \"x\">'/>",
        "<!DOCTYPE r [<!-- <!ENTITY e 'x'> --><?pi <!ENTITY?>]><r/>",
        // A Shift-JIS pair whose second byte is ']' inside a CDATA section.
        "<?xml version='1.0' encoding='Shift_JIS'?><r><![CDATA[\x81]]]></r>",
        "<?xml version='1.0' encoding='cp932'?><r>\x81]&amp;</r>",
        Utf16LeBytes("<r>&amp;</r>"),
    };
    for (const std::string &document : passing) {
        EXPECT_EQ(CheckBytes(document).why, "") << document;
    }
}

TEST(XmlBounds, TheBoundsHoldExactly) {
    const XmlBounds bounds = {4, 16};
    EXPECT_FALSE(CheckBytes("<a><b><c><d/></c></b></a>", bounds).Refused());
    EXPECT_FALSE(CheckBytes("<a><b><c><d></d></c></b></a>", bounds).Refused());
    EXPECT_EQ(CheckBytes("<a><b><c><d><e/></d></c></b></a>", bounds).why,
              "nests elements deeper than 4");
    // Closed elements count no more.
    EXPECT_FALSE(CheckBytes("<a><b></b><b></b><b></b><b></b><b></b></a>", bounds).Refused());
    EXPECT_FALSE(CheckBytes("<a>" + std::string(16, 't') + "</a>", bounds).Refused());
    EXPECT_EQ(CheckBytes("<a>" + std::string(17, 't') + "</a>", bounds).why,
              "holds a text longer than 16 bytes");
    EXPECT_EQ(CheckBytes("<a v='" + std::string(17, 'v') + "'/>", bounds).why,
              "holds an attribute value longer than 16 bytes");
    EXPECT_EQ(CheckBytes("<a><!--" + std::string(17, 'c') + "--></a>", bounds).why,
              "holds a comment longer than 16 bytes");
    EXPECT_EQ(CheckBytes("<a><![CDATA[" + std::string(17, 'c') + "]]></a>", bounds).why,
              "holds a CDATA section longer than 16 bytes");
    const XmlBounds small = {4, 16, 24};
    EXPECT_FALSE(CheckBytes("<a>" + std::string(16, 't') + "</a>\n", small).Refused());
    EXPECT_EQ(CheckBytes("<a>" + std::string(16, 't') + "</a>\n\n", small).why,
              "is larger than 24 bytes");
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

TEST(XmlBounds, EncodingsOfOtherFormatsAndUtf16Entities) {
    EXPECT_EQ(CheckBytes(Utf16LeBytes("<!DOCTYPE r [\n<!ENTITY e 'x'>]><r>&e;</r>")).why,
              "declares the entity 'e' (our formats declare no entities)");
    EXPECT_EQ(CheckBytes(Utf16LeBytes("<!DOCTYPE r [\n<!ENTITY e 'x'>]><r>&e;</r>")).line, 2u);
    EXPECT_EQ(CheckBytes("<?xml version='1.0' encoding='ISO-2022-JP'?><r/>").why,
              "is in an encoding our formats do not use ('iso-2022-jp')");
    EXPECT_EQ(CheckBytes(std::string("\0\0\0<\0\0\0r\0\0\0/\0\0\0>", 16)).why,
              "is in an encoding our formats do not use");
}

// Every road of the engine's reader (a file, as the configuration and fonts are read; a
// buffer, as markup is) refuses every case at once, with one line, its memory in proportion.
TEST(XmlBounds, TheEngineReaderRefusesEveryCaseFast) {
    qorvtest::TempDir dir;
    XMLParser warm; // the XML module is loaded before the children are measured
    ASSERT_TRUE(warm.Parse("<a/>", 4));
    for (const qorvtest::XmlBoundsCase &c :
         qorvtest::XmlBoundsCases("VynCoreConfig", XmlBounds())) {
        const std::string path = dir.write("case.xml", c.document);
        const std::string line = path + ":" + std::to_string(c.line) + ": the document " + c.why;
        for (const bool fromFile : {true, false}) {
            const qorvtest::ChildCost cost = qorvtest::CostInAChild([&] {
                XMLParser reader;
                try {
                    if (fromFile) {
                        reader.Parse(AsciiWide(path).c_str());
                    } else {
                        reader.Parse(c.document.data(), static_cast<unsigned>(c.document.size()));
                    }
                } catch (const xercesc::SAXParseException &) {
                    const std::string name = fromFile ? path : "<memory>";
                    return reader.Refusal().rfind(line.substr(path.size()).insert(0, name), 0) ==
                               0 &&
                           !reader.IsXMLFileReadable() &&
                           qorvtest::DumpWalk(reader).find(" 1 ") == std::string::npos;
                }
                return false;
            });
            EXPECT_TRUE(cost.passed) << c.name << (fromFile ? " (file)" : " (buffer)");
            EXPECT_LT(cost.cpuSeconds, qorvtest::RefusalSeconds()) << c.name;
            EXPECT_LT(cost.peakKiB, static_cast<long>(c.document.size() * 5 / 1024) + 4096)
                << c.name;
        }
    }
}

// One big case: a 100 MB attribute costs the file's bytes once, not a copy widened several
// times, and is refused as soon as the bound is passed.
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
    const qorvtest::ChildCost cost = qorvtest::CostInAChild([&] {
        XMLParser reader;
        try {
            reader.Parse(AsciiWide(path).c_str());
        } catch (const xercesc::SAXParseException &) {
            return reader.Refusal() == path +
                                           ":2: the document holds an attribute value longer than "
                                           "1 MiB; it is not read.";
        }
        return false;
    });
    EXPECT_TRUE(cost.passed);
    EXPECT_LT(cost.peakKiB, static_cast<long>(size / 1024 * 5 / 4));
    EXPECT_LT(cost.cpuSeconds, qorvtest::RefusalSeconds() * 3);
}
