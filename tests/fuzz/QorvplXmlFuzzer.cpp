// The player program's own XML readers on one document from memory: a plug-in description
// (streamed, with its staging's layout) and a version file. Neither may throw, and a document
// either is read or is refused saying why, never both.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "foundation/xml/XmlBounds.h"
#include "frontend/core/xml/QorvplXml.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    {
        qorvpl::FilDescriptionRecord description;
        qorv::XmlRefusal refusal;
        const int read = qorvpl::ReadFilDescriptionXml(bytes, description, refusal);
        if (refusal.Refused() && (read != -1 || refusal.line == 0))
            qorvfuzz::Fail("a refused description was read");
    }
    {
        qorvpl::VersionFile file;
        qorv::XmlRefusal refusal;
        const bool read = qorvpl::ParseVersionFileXml(bytes, file, refusal);
        if (refusal.Refused() && (read || refusal.line == 0))
            qorvfuzz::Fail("a refused version file was read");
    }
    return 0;
}
