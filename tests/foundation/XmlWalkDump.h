#pragma once
// One line per node of a reader's depth-first walk: level, kind and what the node holds.
#include <string>

#include "foundation/XMLParser.h"

namespace qorvtest {

inline std::string Utf8(const wchar_t *text) {
    if (text == nullptr) {
        return "(null)";
    }
    std::string out;
    for (const wchar_t *p = text; *p != 0; ++p) {
        const unsigned long c = static_cast<unsigned long>(*p);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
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
