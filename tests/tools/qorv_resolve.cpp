// Prints where data-file names resolve, one line per name: the condition (1 absolute path or
// URL, 2 search folder, 3 default data folder, 4 nowhere), a tab and the path, in the
// resolver's encoding. URLs are downloaded into the temporary folder, which goes at exit.
//
//   qorv_resolve [--search FOLDER]... [--encoding sjis|utf8] NAME...
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/FileSearch.h"
#include "foundation/QorvException.h"
#include "foundation/TextEncoding.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: qorv_resolve [--search FOLDER]... [--encoding sjis|utf8] NAME...\n");
    return 2;
}

} // namespace

int main(int argc, char **argv) {
    std::vector<std::string> folders, names;
    qorv::E_TYPE_ENCODE encode = qorv::E_TYPE_ENCODE_UTF8;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--search" && i + 1 < argc) {
            folders.push_back(argv[++i]);
        } else if (arg == "--encoding" && i + 1 < argc) {
            const std::string value = argv[++i];
            if (value == "sjis")
                encode = qorv::E_TYPE_ENCODE_SJIS;
            else if (value == "utf8")
                encode = qorv::E_TYPE_ENCODE_UTF8;
            else
                return Usage();
        } else if (arg.size() > 1 && arg[0] == '-' && arg[1] == '-') {
            return Usage();
        } else {
            names.push_back(arg);
        }
    }
    if (names.empty())
        return Usage();
    try {
        qorv::FileSearch search;
        search.SetTypeEncode(encode);
        for (const std::string &folder : folders) {
            // Folders on the command line are in the system's encoding, UTF-8.
            qorv::WSTRING wide;
            qorv::ConvertMultiByteToWide(folder, wide, qorv::CODE_KIND_UTF8);
            if (!search.AddPathForSearch(wide.c_str(), false)) {
                std::fprintf(stderr, "qorv_resolve: not a search folder: %s\n", folder.c_str());
                return 1;
            }
        }
        for (const std::string &name : names) {
            qorv::E_FILE_SEARCH_CONDITION condition = qorv::E_FILE_SEARCH_NONE;
            const char *path = search.GetContentPath(name.c_str(), condition);
            std::printf("%d\t%s\n", static_cast<int>(condition), path != nullptr ? path : "(null)");
        }
    } catch (const qorv::QorvException &e) {
        std::fprintf(stderr, "qorv_resolve: %s\n", e.GetMessage() != nullptr ? e.GetMessage() : "");
        return 1;
    }
    return 0;
}
