// qorv_convert20: the pre-3.0 converter from the command line, for the converter tests and by
// hand.
//
//   qorv_convert20 FILE                 prints the converted text of the file's bytes
//   qorv_convert20 --via-parser FILE    parses the file as the player does (main list), then
//                                       prints the parse's side-file log line and the side file
//
// The side file lives in the engine's temporary folder, which goes away when the program ends,
// so it is printed from here.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>

#include "foundation/ConfigData.h"
#include "foundation/Log.h"
#include "foundation/TextEncoding.h"
#include "platform/Folders.h"
#include "qorv_parse_dump_format.h"
#include "script/Parser.h"
#include "script/ScriptConvert20to30.h"

namespace {

int Usage() {
    std::cerr << "usage: qorv_convert20 [--via-parser] FILE\n";
    return 2;
}

bool ReadBytes(const std::string &path, std::string &bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

void Write(const std::string &bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
}

//! The fixed part of a parser message, before its "%s".
std::string MessageStem(unsigned int index) {
    const std::string format = qorv::Log::GetMessageString(qorv::E_VYN_CLASS_PARSER, index);
    return format.substr(0, format.find("%s"));
}

int ViaParser(const std::string &path) {
    // The configuration store is built in the current folder, as the player builds it.
    qorv::ConfigData *config = qorv::ConfigData::GetInstance();
    qorv::Log::SetDir(qorv::platform::TemporaryFolder());
    qorv::Log::SetMode(qorv::E_LANGUAGE_ENGLISH);
    qorv::Log::SetLevel(5);
    qorv::Log::Clear();

    auto parser = std::make_unique<qorv::Parser>();
    std::wstring widePath;
    qorv::ConvertMultiByteToWide(path, widePath, qorv::CODE_KIND_UTF8);
    if (!parser->Parse(widePath.c_str(), true)) {
        std::cerr << "qorv_convert20: cannot parse " << path << "\n";
        return 1;
    }

    // Only the side file's lines: an old script gives many statement errors besides.
    std::string logBytes;
    ReadBytes(qorv::Log::GetFilePathA(), logBytes);
    std::istringstream lines(logBytes);
    const std::string written = MessageStem(2);
    const std::string failed = MessageStem(3);
    for (std::string line; std::getline(lines, line);) {
        if (line.find(written) != std::string::npos || line.find(failed) != std::string::npos)
            Write(qorvtest::CutLogHead(line) + "\n");
    }

    std::string side = config->GetTemporaryPathA() ? config->GetTemporaryPathA() : "";
    if (!side.empty() && side.back() != '/')
        side += '/';
    side += "convertedFrom20.txt";
    std::string bytes;
    if (ReadBytes(side, bytes))
        Write(bytes);
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    bool viaParser = false;
    std::string path;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--via-parser")
            viaParser = true;
        else if (arg.rfind("--", 0) == 0 || !path.empty())
            return Usage();
        else
            path = arg;
    }
    if (path.empty())
        return Usage();
    if (viaParser)
        return ViaParser(path);

    std::string bytes;
    if (!ReadBytes(path, bytes)) {
        std::cerr << "qorv_convert20: cannot read " << path << "\n";
        return 1;
    }
    qorv::ScriptConvert20to30::readspec();
    Write(qorv::ScriptConvert20to30::convert(bytes.c_str()));
    qorv::ScriptConvert20to30::finalize();
    return 0;
}
