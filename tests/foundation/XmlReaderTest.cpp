// The XML reader: walk, node kinds, tag values, attributes, numbers, encodings, texts that it
// hands out, parse failures and the life of several readers.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <xercesc/sax/SAXParseException.hpp>

#include "AddressChecked.h"
#include "BinDir.h"
#include "RunProcess.h"
#include "TempDir.h"
#include "XmlWalkDump.h"
#include "foundation/XMLParser.h"

using qorv::XMLParser;
using qorvtest::DumpWalk;
using qorvtest::Utf8;

namespace {

std::string Fixture(const std::string &name) {
    return qorvtest::TestsDir() + "/foundation/fixtures/xml/" + name;
}

// Each byte becomes one wide character, which is right for ASCII only; a name in UTF-8 beyond that
// would come out wrong. Tests that need other letters append a wide literal instead.
std::wstring Wide(const std::string &ascii) {
    return std::wstring(ascii.begin(), ascii.end());
}

// False stands for missing input only, as ParseRefusesMissingInput shows; a malformed document
// leaves through an exception, so callers that expect one use EXPECT_THROW.
bool ParseText(XMLParser &reader, const std::string &text) {
    return reader.Parse(text.data(), static_cast<unsigned int>(text.size()));
}

//! Walks to the first element with this tag; false when there is none.
bool ReadToElement(XMLParser &reader, const wchar_t *tag) {
    // The search starts with the node after the current one and never goes back. Calling again
    // with the same tag therefore finds the next such element, which the large-document test uses
    // to visit every entry.
    while (reader.Read()) {
        if (reader.GetNodeType() == XMLParser::NODE_ELEMENT && reader.IsEqualTagName(tag, 0)) {
            return true;
        }
    }
    return false;
}

//! Walks to the first node of this kind; false when there is none.
bool ReadToKind(XMLParser &reader, int kind) {
    while (reader.Read()) {
        // Stops on the node it found, so the caller can ask about it at once; after false the walk
        // is used up and the reader needs another Parse.
        if (reader.GetNodeType() == kind) {
            return true;
        }
    }
    return false;
}

} // namespace

TEST(XmlReader, WalkDumpsOfDocuments) {
    struct Case {
        const char *document;
        // One line for each node: level, kind, then the element's name or the text in brackets.
        // Nodes that give neither, such as the document, a CDATA section or a processing
        // instruction, show "-". In the second document "3 4 -" is the CDATA section inside y.
        const char *dump;
    };
    const Case cases[] = {
        {"<a/>", "0 5 -\n1 1 a\n"},
        {"<?xml version='1.0'?><!-- top --><root k='1'><x>t</x><!--c--><y><![CDATA[d]]></y>"
         "<?pi data?>tail</root>",
         "0 5 -\n1 3 [ top ]\n1 1 root\n2 1 x\n3 2 [t]\n2 3 [c]\n2 1 y\n3 4 -\n2 5 -\n"
         "2 2 [tail]\n"},
        // Climbing back up more than one level at once.
        {"<a><b><c><d/></c></b><e/></a>", "0 5 -\n1 1 a\n2 1 b\n3 1 c\n4 1 d\n2 1 e\n"},
        // The document type node (one without an internal subset: none of our formats has
        // one); predefined entities and character references are text.
        {"<!DOCTYPE r SYSTEM 'r.dtd'><r>Hello &amp; &#x57;orld&lt;&#33;</r>",
         "0 5 -\n1 5 -\n1 1 r\n2 2 [Hello & World<!]\n"},
        // White space between elements stays as text nodes.
        {"<a>\n <b/>\n</a>", "0 5 -\n1 1 a\n2 2 [\n ]\n2 1 b\n2 2 [\n]\n"},
    };
    for (const Case &c : cases) {
        XMLParser reader;
        ASSERT_TRUE(ParseText(reader, c.document)) << c.document;
        EXPECT_TRUE(reader.IsXMLFileReadable());
        EXPECT_EQ(DumpWalk(reader), c.dump) << c.document;
        // The end of the walk stays the end.
        EXPECT_FALSE(reader.Read());
        EXPECT_FALSE(reader.Read());
    }
}

TEST(XmlReader, FileFormWalksAFixture) {
    XMLParser reader;
    const std::wstring path = Wide(Fixture("walk.xml"));
    ASSERT_TRUE(reader.Parse(path.c_str()));
    // The same nodes as the second document of WalkDumpsOfDocuments gives from memory, so the file
    // form and the buffer form must agree.
    EXPECT_EQ(DumpWalk(reader), "0 5 -\n1 3 [ top ]\n1 1 root\n2 1 x\n3 2 [t]\n2 3 [c]\n2 1 y\n"
                                "3 4 -\n2 5 -\n2 2 [tail]\n");
    EXPECT_STREQ(reader.GetEncoding(), L"UTF-8");
}

