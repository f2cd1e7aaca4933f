#pragma once
// What every XML reader of ours lets a document hold, and how a refusal is told. None of our
// formats declares anything in a document type, nests deep or holds a value of megabytes; the
// reader refuses a document that does as the XML library hands it over (XmlGuardedReader.h).
// The size is the one thing asked before the library reads a byte.
//
// Self-contained (the standard library only): the engine, the converter plug-in and the player
// program each use it.
#include <cstddef>
#include <string>

namespace qorv {

//! What a reader lets a document hold.
struct XmlBounds {
    std::size_t maxDepth = 256;      //!< open elements at once
    std::size_t maxValue = 1u << 20; //!< UTF-8 bytes of one text, attribute, tag, comment, ...
    //! Bytes of the whole document. The library reads a value whole before it hands it over
    //! (an attribute at about 0.3 s a MiB), so the document is held to what a real one of
    //! ours could come near.
    std::size_t maxDocument = 16u << 20;
};

//! Why a document was refused: the line (from 1) where the reader stopped and what it found.
//! Empty `why` when the document was not refused.
struct XmlRefusal {
    unsigned long line = 0;
    std::string why;
    bool Refused() const { return !why.empty(); }
};

//! What the library found wrong in a document that is not well-formed, as the kinds the
//! engine tells in words (its message table has a text for each).
enum class XmlFaultCause {
    None,      //!< the document was well-formed (or refused by our bounds)
    Empty,     //!< no root element begins the document (an empty one, for one)
    Unclosed,  //!< the document ends with an element still open
    EndTag,    //!< an end tag that does not match the open element, or one too many
    Tag,       //!< a tag, comment or declaration that is not written out
    Attribute, //!< an attribute not written as name="value", or given twice
    Character, //!< a character XML does not allow
    AfterRoot, //!< something after the root element's end
    Other,     //!< anything else the library refuses
};

//! Where and why the library stopped on a document that is not well-formed: the line (from 1;
//! 0 when the library gave none), the cause, and the library's own words (English, UTF-8).
struct XmlFault {
    unsigned long line = 0;
    XmlFaultCause cause = XmlFaultCause::None;
    std::string text;
    bool Found() const { return cause != XmlFaultCause::None; }
};

//! A bound in words: "16 MiB", "64 KiB", "16 bytes".
inline std::string XmlSizeWords(std::size_t bound) {
    if (bound >= (1u << 20) && bound % (1u << 20) == 0)
        return std::to_string(bound >> 20) + " MiB";
    if (bound >= 1024 && bound % 1024 == 0)
        return std::to_string(bound >> 10) + " KiB";
    return std::to_string(bound) + " bytes";
}

//! The refusal of a document of `size` bytes for its size alone (asked before it is read); not
//! refused when it fits `bounds.maxDocument`. Inline, so that the player program asks it
//! before it loads the XML module.
inline XmlRefusal CheckXmlDocumentSize(std::size_t size, const XmlBounds &bounds) {
    XmlRefusal refusal;
    if (size > bounds.maxDocument) {
        refusal.line = 1;
        refusal.why = "is larger than " + XmlSizeWords(bounds.maxDocument);
    }
    return refusal;
}

//! The refusal as one line: "NAME:LINE: the document WHY; it is not read."
inline std::string XmlRefusalLine(const std::string &name, const XmlRefusal &refusal) {
    return name + ":" + std::to_string(refusal.line) + ": the document " + refusal.why +
           "; it is not read.";
}

} // namespace qorv
