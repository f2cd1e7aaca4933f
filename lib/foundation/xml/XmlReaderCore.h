#pragma once
// The XML reader's Xerces-C side. It lives in libqorvxml.so beside the engine, loaded at the
// first XML parse, so that a program that reads no XML never maps Xerces-C and the libraries it
// stands on (ICU, curl and their own). XMLParser holds one of these; the converter plug-in
// links the same code into itself and makes it directly.
#include <exception>
#include <string>

#include "foundation/QorvTypes.h"
#include "foundation/xml/XmlBounds.h"

namespace qorv {

//! XMLParser's operations over one Xerces parser streaming the walk (see XMLParser.h for each).
class XmlReaderCore {
public:
    virtual ~XmlReaderCore() = default;
    //! Parses the local file at `systemPath` (UTF-8), reported under `systemId`.
    virtual bool Parse(const std::string &systemPath, const WCS16 *systemId) = 0;
    virtual bool Parse(const char *buffer, unsigned int count) = 0;
    //! Parses the document, taken over as the walk's one copy, with the plug-in form's source
    //! id.
    virtual void ParsePluginBuffer(std::string &&document) = 0;
    virtual bool IsXMLFileReadable() const = 0;
    virtual bool Read() = 0;
    virtual int GetNodeLevel() const = 0;
    virtual int GetNodeType() const = 0;
    virtual const WCS16 *GetTagName(unsigned int level) = 0;
    virtual bool IsEqualTagName(const WCS16 *tag, unsigned int level) = 0;
    virtual bool IsEqualTagAttributes(const WCS16 *tag, unsigned int level, const WCS16 *attribute1,
                                      const WCS16 *value1, const WCS16 *attribute2,
                                      const WCS16 *value2) = 0;
    virtual const WCS16 *GetTagValue() = 0;
    virtual const WCS16 *GetAttributeValue(const WCS16 *name) = 0;
    virtual bool IsExistAttributeValue(const WCS16 *name) = 0;
    virtual bool IsEqualAttributeValue(const WCS16 *name, const WCS16 *value) = 0;
    virtual const WCS16 *GetTextData() = 0;
    virtual const WCS16 *GetTextDataNotSpace() = 0;
    virtual const WCS16 *GetCdataText() = 0;
    virtual const WCS16 *GetEncoding() const = 0;
    virtual void WaitsUntilBecomesPossibleToUseParse() = 0;
    //! What the next documents may hold (see XmlBounds.h).
    virtual void SetBounds(const XmlBounds &bounds) = 0;
    //! The line that refused the last document; empty when it was not refused.
    virtual const std::string &Refusal() const = 0;
    //! The same refusal as its line number and why; not Refused() when it was not refused.
    virtual const XmlRefusal &Refused() const = 0;
    //! What the library found wrong in the last document when it was not well-formed (and not
    //! refused); not Found() otherwise.
    virtual const XmlFault &Malformed() const = 0;
};

//! Where the reader's notes go: a row of the reader's message table, or a fixed text with
//! `row` kXmlNoTableRow. Null for a silent reader.
using XmlNote = void (*)(int row, const char *fixedText);
constexpr int kXmlNoTableRow = -1;

//! Brings the XML platform up (once per process) and makes a reader; `pluginForm` selects the
//! plug-in's validation and keeps the CDATA rule of its GetTagValue.
XmlReaderCore *MakeXercesXmlReader(bool pluginForm, XmlNote note);
//! True when `error` holds one of the XML library's exceptions.
bool IsXercesError(std::exception_ptr error);

//! What the module hands over. A new field, or a changed operation of XmlReaderCore, changes
//! kXmlModuleVersion, so that an old module beside a new engine is refused.
struct XmlModule {
    unsigned version;
    XmlReaderCore *(*makeReader)(bool pluginForm, XmlNote note);
    bool (*isXmlLibraryError)(std::exception_ptr error);
};

constexpr unsigned kXmlModuleVersion = 5;
//! The module's file name, looked up in the engine's folder.
constexpr const char kXmlModuleFile[] = "libqorvxml.so";
//! The one symbol the module exports: extern "C" const void *QorvXmlModule(), its XmlModule.
constexpr const char kXmlModuleSymbol[] = "QorvXmlModule";

} // namespace qorv
