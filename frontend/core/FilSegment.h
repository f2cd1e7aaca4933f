#pragma once
// One part of a FIL script: the lines between two directive lines.
#include <string>

namespace qorvpl {

struct FilSegment {
    std::wstring filterName;  //!< quoted name, a tab for a bad one, "defaultFil" without directive
    std::wstring filterValue; //!< the directive's value without quotes and apostrophes
    std::wstring text;        //!< the lines, each followed by "\n"
    std::wstring networkAddress; //!< "network=" of the directive line; empty for a local plug-in
    int hasDirective = 0;        //!< 1 when the segment begins with a directive line
    int firstLine = 1;           //!< the line of the whole text its first line is
};

} // namespace qorvpl
