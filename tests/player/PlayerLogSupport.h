#pragma once
// Log set-up for tests that read what the player wrote.
#include <string>
#include <vector>

namespace playertest {

//! Lines of a log file; empty when it cannot be read.
std::vector<std::string> ReadLines(const std::string &path);

//! Positions in `lines` of the first line containing each text, searched in order, each after
//! the one before; -1 for a text not found in order.
std::vector<int> FindInOrder(const std::vector<std::string> &lines,
                             const std::vector<std::string> &texts);

//! Lines that contain `text`.
int CountContaining(const std::vector<std::string> &lines, const std::string &text);

} // namespace playertest
