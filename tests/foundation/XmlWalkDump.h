#pragma once
// One line per node of a reader's depth-first walk: level, kind and what the node holds.
#include <cwchar>
#include <string>

#include "foundation/XMLParser.h"
#include "platform/CodePage.h"

namespace qorvtest {

inline std::string Utf8(const wchar_t *text) {
    if (text == nullptr) {
        return "(null)";
    }
    std::string out;
    qorv::platform::CodePage::FromWide(qorv::platform::CodePage::kUtf8, text, std::wcslen(text),
                                       out);
    return out;
}

//! "<level> <kind> <tag or [text]>" for every node; elements show their tag, texts and comments
//! their text in brackets, other kinds "-".
inline std::string DumpWalk(qorv::XMLParser &reader) {
    std::string dump;
    while (reader.Read()) {
        dump += std::to_string(reader.GetNodeLevel()) + " " + std::to_string(reader.GetNodeType()) +
                " ";
        switch (reader.GetNodeType()) {
        case qorv::XMLParser::NODE_ELEMENT:
            dump += Utf8(reader.GetTagName(0));
            break;
        case qorv::XMLParser::NODE_TEXT:
        case qorv::XMLParser::NODE_COMMENT:
            dump += "[" + Utf8(reader.GetTextData()) + "]";
            break;
        default:
            dump += "-";
        }
        dump += "\n";
    }
    return dump;
}

} // namespace qorvtest
