// The player program's XML module: its one export.
#include "frontend/core/xml/QorvplXml.h"

#include "foundation/ModuleExport.h"

QORV_MODULE_EXPORT(qorvpl::QorvplXml, QorvplXmlModule, qorvpl::kQorvplXmlVersion,
                   &qorvpl::ReadFilDescriptionXml, &qorvpl::ParseVersionFileXml)