TEST(XmlReader, ReadWithoutDocumentGivesOneEmptyStep) {
    XMLParser reader;
    EXPECT_FALSE(reader.IsXMLFileReadable());
    EXPECT_TRUE(reader.Read());
    // On this empty step each getter below must answer with null, zero or false instead of
    // following a node that is not there.
    EXPECT_EQ(reader.GetNodeType(), 0);
    EXPECT_EQ(reader.GetNodeLevel(), 0);
    EXPECT_EQ(reader.GetTagName(0), nullptr);
    EXPECT_EQ(reader.GetTagValue(), nullptr);
    EXPECT_EQ(reader.GetAttributeValue(L"a"), nullptr);
    EXPECT_FALSE(reader.IsEqualTagAttributes(L"a", 0));
    EXPECT_FALSE(reader.Read());
}

TEST(XmlReader, ParseRefusesMissingInput) {
    XMLParser reader;
    // The casts pick the overload. Missing input is answered with false, not with an exception.
    EXPECT_FALSE(reader.Parse(static_cast<const wchar_t *>(nullptr)));
    // The length of 10 must not tempt the reader into reading from a null pointer.
    EXPECT_FALSE(reader.Parse(static_cast<const char *>(nullptr), 10));
    // A length of zero counts as missing input too. A single space, in contrast, is parsed and
    // throws as malformed.
    EXPECT_FALSE(reader.Parse("<a/>", 0));
    EXPECT_FALSE(reader.IsXMLFileReadable());
}

TEST(XmlReader, TagValuesFromTheFirstChild) {
    struct Case {
        const char *document;
        const wchar_t *value; // null: no value
    };
    const Case cases[] = {
        {"<a>  word  </a>", L"word"},
        {"<a>\t\r\n two words \n</a>", L"two words"},
        {"<a>   </a>", nullptr},
        {"<a/>", nullptr},
        {"<a><![CDATA[ w ]]></a>", L" w "},
        {"<a><![CDATA[]]></a>", L""},
        // White space before a CDATA section is the first child; it trims to nothing.
        {"<a>  <![CDATA[x]]></a>", nullptr},
        // A comment first hides the text after it.
        {"<a><!--c-->text</a>", nullptr},
        {"<a><b>inner</b>after</a>", nullptr},
        // References and the parser's reading in pieces make no new text node.
        {"<a>x&amp;y&#65;z&#x1F600;</a>", L"x&yAz\U0001F600"},
        // Non-breaking and ideographic spaces are no XML white space.
        {"<a>\xC2\xA0x\xE3\x80\x80</a>", L"\u00A0x\u3000"},
    };
    for (const Case &c : cases) {
        XMLParser reader;
        ASSERT_TRUE(ParseText(reader, c.document));
        ASSERT_TRUE(ReadToElement(reader, L"a")) << c.document;
        // Only the first child is looked at. A text is trimmed and gives null when nothing is left
        // of it, while a CDATA section is handed over untrimmed, even when it is empty.
        const wchar_t *value = reader.GetTagValue();
        if (c.value == nullptr) {
            EXPECT_EQ(value, nullptr) << c.document;
            // No value is not the same as an empty value: "<a/>" does not equal L"", but the empty
            // CDATA section above does.
            EXPECT_FALSE(reader.IsEqualTagValue(L"")) << c.document;
        } else {
            ASSERT_NE(value, nullptr) << c.document;
            EXPECT_STREQ(value, c.value) << c.document;
            EXPECT_TRUE(reader.IsEqualTagValue(c.value)) << c.document;
        }
    }
}

TEST(XmlReader, TagValueTrimStaysInTheDocument) {
    XMLParser reader;
    ASSERT_TRUE(ParseText(reader, "<a>  word \n</a>"));
    ASSERT_TRUE(ReadToElement(reader, L"a"));
    // Trimming changes the text node itself, which the walk reaches only afterwards. A caller that
    // needs the spaces must not ask for the tag value first: here the text node then reads "word",
    // no longer "  word \n".
    EXPECT_STREQ(reader.GetTagValue(), L"word");
    ASSERT_TRUE(reader.Read());
    ASSERT_EQ(reader.GetNodeType(), XMLParser::NODE_TEXT);
    EXPECT_STREQ(reader.GetTextData(), L"word");
}

