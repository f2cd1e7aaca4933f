// Loads the player program's XML module (see QorvplXml.h).
#include "frontend/core/xml/QorvplXml.h"

#include "foundation/Log.h"
#include "platform/EngineModule.h"

namespace qorvpl {

const QorvplXml *LoadQorvplXml() {
    std::string error;
    const QorvplXml *module = qorv::platform::LoadModuleOnce<QorvplXml>(
        kQorvplXmlFile, kQorvplXmlSymbol, "XML", kQorvplXmlVersion, error);
    // The initialiser of this static runs at the first call only, so a failed load is logged once
    // and later calls return the null pointer without a further message.
    static const bool logged = [&] {
        if (module == nullptr)
            qorv::Log(__FILE__, __LINE__)(1, "qorvpl: no XML reader: %s", error.c_str());
        return true;
    }();
    (void)logged;
    return module;
}

} // namespace qorvpl
