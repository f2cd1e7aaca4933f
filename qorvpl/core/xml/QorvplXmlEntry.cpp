// The player program's XML module: its one export.
#include "qorvpl/core/xml/QorvplXml.h"

namespace {

const qorvpl::QorvplXml kModule = {
    qorvpl::kQorvplXmlVersion,
    &qorvpl::ReadFilDescriptionXml,
    &qorvpl::ParseVersionFileXml,
};

} // namespace

extern "C" __attribute__((visibility("default"))) const qorvpl::QorvplXml *QorvplXmlModule() {
    return &kModule;
}
