// The XML module's one export: the maker of the reader's Xerces-C side.
#include "foundation/ModuleExport.h"
#include "foundation/xml/XmlReaderCore.h"

QORV_MODULE_EXPORT(qorv::XmlModule, QorvXmlModule, qorv::kXmlModuleVersion,
                   &qorv::MakeXercesXmlReader, &qorv::IsXercesError)