TEST(XmlReader, TextDataOfTextsAndComments) {
    XMLParser reader;
    ASSERT_TRUE(ParseText(reader, "<a> t <!-- c --><![CDATA[ d ]]><b/></a>"));
    ASSERT_TRUE(ReadToElement(reader, L"a"));
    EXPECT_EQ(reader.GetTextData(), nullptr); // element
    ASSERT_TRUE(reader.Read());
    // The untrimmed text has to be read first, because GetTextDataNotSpace cuts the spaces off for
    // good.
    EXPECT_STREQ(reader.GetTextData(), L" t ");
    EXPECT_STREQ(reader.GetTextDataNotSpace(), L"t");
    EXPECT_STREQ(reader.GetTextData(), L"t"); // trimmed in place
    ASSERT_TRUE(reader.Read());
    EXPECT_EQ(reader.GetNodeType(), XMLParser::NODE_COMMENT);
    EXPECT_STREQ(reader.GetTextData(), L" c ");
    EXPECT_STREQ(reader.GetTextDataNotSpace(), L"c");
    ASSERT_TRUE(reader.Read());
    EXPECT_EQ(reader.GetNodeType(), XMLParser::NODE_CDATA);
    // A CDATA section gives nothing through either text getter; its content is reached through
    // GetTagValue on the element around it.
    EXPECT_EQ(reader.GetTextData(), nullptr);
    EXPECT_EQ(reader.GetTextDataNotSpace(), nullptr);

    XMLParser blank;
    ASSERT_TRUE(ParseText(blank, "<a> \n </a>"));
    ASSERT_TRUE(ReadToKind(blank, XMLParser::NODE_TEXT));
    // The order of these two calls matters: the trim returns null because nothing is left, and it
    // leaves an empty text behind, which the plain getter then returns as "" and not as null.
    EXPECT_EQ(blank.GetTextDataNotSpace(), nullptr);
    EXPECT_STREQ(blank.GetTextData(), L"");
}

TEST(XmlReader, AttributeValues) {
    XMLParser reader;
    ASSERT_TRUE(ParseText(reader, "<r><with name='n' empty='' num='2.5kg'>text</with><bare/></r>"));
    ASSERT_TRUE(ReadToElement(reader, L"with"));
    struct Case {
        const wchar_t *name;
        const wchar_t *value; // expected; null: null pointer
        // IsExistAttributeValue tells whether there is text in the value. An attribute written as
        // empty='' therefore counts as not existing, the same as a missing one.
        bool exists;
        double number;
    };
    const Case cases[] = {
        {L"name", L"n", true, 0.0},     {L"empty", L"", false, 0.0},
        {L"missing", L"", false, 0.0}, // the element has other attributes
        {L"num", L"2.5kg", true, 2.5},  {L"Name", L"", false, 0.0}, // names are case-sensitive
        {nullptr, nullptr, false, 0.0},
    };
    // None of these questions moves the walk, so all rows are asked of the same element.
    for (const Case &c : cases) {
        const wchar_t *value = reader.GetAttributeValue(c.name);
        if (c.value == nullptr) {
            // A null name gives null even though the element has attributes; an unknown name gives
            // an empty text.
            EXPECT_EQ(value, nullptr);
        } else {
            ASSERT_NE(value, nullptr) << Utf8(c.name);
            EXPECT_STREQ(value, c.value) << Utf8(c.name);
        }
        EXPECT_EQ(reader.IsExistAttributeValue(c.name), c.exists) << Utf8(c.name);
        // The number is read from the start of the value and stops at the first character that
        // does not fit: "2.5kg" gives 2.5, while "n" and a missing value give 0.
        EXPECT_DOUBLE_EQ(reader.GetAttributeValueNumeric(c.name), c.number) << Utf8(c.name);
    }
    EXPECT_TRUE(reader.IsEqualAttributeValue(L"name", L"n"));
    EXPECT_FALSE(reader.IsEqualAttributeValue(L"name", L"N"));
    EXPECT_FALSE(reader.IsEqualAttributeValue(L"name", nullptr));
    // A missing attribute equals the empty text here because this element has other attributes. On
    // the element bare further down the same question is answered with false.
    EXPECT_TRUE(reader.IsEqualAttributeValue(L"missing", L""));

    // The text inside is no element.
    ASSERT_TRUE(reader.Read());
    EXPECT_EQ(reader.GetAttributeValue(L"name"), nullptr);

    // An element without any attributes gives null, not an empty text.
    ASSERT_TRUE(ReadToElement(reader, L"bare"));
    EXPECT_EQ(reader.GetAttributeValue(L"missing"), nullptr);
    EXPECT_FALSE(reader.IsExistAttributeValue(L"missing"));
    EXPECT_FALSE(reader.IsEqualAttributeValue(L"missing", L""));
}

