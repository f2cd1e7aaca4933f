#pragma once
// The engine's one XML reader: parses a document from a local file or a memory buffer and
// walks it depth-first, one Read at a time, handing out tags, attributes and texts as wide
// text, numbers or Shift-JIS copies.
//
// Cost: Parse checks the whole document at once (a malformed one throws before anything is
// read) and keeps its bytes; the walk then streams, holding only the nodes from the root to the
// current one and the next, never the document's tree. The wide texts handed out stay valid
// until the next Read or Parse.
//
// Safety: a document whose document type declares anything, that nests deeper or holds a value
// longer than the reader's bounds (XmlBounds.h) is refused as the XML library reads it
// (XmlGuardedReader.h), before anything declared is used, with a line in the engine log naming
// the file, its line and why; a document larger than the bound is refused before it is read;
// external DTDs are answered with empty input (nothing is read or fetched), and the file form
// opens local files only.
// A document that is not well-formed (also an empty or unopenable one) or refused makes Parse
// throw the XML library's exception.
//
// The Xerces-C side lives in the XML module beside the engine (foundation/xml), loaded at the
// first reader; without the module every reader logs why and its Parse returns false.
//
// The converter plug-in compiles this same source without the engine library; its build
// defines QORV_XMLPARSER_WITHOUT_ENGINE_LOG, links the Xerces-C side into itself and uses the
// buffer constructor.
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "foundation/QorvTypes.h"
#include "foundation/xml/XmlBounds.h"

namespace qorv {

class XmlReaderCore;

class XMLParser {
public:
    //! Node kinds of GetNodeType.
    enum {
        NODE_NONE = 0,    //!< no current node
        NODE_ELEMENT = 1, //!< element
        NODE_TEXT = 2,    //!< text
        NODE_COMMENT = 3, //!< comment
        NODE_CDATA = 4,   //!< CDATA section
        NODE_OTHER = 5,   //!< document, document type, entity reference, processing instruction...
    };

    //! Brings the XML platform up (once per process) and makes the parser. A failure is
    //! logged and leaves a reader whose Parse returns false.
    XMLParser();
    //! The plug-in's form: sets up as above and parses the buffer at once (source id
    //! "memory_buffer", validation "auto"); with a null buffer it does nothing else. It writes
    //! no log lines and its GetTagValue takes a text first child only. The buffer is not taken
    //! over. Throws the XML library's exception for a text that is not well-formed or is
    //! refused; a refusal's line and why go to `refusal` when it is given.
    XMLParser(const char *buffer, unsigned int length, const XmlBounds &bounds = XmlBounds(),
              XmlRefusal *refusal = nullptr);
    //! The same for a document taken over: the reader keeps it as the one copy its walk reads,
    //! so a large one is never held twice.
    explicit XMLParser(std::string &&document, const XmlBounds &bounds = XmlBounds(),
                       XmlRefusal *refusal = nullptr);
    virtual ~XMLParser();

    XMLParser(const XMLParser &) = delete;
    XMLParser &operator=(const XMLParser &) = delete;

    //! Parses a local file (never a URL). False for a null name or a reader without a
    //! parser; throws the XML library's exception for a missing, empty or malformed file.
    bool Parse(const WCS16 *fileName);
    //! Parses `count` bytes (not taken over). False for a null buffer, a count of 0 or a reader
    //! without a parser; throws the XML library's exception for a malformed document.
    bool Parse(const char *buffer, unsigned int count);

    //! What the next documents may hold; a reader starts with XmlBounds' defaults. For the
    //! plug-in's form, before the constructor's parse: give them with the buffer constructor.
    void SetBounds(const XmlBounds &bounds);
    //! The line that refused the last document (file, line and why); empty when the last
    //! Parse was not refused.
    std::string Refusal() const;
    //! Where and why the XML library found the last document not well-formed (line, cause and
    //! its own words); not Found() when it was well-formed, refused, or never parsed.
    XmlFault Malformed() const;

    //! Why this reader has no XML side (the module beside the engine could not be loaded);
    //! empty when it has one.
    const std::string &MissingReader() const { return m_missingReader; }

