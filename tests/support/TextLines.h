#pragma once
// The lines of a text or a file, without their line ends, for tests that compare output line by
// line.
#include <string>
#include <vector>

namespace qorvtest {

//! The lines of `text`; a last line without a line end counts, an empty text has none.
std::vector<std::string> Lines(const std::string &text);
//! The lines of the file at `path`, read as bytes; none when it cannot be read.
std::vector<std::string> FileLines(const std::string &path);

} // namespace qorvtest