TEST(XmlReader, TagNamesByLevel) {
    XMLParser reader;
    ASSERT_TRUE(ParseText(reader, "<top><mid><low>t</low><!--c--></mid></top>"));
    // The reader now stands on the text t. Levels in these calls count upward from the current
    // node, not down from the root: 1 is low, 2 is mid, 3 is top.
    ASSERT_TRUE(ReadToKind(reader, XMLParser::NODE_TEXT));
    EXPECT_EQ(reader.GetTagName(0), nullptr); // a text is no element
    EXPECT_STREQ(reader.GetTagName(1), L"low");
    EXPECT_STREQ(reader.GetTagName(2), L"mid");
    EXPECT_STREQ(reader.GetTagName(3), L"top");
    EXPECT_EQ(reader.GetTagName(4), nullptr); // the document node
    EXPECT_EQ(reader.GetTagName(5), nullptr); // beyond the document
    EXPECT_TRUE(reader.IsEqualTagName(L"mid", 2));
    EXPECT_FALSE(reader.IsEqualTagName(L"MID", 2));
    EXPECT_FALSE(reader.IsEqualTagName(nullptr, 2));
    ASSERT_TRUE(ReadToKind(reader, XMLParser::NODE_COMMENT));
    // Only elements and texts look upward.
    EXPECT_EQ(reader.GetTagName(1), nullptr);
    // The comment's parent is mid, yet the answer is false, since the attribute test finds its
    // element by the same upward look as GetTagName.
    EXPECT_FALSE(reader.IsEqualTagAttributes(L"mid", 1));
}

TEST(XmlReader, TagAndAttributeTests) {
    const char *document = "<filDescription v='2'><cast name='a' role='lead'>x</cast>"
                           "<set/>loose text</filDescription>";
    XMLParser reader;
    ASSERT_TRUE(ParseText(reader, document));
    int childrenMatched = 0;
    int nodes = 0;
    while (reader.Read()) {
        const int kind = reader.GetNodeType();
        // Level 2 holds the children of the root, so the text x inside cast, on level 3, is left
        // out of the count.
        if (reader.GetNodeLevel() == 2 && (kind == 1 || kind == 2)) {
            ++nodes;
            // Level 1 names the parent, and it has to be found from an element and from a loose
            // text alike.
            if (reader.IsEqualTagAttributes(L"filDescription", 1)) {
                ++childrenMatched;
            }
        }
    }
    // cast, set and the loose text.
    EXPECT_EQ(nodes, 3);
    EXPECT_EQ(childrenMatched, 3);

    // A null attribute name leaves that pair out of the test. Each pair that has a name must
    // match, and a null value for a named attribute fails the test instead of being skipped.
    struct Case {
        const wchar_t *tag;
        unsigned int level;
        const wchar_t *attribute1, *value1, *attribute2, *value2;
        bool expected;
    };
    const Case onCast[] = {
        {L"cast", 0, nullptr, nullptr, nullptr, nullptr, true},
        {L"cast", 0, L"name", L"a", nullptr, nullptr, true},
        {L"cast", 0, L"name", L"a", L"role", L"lead", true},
        {L"cast", 0, L"name", L"a", L"role", L"extra", false},
        {L"cast", 0, L"name", L"b", L"role", L"lead", false},
        {L"cast", 0, L"name", nullptr, nullptr, nullptr, false},
        {L"cast", 0, L"name", L"a", L"role", nullptr, false},
        {L"cast", 0, L"absent", L"", nullptr, nullptr, true}, // missing reads as empty
        {L"Cast", 0, nullptr, nullptr, nullptr, nullptr, false},
        {L"filDescription", 1, L"v", L"2", nullptr, nullptr, true},
        {L"filDescription", 2, nullptr, nullptr, nullptr, nullptr, false},
        {nullptr, 0, nullptr, nullptr, nullptr, nullptr, false},
    };
    // The first reader has walked to its end, so the table gets a reader of its own, placed on
    // cast.
    XMLParser again;
    ASSERT_TRUE(ParseText(again, document));
    ASSERT_TRUE(ReadToElement(again, L"cast"));
    for (const Case &c : onCast) {
        EXPECT_EQ(again.IsEqualTagAttributes(c.tag, c.level, c.attribute1, c.value1, c.attribute2,
                                             c.value2),
                  c.expected)
            << Utf8(c.tag) << " " << c.level << " " << Utf8(c.attribute1) << "=" << Utf8(c.value1)
            << " " << Utf8(c.attribute2) << "=" << Utf8(c.value2);
    }
    // An element without attributes fails any attribute test, even for an empty value.
    ASSERT_TRUE(ReadToElement(again, L"set"));
    // Without attribute names only the tag is compared, so an element with no attributes passes.
    EXPECT_TRUE(again.IsEqualTagAttributes(L"set", 0));
    EXPECT_FALSE(again.IsEqualTagAttributes(L"set", 0, L"absent", L""));
}