    //! True when the platform is up, the parser exists and a document is loaded.
    bool IsXMLFileReadable() const;

    //! Advances the depth-first walk: the document node first (level 0), then children before
    //! siblings. False at the end of the walk (and on every later call).
    bool Read();
    //! Depth of the current node; the document node is 0.
    int GetNodeLevel() const;
    //! Kind of the current node (NODE_...).
    int GetNodeType() const;

    //! Tag of the element `level` parents above the current node (0 = the node itself); the
    //! current node must be an element or a text. Null otherwise.
    const WCS16 *GetTagName(unsigned int level);
    //! True when GetTagName(level) equals `tag` exactly.
    bool IsEqualTagName(const WCS16 *tag, unsigned int level);
    //! True when the element `level` parents up has the tag and, where an attribute name is
    //! given, that attribute's value.
    bool IsEqualTagAttributes(const WCS16 *tag, unsigned int level,
                              const WCS16 *attribute1 = nullptr, const WCS16 *value1 = nullptr,
                              const WCS16 *attribute2 = nullptr, const WCS16 *value2 = nullptr);

    //! Text of the current element from its first child: a text child trimmed of white space
    //! (the trim is written back into the document), null when nothing is left; a CDATA child
    //! unchanged (null in the plug-in's form); null for anything else.
    const WCS16 *GetTagValue();
    //! True when GetTagValue equals `text` exactly.
    bool IsEqualTagValue(const WCS16 *text);
    //! GetTagValue as int (leading number, C locale); 0 when there is none.
    int GetTagValueInteger();
    //! GetTagValue as double (leading number, C locale); 0.0 when there is none.
    double GetTagValueNumeric();

    //! Value of an attribute of the current element. Null when the element has no attributes at
    //! all (or the node is no element); an empty text for a missing attribute otherwise.
    const WCS16 *GetAttributeValue(const WCS16 *name);
    //! True when the attribute's value exists and is not empty.
    bool IsExistAttributeValue(const WCS16 *name);
    //! True when the attribute's value equals `value` exactly.
    bool IsEqualAttributeValue(const WCS16 *name, const WCS16 *value);
    //! The attribute's value as double; 0.0 when missing or empty.
    double GetAttributeValueNumeric(const WCS16 *name);

    //! Text of the current text or comment node, unchanged; null for every other kind.
    const WCS16 *GetTextData();
    //! GetTextData trimmed (written back into the document); null when nothing is left.
    const WCS16 *GetTextDataNotSpace();
    //! Letters of the current CDATA section, as written; null for every other kind.
    const WCS16 *GetCdataText();

    //! A Shift-JIS copy of `text`, owned by the reader until its destruction; null for null.
    CHAR8 *GetMultiByteString(const WCS16 *text);

    //! The encoding named in the last document's XML declaration, as written; empty when none.
    const WCS16 *GetEncoding() const;

    //! Decodes a whole document's `bytes` into `text` as the XML reader finds their encoding: a
    //! byte-order mark, or a first "<" written in UTF-16, first; then the encoding `declared` in
    //! its XML declaration (GetEncoding); UTF-8 without either. False (and `text` empty) when the
    //! bytes are not written in that encoding, or it is one the system cannot decode.
    static bool DecodeDocument(const CSTRING &bytes, const WCS16 *declared, WSTRING &text);

    //! Waits (bounded) until the XML platform's transcoding service exists.
    void WaitsUntilBecomesPossibleToUseParse();

    //! True when `error` holds one of the XML library's exceptions (what Parse throws for a
    //! document that is not well-formed); false without the XML module.
    static bool IsXmlLibraryError(std::exception_ptr error);

private:
    //! The plug-in form's parse of a document taken over.
    void ParsePluginForm(std::string &&document, const XmlBounds &bounds, XmlRefusal *refusal);

    bool m_pluginForm = false;
    bool m_emptyWalkStarted = false;                   // Read's walk without the XML side
    std::string m_missingReader;                       // why the XML side is missing
    std::unique_ptr<XmlReaderCore> m_core;             // null when the XML side is missing
    std::vector<std::unique_ptr<CHAR8[]>> m_multiByte; // Shift-JIS copies, until destruction
};

} // namespace qorv
