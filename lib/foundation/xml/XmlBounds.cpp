#include "foundation/xml/XmlBounds.h"

namespace qorv {

std::string XmlSizeWords(std::size_t bound) {
    if (bound >= (1u << 20) && bound % (1u << 20) == 0) {
        return std::to_string(bound >> 20) + " MiB";
    }
    if (bound >= 1024 && bound % 1024 == 0) {
        return std::to_string(bound >> 10) + " KiB";
    }
    return std::to_string(bound) + " bytes";
}

XmlRefusal CheckXmlDocumentSize(std::size_t size, const XmlBounds &bounds) {
    XmlRefusal refusal;
    if (size > bounds.maxDocument) {
        refusal.line = 1;
        refusal.why = "is larger than " + XmlSizeWords(bounds.maxDocument);
    }
    return refusal;
}

} // namespace qorv