TEST(XmlReader, NumbersFollowTheLeadingNumber) {
    // The whole number and the fraction are read by different rules from the same text. For
    // "2.5e2x" the integer stops at the point and gives 2, while the number takes the exponent and
    // gives 250. "0x1A" gives 0 and 26, and an integer too large for int stays at 2147483647.
    struct Case {
        const char *text;
        int integer;
        double number;
    };
    const Case cases[] = {
        {"12", 12, 12.0},         {"12abc", 12, 12.0},  {"abc", 0, 0.0},
        {"3.75", 3, 3.75},        {"-3.75", -3, -3.75}, {"+4", 4, 4.0},
        {"2.5e2x", 2, 250.0},     {"  7  ", 7, 7.0},    {".5", 0, 0.5},
        {"0x1A", 0, 26.0},        {"1,5", 1, 1.0},      {"99999999999", 2147483647, 99999999999.0},
        {"\xEF\xBC\x91", 0, 0.0}, // a full-width digit is no digit
    };
    for (const Case &c : cases) {
        XMLParser reader;
        ASSERT_TRUE(ParseText(reader, std::string("<a>") + c.text + "</a>"));
        ASSERT_TRUE(ReadToElement(reader, L"a"));
        EXPECT_EQ(reader.GetTagValueInteger(), c.integer) << c.text;
        EXPECT_DOUBLE_EQ(reader.GetTagValueNumeric(), c.number) << c.text;
    }
    XMLParser reader;
    ASSERT_TRUE(ParseText(reader, "<a><b/></a>"));
    ASSERT_TRUE(ReadToElement(reader, L"a"));
    // An element without a value gives 0, so a caller cannot tell a missing number from a written
    // zero by these two calls.
    EXPECT_EQ(reader.GetTagValueInteger(), 0);
    EXPECT_DOUBLE_EQ(reader.GetTagValueNumeric(), 0.0);
}

TEST(XmlReader, DeclaredEncodingAsWritten) {
    struct Case {
        // The name is returned letter for letter with its case kept. Code that compares it must
        // allow for "utf-8" as well as "UTF-8".
        const char *document;
        const wchar_t *encoding;
    };
    const Case cases[] = {
        {"<a/>", L""},
        {"<?xml version='1.0'?><a/>", L""},
        {"<?xml version='1.0' encoding='utf-8'?><a/>", L"utf-8"},
        {"<?xml version='1.0' encoding='UTF-8'?><a/>", L"UTF-8"},
        {"<?xml version='1.0' encoding='shift_jis'?><a/>", L"shift_jis"},
    };
    XMLParser reader; // one reader: each parse replaces the name
    for (const Case &c : cases) {
        ASSERT_TRUE(ParseText(reader, c.document));
        EXPECT_STREQ(reader.GetEncoding(), c.encoding) << c.document;
    }
}

TEST(XmlReader, ShiftJisBufferReadsAsCodePage932) {
    // The byte 5C stands here twice: alone it is a backslash, after 95 it is the second half of
    // one character. 87 40 and 81 60 must become U+2460 and U+FF5E, as code page 932 maps them;
    // plain Shift-JIS has no character for the first.
    const std::string document = "<?xml version='1.0' encoding='shift_jis'?><a>"
                                 "\x5C\x87\x40\x81\x60\x95\x5C</a>";
    XMLParser reader;
    ASSERT_TRUE(ParseText(reader, document));
    ASSERT_TRUE(ReadToElement(reader, L"a"));
    const wchar_t *value = reader.GetTagValue();
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(std::wstring(value), std::wstring(L"\u005C\u2460\uFF5E\u8868"));

    XMLParser file;
    const std::wstring path = Wide(Fixture("shift-jis.xml"));
    ASSERT_TRUE(file.Parse(path.c_str()));
    ASSERT_TRUE(ReadToElement(file, L"a"));
    EXPECT_STREQ(file.GetTagValue(), L"\u8868\u3042");
    EXPECT_STREQ(file.GetEncoding(), L"Shift_JIS");
}

