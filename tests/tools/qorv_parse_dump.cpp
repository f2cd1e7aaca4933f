// qorv_parse_dump: parses one script file the way the engine does and prints the header state,
// every record with its slots, the head's counts, the parse's log lines and, on request, the
// capture variant. Used by the golden tests and by hand.
//
//   qorv_parse_dump [--file | --text | --wide] [--interrupt] [--capture] [--japanese] [--fil]
//                   FILE
//
//   --file       Parse (the file's bytes as they are; the default)
//   --text       ParseC on the file decoded by its header's encoding (Shift-JIS when none)
//   --wide       ParseW on the same decoded text
//   --interrupt  parse into the interrupt slot instead of the main one
//   --capture    print the capture variant after the log
//   --japanese   log in Japanese (Shift-JIS lines) instead of English
//   --fil        the script is a FIL text's conversion: its "//@fil" marks count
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

namespace {

int Usage() {
    std::cerr << "usage: qorv_parse_dump [--file|--text|--wide] [--interrupt] [--capture] "
                 "[--japanese] [--fil] FILE\n";
    return 2;
}

bool ReadBytes(const std::string &path, std::string &bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

void ReplaceAll(std::string &text, const std::string &what, const std::string &with) {
    if (what.empty())
        return;
    for (std::size_t at = text.find(what); at != std::string::npos;
         at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

} // namespace

int main(int argc, char **argv) {
    enum class Mode { File, Text, Wide } mode = Mode::File;
    bool main = true;
    bool capture = false;
    bool japanese = false;
    bool fromFil = false;
    std::string path;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--file")
            mode = Mode::File;
        else if (arg == "--text")
            mode = Mode::Text;
        else if (arg == "--wide")
            mode = Mode::Wide;
        else if (arg == "--interrupt")
            main = false;
        else if (arg == "--capture")
            capture = true;
        else if (arg == "--japanese")
            japanese = true;
        else if (arg == "--fil")
            fromFil = true;
        else if (arg.rfind("--", 0) == 0 || !path.empty())
            return Usage();
        else
            path = arg;
    }
    if (path.empty())
        return Usage();

    // The configuration store first, so that only the parse's lines reach the log.
    qorv::ConfigData::GetInstance();
    const std::string folder = qorv::platform::TemporaryFolder();
    qorv::Log::SetDir(folder);
    qorv::Log::SetMode(japanese ? qorv::E_LANGUAGE_JAPANESE : qorv::E_LANGUAGE_ENGLISH);
    qorv::Log::SetLevel(5);
    qorv::Log::Clear();

    auto parser = std::make_unique<qorv::Parser>();
    parser->SetFilMarks(fromFil);
    std::wstring widePath;
    qorv::ConvertMultiByteToWide(path, widePath, qorv::CODE_KIND_UTF8);
    const qorv::Doit *head = nullptr;
    if (mode == Mode::File) {
        head = parser->Parse(widePath.c_str(), main);
    } else {
        std::string bytes;
        if (!ReadBytes(path, bytes)) {
            std::cerr << "qorv_parse_dump: cannot read " << path << "\n";
            return 1;
        }
        parser->AnalyzeScriptHeaderC(bytes.c_str());
        std::wstring text;
        qorv::ConvertMultiByteToWide(bytes, text, qorv::CodeKindOf(parser->GetScriptEncoding()));
        head = mode == Mode::Text ? parser->ParseC(text.c_str(), main)
                                  : parser->ParseW(text.c_str(), main);
    }

    std::string out = qorvtest::DumpHeader(*parser);
    out += qorvtest::DumpList(head, mode != Mode::Wide);

    out += "log\n";
    std::string logBytes;
    ReadBytes(qorv::Log::GetFilePathA(), logBytes);
    std::istringstream lines(logBytes);
    for (std::string line; std::getline(lines, line);) {
        ReplaceAll(line, folder, "<tmp>/");
        out += qorvtest::CutLogHead(line) + "\n";
    }

    if (capture) {
        std::string variant;
        if (mode == Mode::Wide) {
            qorv::ConvertWideToMultiByte(parser->GetQorvScriptForCaptureW(), variant,
                                         qorv::CODE_KIND_UTF8);
        } else {
            parser->SetQorvScriptForCapture(const_cast<qorv::Doit *>(head), true);
            variant = parser->GetQorvScriptForCaptureC();
        }
        if (!variant.empty() && variant.back() != '\n')
            variant += '\n';
        out += "capture\n" + variant + "capture end\n";
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}
