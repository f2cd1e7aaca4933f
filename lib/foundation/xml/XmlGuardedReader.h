#pragma once
// The one road every XML reader of ours takes: Xerces-C's SAX2 reader, its own events watched
// as it hands them over. A document type that declares anything (an entity, an element, an
// attribute list, a notation, or an internal subset at all) is refused at that declaration,
// before anything declared can be used; an element deeper than the bound is refused at its
// start tag; a text, attribute value, comment, processing instruction or tag name longer than
// the bound is refused when the library hands it over. The library reads every byte; nothing
// reads the syntax a second time. Behind these, the library's entity expansion limit stays as
// a second wall, and external DTDs and entities are read as empty input.
//
// Built into each module that reads XML (the engine's XML module, the converter plug-in and
// the player program's XML module), so that one set of rules serves all.
#include <cstddef>
#include <memory>
#include <string>

#include <xercesc/parsers/SAX2XMLReaderImpl.hpp>
#include <xercesc/sax2/ContentHandler.hpp>

#include "foundation/xml/XmlBounds.h"

namespace qorv {

class XmlGuardedReader : public xercesc::SAX2XMLReaderImpl {
public:
    explicit XmlGuardedReader(const XmlBounds &bounds = XmlBounds());
    ~XmlGuardedReader() override;

    XmlGuardedReader(const XmlGuardedReader &) = delete;
    XmlGuardedReader &operator=(const XmlGuardedReader &) = delete;

    //! What the next documents may hold.
    void SetBounds(const XmlBounds &bounds) { m_bounds = bounds; }
    const XmlBounds &Bounds() const { return m_bounds; }
    //! Why the last document was refused, with its line; not Refused() when it was not. A
    //! refusal throws the library's SAXParseException out of the parse.
    const XmlRefusal &Refusal() const { return m_refusal; }
    //! The first fatal error of the last parse, with its cause; not Found() when there was none.
    //! Its text is left for the caller, which has the library's message in words.
    const XmlFault &Fault() const { return m_fault; }
    //! Forgets the fault before a new parse (an empty document starts no document at all).
    void ForgetFault() { m_fault = XmlFault(); }

    //! Every error of the scanner passes here with its code: a fatal one's cause is kept.
    void error(const unsigned int errCode, const XMLCh *const msgDomain,
               const xercesc::XMLErrorReporter::ErrTypes errType, const XMLCh *const errorText,
               const XMLCh *const systemId, const XMLCh *const publicId, const XMLFileLoc lineNum,
               const XMLFileLoc colNum) override;

    //! The handler sits behind one that keeps the parse's position for the refusal's line.
    void setContentHandler(xercesc::ContentHandler *const handler) override;
    //! Without a lexical or declaration handler the library would not report the document
    //! type's declarations: a null one is replaced by one that does nothing.
    void setLexicalHandler(xercesc::LexicalHandler *const handler) override;
    void setDeclarationHandler(xercesc::DeclHandler *const handler) override;

    // The scanner's events, watched before they are handed on.
    void startDocument() override;
    void startElement(const xercesc::XMLElementDecl &elemDecl, const unsigned int urlId,
                      const XMLCh *const elemPrefix,
                      const xercesc::RefVectorOf<xercesc::XMLAttr> &attrList,
                      const XMLSize_t attrCount, const bool isEmpty, const bool isRoot) override;
    void endElement(const xercesc::XMLElementDecl &elemDecl, const unsigned int urlId,
                    const bool isRoot, const XMLCh *const elemPrefix) override;
    void docCharacters(const XMLCh *const chars, const XMLSize_t length,
                       const bool cdataSection) override;
    void ignorableWhitespace(const XMLCh *const chars, const XMLSize_t length,
                             const bool cdataSection) override;
    void docComment(const XMLCh *const comment) override;
    void docPI(const XMLCh *const target, const XMLCh *const data) override;
    void elementDecl(const xercesc::DTDElementDecl &decl, const bool isIgnored) override;
    void startAttList(const xercesc::DTDElementDecl &elemDecl) override;
    void entityDecl(const xercesc::DTDEntityDecl &entityDecl, const bool isPEDecl,
                    const bool isIgnored) override;
    void notationDecl(const xercesc::XMLNotationDecl &notDecl, const bool isIgnored) override;
    void endIntSubset() override;

    //! The UTF-8 size of `length` UTF-16 units: the measure of every bounded value.
    static std::size_t Utf8Size(const XMLCh *text, XMLSize_t length);

private:
    class Position;
    struct Walls;

    enum class Run { None, Text, Cdata };

    [[noreturn]] void Refuse(const std::string &why);
    //! Refuses `what` when `size` passes the value bound.
    void Bound(std::size_t size, const char *what);
    //! Ends the piece in hand (a comment, a processing instruction or another kind of
    //! characters follows); the element's text goes on.
    void EndRun() { m_run = Run::None; }
    //! Ends the element's text too (a tag follows).
    void EndText() {
        EndRun();
        m_textSize = 0;
    }
    //! Counts `size` more bytes of characters (text, CDATA, blanks) of kind `run`.
    void AddCharacters(Run run, std::size_t size);

    XmlBounds m_bounds;
    XmlRefusal m_refusal;
    XmlFault m_fault;
    std::unique_ptr<Position> m_position;
    std::unique_ptr<Walls> m_walls;
    std::size_t m_depth = 0;
    Run m_run = Run::None;
    std::size_t m_runSize = 0; // of the text or CDATA section handed over so far
    // Of every character between two tags: a reader joins the text, CDATA sections and blanks
    // of an element, so an empty CDATA section or a comment between pieces does not start a
    // new bound.
    std::size_t m_textSize = 0;
};

} // namespace qorv
