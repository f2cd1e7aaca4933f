#pragma once
// The differential oracle of our XML readers: whatever any reader accepts, the XML library's own
// plain reading of the same bytes expands no entity and nests no deeper than that reader's
// bound. The plain reading is the library's SAX2 reader with its defaults, except that it loads
// no external DTD (nothing is fetched) and stops at the first entity it would expand.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLUni.hpp>

namespace qorvxml {

//! What the library's plain reading met.
struct PlainReading {
    bool expanded = false; //!< an entity of the document's own was expanded
    std::size_t depth = 0; //!< the deepest element
};

class PlainHandler : public xercesc::DefaultHandler {
public:
    struct Stop {};
    PlainReading reading;

    void startElement(const XMLCh *const, const XMLCh *const, const XMLCh *const,
                      const xercesc::Attributes &) override {
        ++m_depth;
        reading.depth = m_depth > reading.depth ? m_depth : reading.depth;
    }
    void endElement(const XMLCh *const, const XMLCh *const, const XMLCh *const) override {
        --m_depth;
    }
    void startEntity(const XMLCh *const name) override {
        // The external subset is reported as an entity "[dtd]": it is read as nothing here.
        if (name != nullptr && name[0] == u'[') {
            return;
        }
        reading.expanded = true;
        throw Stop();
    }
    void fatalError(const xercesc::SAXParseException &) override { throw Stop(); }

private:
    std::size_t m_depth = 0;
};

//! The library's plain reading of `bytes`. The XML platform must be up.
inline PlainReading ReadPlainly(const std::string &bytes) {
    PlainHandler handler;
    std::unique_ptr<xercesc::SAX2XMLReader> reader(xercesc::XMLReaderFactory::createXMLReader());
    reader->setFeature(xercesc::XMLUni::fgXercesLoadExternalDTD, false);
    // The oracle itself stays bounded: more than this many expansions count as expanded.
    xercesc::SecurityManager security;
    security.setEntityExpansionLimit(1000);
    reader->setProperty(xercesc::XMLUni::fgXercesSecurityManager, &security);
    reader->setContentHandler(&handler);
    reader->setLexicalHandler(&handler);
    reader->setErrorHandler(&handler);
    xercesc::MemBufInputSource source(reinterpret_cast<const XMLByte *>(bytes.data()), bytes.size(),
                                      "plain", false);
    try {
        reader->parse(source);
    } catch (const PlainHandler::Stop &) {
    } catch (const xercesc::SAXException &) {
        // The expansion limit: entities were expanded.
        handler.reading.expanded = true;
    } catch (const xercesc::XMLException &) {
    }
    return handler.reading;
}

//! One of our readers: its name, its depth bound and whether it accepts a document.
struct Reader {
    const char *name;
    std::size_t maxDepth;
    std::function<bool(const std::string &)> accepts;
};

//! Empty when the oracle holds for `bytes`; otherwise what it found.
inline std::string Differential(const std::string &bytes, const std::vector<Reader> &readers) {
    PlainReading plain;
    bool read = false;
    for (const Reader &reader : readers) {
        if (!reader.accepts(bytes)) {
            continue;
        }
        if (!read) {
            plain = ReadPlainly(bytes);
            read = true;
        }
        if (plain.expanded) {
            return std::string(reader.name) +
                   " accepts a document whose entities the library expands";
        }
        if (plain.depth > reader.maxDepth) {
            return std::string(reader.name) + " accepts a document nested " +
                   std::to_string(plain.depth) + " deep, past its bound of " +
                   std::to_string(reader.maxDepth);
        }
    }
    return std::string();
}

} // namespace qorvxml