TEST(XmlReader, CharactersBeyondSixteenBitsAreOneWideCharacter) {
    XMLParser reader;
    // The library holds such characters as two sixteen-bit units. They must be joined when the
    // text is made wide: F0 A0 80 8B becomes the single U+2000B, so the tag value has three wide
    // characters.
    ASSERT_TRUE(ParseText(reader, "<a t='\xF0\x9F\x98\x80'>x\xF0\xA0\x80\x8By</a>"));
    ASSERT_TRUE(ReadToElement(reader, L"a"));
    EXPECT_EQ(std::wstring(reader.GetTagValue()), std::wstring(L"x\U0002000By"));
    EXPECT_EQ(std::wstring(reader.GetAttributeValue(L"t")), std::wstring(L"\U0001F600"));
    // Names beyond sixteen bits are found too.
    XMLParser names;
    // Element and attribute names go the other way, from the caller's wide text to a comparison
    // with the document, and need the same care.
    ASSERT_TRUE(ParseText(names, "<\xF0\xA0\x80\x8B \xF0\xA0\x80\x8B='v'/>"));
    ASSERT_TRUE(ReadToKind(names, XMLParser::NODE_ELEMENT));
    EXPECT_TRUE(names.IsEqualTagAttributes(L"\U0002000B", 0, L"\U0002000B", L"v"));
}

TEST(XmlReader, ShiftJisCopiesLiveUntilDestruction) {
    XMLParser reader;
    EXPECT_EQ(reader.GetMultiByteString(nullptr), nullptr);
    // The reader keeps this copy and frees it when it is destroyed, so the caller must not free
    // it.
    char *first = reader.GetMultiByteString(L"\u8868\\a");
    ASSERT_NE(first, nullptr);
    // The literal is split before the a because a hex escape takes every hex digit after it, and
    // "\x5Ca" would be read as one number. The expected bytes are 95 5C for the first character,
    // 5C for the backslash and then a.
    EXPECT_STREQ(first, "\x95\x5C\x5C"
                        "a");
    char *empty = reader.GetMultiByteString(L"");
    // An empty text still gets a copy of its own; only a null pointer gives null.
    ASSERT_NE(empty, nullptr);
    EXPECT_STREQ(empty, "");
    // A character code page 932 lacks becomes "?".
    EXPECT_STREQ(reader.GetMultiByteString(L"\u00E9"), "?");
    // Copies survive later parses.
    ASSERT_TRUE(ParseText(reader, "<a>x</a>"));
    ASSERT_TRUE(ParseText(reader, "<b>y</b>"));
    // The pointer from before both parses must still show the same bytes, so Parse may not clear
    // these copies as it does the document.
    EXPECT_STREQ(first, "\x95\x5C\x5C"
                        "a");
}

TEST(XmlReader, WideTextsStayValidUntilTheWalkMovesOn) {
    XMLParser reader;
    ASSERT_TRUE(ParseText(reader, "<a n='1'>first</a>"));
    ASSERT_TRUE(ReadToElement(reader, L"a"));
    // These three pointers are kept without copying, and no call of Read follows. That is the span
    // for which callers may hold them.
    const wchar_t *value = reader.GetTagValue();
    const wchar_t *tag = reader.GetTagName(0);
    const wchar_t *attribute = reader.GetAttributeValue(L"n");
    // Many more texts handed out in between.
    for (int i = 0; i < 1000; ++i) {
        reader.GetTagName(0);
        reader.GetAttributeValue(L"n");
    }
    // After 2000 more texts the first three are unchanged. A small set of buffers used in turn
    // would have overwritten them by now.
    EXPECT_STREQ(value, L"first");
    EXPECT_STREQ(tag, L"a");
    EXPECT_STREQ(attribute, L"1");
}

TEST(XmlReader, AFurtherParseStartsOver) {
    XMLParser reader;
    ASSERT_TRUE(ParseText(reader, "<?xml version='1.0' encoding='utf-8'?><a><b/></a>"));
    ASSERT_TRUE(ReadToElement(reader, L"b"));
    // Parsing in the middle of a walk drops the old document, its position and its encoding name.
    // The dump below starts at the new document node, with nothing left of a or b.
    ASSERT_TRUE(ParseText(reader, "<c/>"));
    EXPECT_STREQ(reader.GetEncoding(), L"");
    EXPECT_EQ(DumpWalk(reader), "0 5 -\n1 1 c\n");
}

