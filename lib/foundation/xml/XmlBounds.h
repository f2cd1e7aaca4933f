#pragma once
// The check every XML reader of ours runs over a document's bytes before the XML library sees
// them. None of our formats declares entities or nests deep, and none holds a value of
// megabytes; a document that does is refused here, at a cost in proportion to its bytes,
// instead of making the library multiply what it declares (an entity used a thousand times, a
// hundred thousand open elements, a value copied and widened several times).
//
// Self-contained (the standard library only): the engine's XML module, the converter plug-in
// and the player program's XML module each compile it, so that one set of rules serves all.
#include <cstddef>
#include <string>

namespace qorv {

//! What a reader lets a document hold.
struct XmlBounds {
    std::size_t maxDepth = 256;           //!< open elements at once
    std::size_t maxValue = 1u << 20;      //!< bytes of one text, attribute, tag, comment, ...
    std::size_t maxDocument = 256u << 20; //!< bytes of the whole document
};

//! Why a document was refused: the line (from 1) where the check stopped and what it found.
//! Empty `why` when the document may be parsed.
struct XmlRefusal {
    unsigned long line = 0;
    std::string why;
    bool Refused() const { return !why.empty(); }
};

//! The refusal of a document of `size` bytes for its size alone (the file form asks before it
//! reads the file); not refused when it fits `bounds.maxDocument`.
XmlRefusal CheckXmlDocumentSize(std::size_t size, const XmlBounds &bounds);

//! Checks `size` bytes of a document: its size (CheckXmlDocumentSize), no entity declared in its
//! document type (general or parameter), no element deeper than `bounds.maxDepth`, nothing longer
//! than `bounds.maxValue`, and an encoding our formats use (ASCII-based, Shift-JIS, UTF-16). A
//! document that is not well-formed passes where the check cannot tell: the XML library
//! reports it. Predefined entities and character references are no declarations.
XmlRefusal CheckXmlDocument(const char *bytes, std::size_t size, const XmlBounds &bounds);

//! The refusal as one line: "NAME:LINE: the document WHY; it is not read."
inline std::string XmlRefusalLine(const std::string &name, const XmlRefusal &refusal) {
    return name + ":" + std::to_string(refusal.line) + ": the document " + refusal.why +
           "; it is not read.";
}

} // namespace qorv
