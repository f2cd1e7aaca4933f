// The XML module's one export: the maker of the reader's Xerces-C side.
#include "foundation/xml/XmlReaderCore.h"

namespace {

const qorv::XmlModule kModule = {
    qorv::kXmlModuleVersion,
    &qorv::MakeXercesXmlReader,
    &qorv::IsXercesError,
};

} // namespace

extern "C" __attribute__((visibility("default"))) const qorv::XmlModule *QorvXmlModule() {
    return &kModule;
}
