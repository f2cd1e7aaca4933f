#pragma once
// Where the line ends of a description's staging element stand in its file, so that the markup
// written again from the parser's events keeps the file's line count: texts and comments keep
// their line ends, but those between attributes or inside tags are not reported.
#include <string>
#include <vector>

namespace qorvpl {

//! The line ends of one element's tags, in the file.
struct TagLayout {
    std::vector<std::string> names;   //!< the attributes' names, in file order
    std::vector<int> beforeAttribute; //!< before each attribute's name
    std::vector<int> inAttribute;     //!< from each attribute's name to its closing quote
    int beforeClose = 0;              //!< after the last attribute, before ">" or "/>"
    int inEndTag = 0;                 //!< inside the end tag
};

struct StagingLayout {
    int line = 0;                //!< file line (from 1) of "<staging"; 0 when not found
    std::vector<TagLayout> tags; //!< the staging element and those in it, in document order
};

//! Scans the file's bytes for the first staging element after the first filDescription start
//! tag. Only the markup's ASCII characters are looked at, so any encoding whose markup is ASCII
//! (UTF-8, Shift-JIS, EUC) is read as it is; UTF-16 is read by its units.
StagingLayout ScanStagingLayout(const std::string &bytes);

} // namespace qorvpl
