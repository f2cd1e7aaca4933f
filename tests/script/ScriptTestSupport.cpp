/*
 * Points the shared engine log at a temporary folder for the lifetime of one object, and lets a
 * test read the file back as raw bytes or as lines with their heads cut.
 */
#include "ScriptTestSupport.h"

#include <fstream>
#include <iterator>
#include <sstream>

#include "qorv_parse_dump_format.h"

namespace qorvtest {

ParserLogCapture::ParserLogCapture(qorv::E_LANGUAGE_SETTING mode) {
    qorv::Log::SetDir(dir_.path());
    qorv::Log::SetMode(mode);
    qorv::Log::SetLevel(5);
    qorv::Log::Clear();
}

ParserLogCapture::~ParserLogCapture() {
    // The member dir_ is destroyed after this body, so the log is off before its folder object
    // goes.
    qorv::Log::SetLevel(0);
    qorv::Log::SetDir("");
}

std::string ParserLogCapture::Bytes() const {
    std::ifstream in(qorv::Log::GetFilePathA(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> ParserLogCapture::Lines() const {
    std::vector<std::string> lines;
    std::istringstream in(Bytes());
    for (std::string line; std::getline(in, line);)
        lines.push_back(CutLogHead(line));
    return lines;
}

void ParserLogCapture::Clear() {
    qorv::Log::Clear();
}

} // namespace qorvtest
