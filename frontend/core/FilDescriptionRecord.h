#pragma once
// One plug-in description as read from its .fil file.
#include <string>

namespace qorvpl {

struct FilDescriptionRecord {
    std::wstring folder;      //!< folder of the .fil file, without a trailing "/"
    std::wstring name;        //!< the name FIL scripts select the plug-in by
    std::wstring engine;      //!< library file, relative to folder
    std::wstring caption;     //!< shown by the filter-selection dialog
    std::wstring description; //!< HTML text of the description button
    std::wstring icon;        //!< picture file, relative to folder
    std::wstring help;        //!< help page, relative to folder
    std::wstring staging;     //!< the staging element as markup, its own tags included
    int stagingLine = 0;      //!< file line (from 1) of the staging start tag; 0 unknown
    std::wstring path;        //!< the .fil file as it was read
    int OnMenu = 1;           //!< 0 only for the exact text "false"
};

} // namespace qorvpl
