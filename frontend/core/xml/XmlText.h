// What the module's readers share: the XML platform held for a parse, text between Xerces-C's
// UTF-16 and the program's wide strings, and the one guarded road of a parse.
#pragma once

#include <memory>
#include <string>

#include <new>

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLUni.hpp>
#include <xercesc/util/XercesDefs.hpp>

#include "foundation/xml/XmlBounds.h"
#include "foundation/xml/XmlGuardedReader.h"

namespace qorvpl {
namespace xmltext {

namespace xc = XERCES_CPP_NAMESPACE;

// The XML platform for a parse: brought up by the first one and kept until the module is
// unloaded, since bringing it up (its transcoders) costs more than reading a small document.
// The library counts its initialisations, so this nests with the engine's own.
class XmlPlatform {
public:
    XmlPlatform() : m_up(Platform().up) {}
    XmlPlatform(const XmlPlatform &) = delete;
    XmlPlatform &operator=(const XmlPlatform &) = delete;
    bool up() const { return m_up; }

private:
    struct Held {
        bool up = false;
        Held() {
            try {
                xc::XMLPlatformUtils::Initialize();
                up = true;
            } catch (...) {
                up = false;
            }
        }
        ~Held() {
            if (up)
                xc::XMLPlatformUtils::Terminate();
        }
    };
    static Held &Platform() {
        static Held held; // once, under the language's lock
        return held;
    }

    bool m_up = false;
};

// XMLCh is UTF-16; wide text holds code points.
inline std::wstring Wide(const XMLCh *text) {
    std::wstring result;
    if (text == nullptr)
        return result;
    for (const XMLCh *at = text; *at != 0; ++at) {
        const unsigned unit = *at;
        if (unit >= 0xD800 && unit < 0xDC00 && at[1] >= 0xDC00 && at[1] < 0xE000) {
            result += static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (at[1] - 0xDC00));
            ++at;
        } else {
            result += static_cast<wchar_t>(unit);
        }
    }
    return result;
}

inline std::u16string Utf16(const std::wstring &text) {
    std::u16string result;
    for (const wchar_t c : text) {
        const unsigned long code = static_cast<unsigned long>(c);
        if (code >= 0x10000) {
            result += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
            result += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            result += static_cast<char16_t>(code);
        }
    }
    return result;
}

// ASCII of a library message, anything else as '?'.
inline std::string Narrow(const XMLCh *text) {
    std::string result;
    for (const XMLCh *at = text; at != nullptr && *at != 0 && result.size() < 200; ++at)
        result += *at < 0x80 ? static_cast<char>(*at) : '?';
    return result;
}

// Without the XML blanks at either end.
inline std::wstring Trimmed(const std::wstring &text) {
    const wchar_t *blanks = L" \t\r\n";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::wstring::npos)
        return std::wstring();
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Streams `bytes` through `handler` (its content and lexical events) on the guarded reader
// every XML reader of ours takes (no validation, no namespaces, nothing declared, nothing
// external, the library's expansion limit behind). False when the bytes are not well-formed
// XML or are refused; a refusal's line and why in `refusal`, and a document that is not
// well-formed (or that the reader cannot hold) told there too, with the library's line. The
// XML platform must be up.
template <class Handler>
bool StreamBytes(Handler &handler, const std::string &bytes, const char *sourceId,
                 const qorv::XmlBounds &bounds, qorv::XmlRefusal &refusal) {
    refusal = qorv::CheckXmlDocumentSize(bytes.size(), bounds);
    if (refusal.Refused())
        return false;
    qorv::XmlGuardedReader reader(bounds);
    reader.setFeature(xc::XMLUni::fgSAX2CoreValidation, false);
    reader.setFeature(xc::XMLUni::fgSAX2CoreNameSpaces, false);
    reader.setFeature(xc::XMLUni::fgXercesSkipDTDValidation, true);
    reader.setContentHandler(&handler);
    reader.setLexicalHandler(&handler);
    xc::MemBufInputSource source(reinterpret_cast<const XMLByte *>(bytes.data()), bytes.size(),
                                 sourceId);
    source.setCopyBufToStream(false);
    try {
        reader.parse(source);
    } catch (const xc::SAXParseException &error) {
        refusal = reader.Refusal();
        if (!refusal.Refused()) {
            // The library gives no line (0) for a fault it meets before the first one ends.
            const XMLFileLoc line = error.getLineNumber();
            refusal.line = line > 0 ? static_cast<unsigned long>(line) : 1;
            refusal.why = "is not well-formed (" + Narrow(error.getMessage()) + ")";
        }
        return false;
    } catch (const std::bad_alloc &) {
        refusal.line = 1;
        refusal.why = "needs more memory than there is";
        return false;
    } catch (...) {
        refusal.line = 1;
        refusal.why = "cannot be read";
        return false;
    }
    return true;
}

} // namespace xmltext
} // namespace qorvpl