TEST(XmlReader, MalformedDocumentsThrow) {
    const char *cases[] = {
        "<a>",
        "<a></b>",
        "just text",
        "<a/><b/>",
        " ",
        "<a x='1' x='2'/>",
        "<a>&undeclared;</a>",
        "<?xml version='1.0' encoding='no-such-encoding'?><a/>",
    };
    // One reader goes through all the failures, so something left behind by one failed parse would
    // show in the next.
    XMLParser reader;
    for (const char *c : cases) {
        EXPECT_THROW(ParseText(reader, c), xercesc::SAXParseException) << c;
        // After the exception the reader reports no document, so a caller that catches it can
        // still ask this safely.
        EXPECT_FALSE(reader.IsXMLFileReadable()) << c;
    }
    // The reader goes on working after a failed parse.
    ASSERT_TRUE(ParseText(reader, "<ok/>"));
    EXPECT_EQ(DumpWalk(reader), "0 5 -\n1 1 ok\n");
}

// A FIFO with no writer and a device at the name are refused at once, as a folder is: the
// parser never opens them (its open would wait for a writer, its read would never end).
TEST(XmlReader, MissingEmptyFolderPipeAndDeviceFilesThrow) {
    qorvtest::TempDir dir;
    dir.write("empty.xml", "");
    ASSERT_EQ(mkfifo(dir.file("pipe.xml").c_str(), 0600), 0);
    // A link to /dev/zero puts a device at this name without the rights that making a device node
    // needs.
    ASSERT_EQ(symlink("/dev/zero", dir.file("zero.xml").c_str()), 0);
    // The folder itself is tried as well, through dir.path().
    const std::string names[] = {dir.file("missing.xml"), dir.file("empty.xml"), dir.path(),
                                 dir.file("pipe.xml"), dir.file("zero.xml")};
    XMLParser reader;
    for (const std::string &name : names) {
        const std::wstring path = Wide(name);
        // A path that leads to no readable document throws, whereas a null path only returns
        // false.
        EXPECT_THROW(reader.Parse(path.c_str()), xercesc::SAXParseException) << name;
    }
}

TEST(XmlReader, FileNamesBeyondAsciiAndInAnotherCase) {
    qorvtest::TempDir dir;
    // The bytes are the UTF-8 form of the two characters that the wide path below writes as U+65E5
    // and U+672C.
    dir.write("\xE6\x97\xA5\xE6\x9C\xAC/Config.XML", "<a>found</a>");
    // The engine's wide name: the folder in Japanese, the file in other letter case.
    const std::wstring path = Wide(dir.path()) + L"/\u65E5\u672C/config.xml";
    XMLParser reader;
    ASSERT_TRUE(reader.Parse(path.c_str()));
    ASSERT_TRUE(ReadToElement(reader, L"a"));
    EXPECT_STREQ(reader.GetTagValue(), L"found");
}

TEST(XmlReader, FixturesAgreeWithXmllint) {
    if (!qorvtest::HaveProgram("xmllint")) {
        GTEST_SKIP() << "xmllint is not installed";
    }
    // The two flags are separate because xmllint judges only whether a document is well-formed,
    // while the reader also applies its bounds. entities.xml is where they differ.
    struct Case {
        const char *name;
        bool wellFormed;
        bool read; // well-formed and within our formats' bounds
    };
    const Case cases[] = {
        {"walk.xml", true, true},
        // Well-formed, but none of our formats declares entities.
        {"entities.xml", true, false},
        {"shift-jis.xml", true, true},
        {"malformed-empty.xml", false, false},
        {"malformed-crossed.xml", false, false},
        {"malformed-two-roots.xml", false, false},
        {"malformed-undeclared-entity.xml", false, false},
    };
    for (const Case &c : cases) {
        const qorvtest::ProcessResult lint =
            qorvtest::RunProcess("xmllint", {"--noout", Fixture(c.name)});
        // This checks the fixture and not the reader: if xmllint disagrees with the table, the
        // expectations below rest on a wrong premise.
        EXPECT_EQ(lint.exitCode == 0, c.wellFormed) << c.name << ": " << lint.err;
        XMLParser reader;
        const std::wstring path = Wide(Fixture(c.name));
        if (c.read) {
            EXPECT_TRUE(reader.Parse(path.c_str())) << c.name;
            EXPECT_TRUE(reader.IsXMLFileReadable()) << c.name;
        } else {
            // The exception type is the same for a malformed document and for one refused by the
            // bounds.
            EXPECT_THROW(reader.Parse(path.c_str()), xercesc::SAXParseException) << c.name;
        }
    }
}

