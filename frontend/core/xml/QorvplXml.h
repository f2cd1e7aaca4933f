#pragma once
// The player program's own XML readers (plug-in descriptions, streamed; version files, small,
// on Xerces-C's DOM) stand on Xerces-C. They live in libqorvpl_xml.so beside the engine, loaded at
// the first use, so that the program does not map Xerces-C and the libraries it stands on until it
// reads XML.
#include <string>

#include "foundation/xml/XmlBounds.h"
#include "frontend/core/FilDescriptionRecord.h"
#include "frontend/core/VersionCheck.h"

namespace qorvpl {

//! What the module hands over. A new field changes kQorvplXmlVersion, so that an old module
//! beside a new program is refused.
struct QorvplXml {
    unsigned version;
    //! A plug-in description's fields into `description`; 0, or -1 when the bytes are not
    //! well-formed XML or are refused by the guarded reader (why and line in `refusal`), or have no
    //! "filDescription" element. The XML platform must be up.
    int (*readFilDescription)(const std::string &bytes, FilDescriptionRecord &description,
                              qorv::XmlRefusal &refusal);
    //! A version file's fields (see ReadVersionFile); false when the bytes are not well-formed
    //! XML or are refused by the guarded reader (why and line in `refusal`), or have no
    //! "vynplayer" element.
    bool (*parseVersionFile)(const std::string &bytes, VersionFile &file,
                             qorv::XmlRefusal &refusal);
};

constexpr unsigned kQorvplXmlVersion = 3;

//! What a plug-in description may hold: its staging's texts are the longest values.
constexpr qorv::XmlBounds kDescriptionBounds = {256, 1u << 20};
//! What a version file may hold: a few short texts.
constexpr qorv::XmlBounds kVersionFileBounds = {64, 64u << 10};
constexpr const char kQorvplXmlFile[] = "libqorvpl_xml.so";
constexpr const char kQorvplXmlSymbol[] = "QorvplXmlModule";

//! The module, loaded at the first call from the engine's folder and kept; null (the reason in
//! the engine log, once) when it cannot be loaded.
const QorvplXml *LoadQorvplXml();

int ReadFilDescriptionXml(const std::string &bytes, FilDescriptionRecord &description,
                          qorv::XmlRefusal &refusal);
bool ParseVersionFileXml(const std::string &bytes, VersionFile &file, qorv::XmlRefusal &refusal);

} // namespace qorvpl
