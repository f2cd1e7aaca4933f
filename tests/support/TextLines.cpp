/*
 * Splits a text or a file with one shared getline loop, so "a\n\nb" gives "a", "" and "b" from
 * either.
 */
#include "TextLines.h"

#include <fstream>
#include <sstream>

namespace qorvtest {

namespace {

// A '\r' before the '\n' stays in the line.
std::vector<std::string> LinesFrom(std::istream &in) {
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

} // namespace

std::vector<std::string> Lines(const std::string &text) {
    std::istringstream in(text);
    return LinesFrom(in);
}

std::vector<std::string> FileLines(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return LinesFrom(in);
}

} // namespace qorvtest
