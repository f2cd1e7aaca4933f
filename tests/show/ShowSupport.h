#pragma once
// What the show tests share: files read whole, FIL texts converted through the shipped default
// description, and a trace's watch lines by frame.
#include <map>
#include <string>
#include <vector>

namespace showtest {

//! The bytes of a file; empty when it cannot be read.
std::string ReadFile(const std::string &path);

//! A FIL text converted through the shipped default description, as the script file the
//! engine reads (the text and the script are kept in the shot folder under `name`).
std::string FilScriptOfText(const std::string &name, const std::string &text);

//! The watch lines of each frame of a trace, by the watched name ("drawing:SUPER", ...).
std::vector<std::map<std::string, std::string>> WatchesByFrame(const std::string &out);

} // namespace showtest
