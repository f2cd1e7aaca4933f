// The reader as the converter plug-in builds it (its foundation library: no engine library, no
// engine log), made from a buffer that it parses at once.
#include <gtest/gtest.h>

#include <string>

#include <xercesc/sax/SAXParseException.hpp>

#include "XmlWalkDump.h"
#include "foundation/XMLParser.h"

using qorv::XMLParser;

namespace {

// The explicit length lets a text of zero bytes reach the constructor as an empty buffer rather
// than a null one. The caller owns the reader; when the constructor throws, there is nothing to
// own, since new gives the memory back itself.
XMLParser *Make(const std::string &text) {
    return new XMLParser(text.data(), static_cast<unsigned int>(text.size()));
}

} // namespace

TEST(XmlReader, PluginFormParsesAtConstruction) {
    const std::string text = "<filDescription><staging><cast name='a'>x</cast></staging>"
                             "</filDescription>";
    std::unique_ptr<XMLParser> reader(Make(text));
    // Readable with no call of Parse in between: the constructor has already read the buffer.
    EXPECT_TRUE(reader->IsXMLFileReadable());
    // A dump line holds the level, the node kind and the name or bracketed text: "4 2 [x]" is the
    // text x, one level below the element cast on level 3.
    EXPECT_EQ(qorvtest::DumpWalk(*reader),
              "0 5 -\n1 1 filDescription\n2 1 staging\n3 1 cast\n4 2 [x]\n");
}

TEST(XmlReader, PluginFormTakesOnlyATextFirstChild) {
    struct Case {
        const char *document;
        // A null value means that GetTagValue must return null. The CDATA rows differ from the
        // engine's form, whose tag value does take a CDATA section that comes first (see
        // TagValuesFromTheFirstChild).
        const wchar_t *value;
    };
    const Case cases[] = {
        {"<a>  word </a>", L"word"},      {"<a><![CDATA[data]]></a>", nullptr},
        {"<a><![CDATA[]]></a>", nullptr}, {"<a><!--c-->t</a>", nullptr},
        {"<a><b/></a>", nullptr},         {"<a> </a>", nullptr},
    };
    for (const Case &c : cases) {
        std::unique_ptr<XMLParser> reader(Make(c.document));
        // The first step lands on the document node, the second on the element a.
        ASSERT_TRUE(reader->Read());
        ASSERT_TRUE(reader->Read());
        ASSERT_EQ(reader->GetNodeType(), XMLParser::NODE_ELEMENT) << c.document;
        const wchar_t *value = reader->GetTagValue();
        if (c.value == nullptr) {
            EXPECT_EQ(value, nullptr) << c.document;
        } else {
            ASSERT_NE(value, nullptr) << c.document;
            EXPECT_STREQ(value, c.value) << c.document;
        }
    }
}

TEST(XmlReader, PluginFormAttributesAndTests) {
    std::unique_ptr<XMLParser> reader(Make("<r><c name='n'/><d/></r>"));
    ASSERT_TRUE(reader->Read()); // document
    ASSERT_TRUE(reader->Read()); // r
    ASSERT_TRUE(reader->Read()); // c
    // Level 1 asks about the parent, so this holds for r while the reader stands on c.
    EXPECT_TRUE(reader->IsEqualTagAttributes(L"r", 1));
    EXPECT_TRUE(reader->IsEqualTagAttributes(L"c", 0, L"name", L"n"));
    EXPECT_STREQ(reader->GetAttributeValue(L"name"), L"n");
    // The element c has an attribute, so a missing one reads as empty text; d below has none at
    // all and gives null.
    EXPECT_STREQ(reader->GetAttributeValue(L"other"), L"");
    EXPECT_TRUE(reader->IsExistAttributeValue(L"name"));
    EXPECT_FALSE(reader->IsExistAttributeValue(L"other"));
    ASSERT_TRUE(reader->Read()); // d
    EXPECT_EQ(reader->GetAttributeValue(L"name"), nullptr);
    EXPECT_FALSE(reader->Read());
}

TEST(XmlReader, PluginFormKeepsNoEncodingName) {
    std::unique_ptr<XMLParser> reader(Make("<?xml version='1.0' encoding='utf-8'?><a/>"));
    EXPECT_TRUE(reader->IsXMLFileReadable());
    // The name in the declaration is not kept here, while a reader filled through Parse returns it
    // as written.
    EXPECT_STREQ(reader->GetEncoding(), L"");
}

TEST(XmlReader, PluginFormWithNullBufferDoesNothing) {
    XMLParser reader(nullptr, 0);
    // A null buffer is no error, unlike the empty text in the next test, which throws.
    EXPECT_FALSE(reader.IsXMLFileReadable());
    EXPECT_TRUE(reader.Read());
    EXPECT_EQ(reader.GetNodeType(), 0);
    EXPECT_FALSE(reader.Read());
}

TEST(XmlReader, PluginFormThrowsForMalformedText) {
    // The exception leaves the constructor itself, so no half-made reader ever reaches a caller.
    EXPECT_THROW(Make("<a><b></a>"), xercesc::SAXParseException);
    EXPECT_THROW(Make(""), xercesc::SAXParseException);
    // Declared entities are refused in this form too.
    EXPECT_THROW(Make("<!DOCTYPE a [<!ENTITY e SYSTEM 'file:///etc/hostname'>]><a>[&e;]</a>"),
                 xercesc::SAXParseException);
}
