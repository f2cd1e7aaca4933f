// The player program's own XML readers on one document from memory: a plug-in description
// (streamed, with its staging's layout) and a version file (on a DOM). Neither may throw, and
// each refuses exactly what the engine's XML check refuses for its bounds, saying so.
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
        const qorv::XmlRefusal expected =
            qorv::CheckXmlDocument(bytes.data(), bytes.size(), qorvpl::kDescriptionBounds);
        if (refusal.why != expected.why || refusal.line != expected.line)
            qorvfuzz::Fail("the description reader and the check disagree", refusal.why);
        if (refusal.Refused() && read != -1)
            qorvfuzz::Fail("a refused description was read");
    }
    {
        qorvpl::VersionFile file;
        qorv::XmlRefusal refusal;
        const bool read = qorvpl::ParseVersionFileXml(bytes, file, refusal);
        const qorv::XmlRefusal expected =
            qorv::CheckXmlDocument(bytes.data(), bytes.size(), qorvpl::kVersionFileBounds);
        if (!bytes.empty() && (refusal.why != expected.why || refusal.line != expected.line))
            qorvfuzz::Fail("the version reader and the check disagree", refusal.why);
        if (refusal.Refused() && read)
            qorvfuzz::Fail("a refused version file was read");
    }
    return 0;
}