// The walk streams: what it holds does not grow with the document. A tree of this document
// takes about twenty times its bytes; the reader keeps one copy of them and a few nodes.
TEST(XmlReader, AWalkOfALargeDocumentHoldsNoTreeOfIt) {
    std::string document = "<list>";
    // The entries come to about 10.8 million bytes, enough for a tree of them to stand out clearly
    // from the rest of the process.
    for (int i = 0; i < 200000; ++i) {
        document += "<entry name='n" + std::to_string(i) + "' kind='plain'>text " +
                    std::to_string(i) + "</entry>\n";
    }
    document += "</list>";
    // Linux gives ru_maxrss in KiB, and it is a high mark that never falls. The first value must
    // be taken after the document is built, or the document's own memory would be counted as the
    // reader's.
    const auto peak = [] {
        rusage usage = {};
        getrusage(RUSAGE_SELF, &usage);
        return static_cast<std::size_t>(usage.ru_maxrss) * 1024u;
    };
    const std::size_t before = peak();
    int entries = 0;
    std::wstring last;
    {
        XMLParser reader;
        ASSERT_TRUE(ParseText(reader, document));
        // Each call goes on from the entry found before, so the loop passes once through the
        // document and ends when no entry is left.
        while (ReadToElement(reader, L"entry")) {
            ++entries;
            // Copied into a string because the reader's pointer is good only until the walk moves
            // on, and the reader is gone by the time the text is compared.
            last = reader.GetTagValue();
        }
    }
    // The count and the last text prove that the walk really went to the end; without them a
    // reader that stopped early would pass the memory check.
    EXPECT_EQ(entries, 200000);
    EXPECT_EQ(last, L"text 199999");
    // The address checker holds freed blocks back and maps its shadow: its peak says nothing.
    if (!QORV_ADDRESS_CHECKED) {
        // The bound is about 32 million bytes over the first value. One copy of the document and a
        // few nodes fit well below it, while a tree of twenty times the size, some 215 million
        // bytes, does not.
        EXPECT_LT(peak() - before, 3 * document.size()) << document.size() << " bytes";
    }
}

TEST(XmlReader, ReadersDestroyedInEitherOrder) {
    // Round 0 destroys the reader made first, round 1 the one made second. What the readers share
    // must outlast whichever goes first.
    for (int order = 0; order < 2; ++order) {
        auto first = std::make_unique<XMLParser>();
        auto second = std::make_unique<XMLParser>();
        ASSERT_TRUE(ParseText(*first, "<one/>"));
        ASSERT_TRUE(ParseText(*second, "<two/>"));
        if (order == 0) {
            first.reset();
            // The survivor parses afresh instead of only walking on, so it needs the library to be
            // still up and not just its own document.
            ASSERT_TRUE(ParseText(*second, "<again/>"));
            EXPECT_EQ(DumpWalk(*second), "0 5 -\n1 1 again\n");
        } else {
            second.reset();
            ASSERT_TRUE(ParseText(*first, "<again/>"));
            EXPECT_EQ(DumpWalk(*first), "0 5 -\n1 1 again\n");
        }
    }
    // After every reader is gone, a new one still works.
    XMLParser last;
    // Both readers of each round end with that round, so this parse comes after the count of
    // living readers has fallen to none, and more than once.
    ASSERT_TRUE(ParseText(last, "<last/>"));
    EXPECT_EQ(DumpWalk(last), "0 5 -\n1 1 last\n");
}

TEST(XmlReader, FirstReadersOnTwoThreads) {
    // Both threads bring the platform up at the same moment; it must come up once.
    std::vector<std::string> dumps(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < dumps.size(); ++i) {
        // The index is captured by value because the loop changes it while the threads run; by
        // reference, a thread could write to another's place.
        threads.emplace_back([&dumps, i] {
            XMLParser reader;
            const std::string document = "<t" + std::to_string(i) + "/>";
            // When a parse returns false the string stays empty, and the comparison after the
            // joins reports it on the main thread.
            if (ParseText(reader, document)) {
                dumps[i] = DumpWalk(reader);
            }
        });
    }
    // All threads must have ended before the dumps are read, since nothing else orders their
    // writes before the checks.
    for (std::thread &t : threads) {
        t.join();
    }
    for (std::size_t i = 0; i < dumps.size(); ++i) {
        // Each thread's document has its own tag, t0 to t7, so a reader that picked up another
        // thread's document would show here.
        EXPECT_EQ(dumps[i], "0 5 -\n1 1 t" + std::to_string(i) + "\n");
    }
}
