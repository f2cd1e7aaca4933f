// Packs a script and the data files it names into a content archive with the content collector.
//
//   qorv_pack [--search FOLDER]... [--all] [--encode | --no-encode] [--log FOLDER] SCRIPT ARCHIVE
//
// The script file is read as UTF-8 when it starts with a byte-order mark or its header names
// UTF-8, else as Shift-JIS. Without --encode/--no-encode the configuration store (VynConfig.xml
// in the current folder) decides. --log writes WARNING lines (files left out) to
// FOLDER/VynPlayer.log. Exit status: 0 written, 1 not written, 2 usage, 3 engine exception.
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "CollectContents.h"
#include "foundation/Log.h"
#include "foundation/QorvException.h"
#include "foundation/TextEncoding.h"
#include "script/Parser.h"

namespace {

int Usage() {
    std::fprintf(stderr, "usage: qorv_pack [--search FOLDER]... [--all] [--encode | --no-encode] "
                         "[--log FOLDER] SCRIPT ARCHIVE\n");
    return 2;
}

qorv::WSTRING Wide(const std::string &utf8) {
    qorv::WSTRING wide;
    qorv::ConvertMultiByteToWide(utf8, wide, qorv::CODE_KIND_UTF8);
    return wide;
}

// The script's text by its byte-order mark or header.
qorv::WSTRING DecodeScript(std::string bytes) {
    int kind = qorv::CODE_KIND_SJIS;
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        bytes.erase(0, 3);
        kind = qorv::CODE_KIND_UTF8;
    } else {
        std::unique_ptr<qorv::Parser> parser(new qorv::Parser());
        parser->AnalyzeScriptHeaderC(bytes.c_str());
        kind = qorv::CodeKindOf(parser->GetScriptEncoding());
    }
    qorv::WSTRING text;
    qorv::ConvertMultiByteToWide(bytes, text, kind);
    return text;
}

} // namespace

int main(int argc, char **argv) {
    std::vector<qorv::WSTRING> folders;
    std::vector<std::string> names;
    bool all = false;
    int encode = -1; // the store decides
    std::string logFolder;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--search" && i + 1 < argc) {
            folders.push_back(Wide(argv[++i]));
        } else if (arg == "--all") {
            all = true;
        } else if (arg == "--encode") {
            encode = 1;
        } else if (arg == "--no-encode") {
            encode = 0;
        } else if (arg == "--log" && i + 1 < argc) {
            logFolder = argv[++i];
        } else if (arg.size() > 1 && arg[0] == '-' && arg[1] == '-') {
            return Usage();
        } else {
            names.push_back(arg);
        }
    }
    if (names.size() != 2)
        return Usage();

    std::ifstream in(names[0], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "qorv_pack: cannot read %s\n", names[0].c_str());
        return 2;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    qorv::WSTRING script = DecodeScript(bytes.str());

    if (!logFolder.empty()) {
        qorv::Log::SetLevel(3);
        qorv::Log::SetMode(qorv::E_LANGUAGE_ENGLISH);
        qorv::Log::SetDir(logFolder);
        qorv::Log::Clear();
    }
    std::vector<const wchar_t *> search;
    for (const qorv::WSTRING &folder : folders)
        search.push_back(folder.c_str());
    search.push_back(nullptr);
    const qorv::WSTRING scriptName = Wide(names[0]);
    const qorv::WSTRING archive = Wide(names[1]);
    try {
        std::unique_ptr<qorv::CollectContents> collector(new qorv::CollectContents());
        const bool written =
            encode < 0 ? collector->CompressContents(scriptName.c_str(), &script[0], search.data(),
                                                     archive.c_str(), all)
                       : collector->CompressContents(scriptName.c_str(), &script[0], search.data(),
                                                     archive.c_str(), all, encode == 1);
        if (!written) {
            std::fprintf(stderr, "qorv_pack: cannot write %s\n", names[1].c_str());
            return 1;
        }
        return 0;
    } catch (const qorv::QorvException &e) {
        std::fprintf(stderr, "qorv_pack: %s\n", e.GetMessage() ? e.GetMessage() : "(no message)");
        return 3;
    }
}
