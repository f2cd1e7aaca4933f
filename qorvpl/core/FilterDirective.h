#pragma once
// The plug-in directive of a FIL script: a line whose blank-free form begins with
// "//!textfilter=" and names the plug-in between double quotes. The editor writes the name the
// user picks into every such line and reads the name of the first line for the plug-in help.
#include <string>

namespace qorvpl {

//! The name used when the first line names no plug-in.
extern const wchar_t *const kDefaultFilterName;

//! `text` with every directive line that holds two double quotes rewritten as
//! "//! textfilter=" + quoted `name` + what followed the line's second quote; when no line was
//! rewritten, that directive and `lineBreak` put in front of the text.
std::wstring WithFilterName(const std::wstring &text, const std::wstring &name,
                            const std::wstring &lineBreak);

//! The plug-in named by the first line: kDefaultFilterName for an empty first line, a line
//! that is no directive or one without quotes; false for a directive whose second double quote
//! is missing.
bool FirstFilterName(const std::wstring &text, std::wstring &name);

} // namespace qorvpl
