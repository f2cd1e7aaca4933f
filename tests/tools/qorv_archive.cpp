// qorv_archive: drives qorv::UnZip from the command line for the archive tests and the benchmark.
//
//   qorv_archive list <archive> [mask]
//       one line per member: "<method> <crc32 hex> <compressed> <uncompressed> <name>"
//   qorv_archive extract <archive> <folder> [mask] [--keep-sub-folder]
//       unpacks into <folder> (no sub-folder unless asked) and leaves the files there;
//       one line per member: "ok <path>" or "failed <name>"
//   qorv_archive analyze <archive> sound|image|cg [path type]
//   qorv_archive write <archive> <kind> <base folder or -> <encode 0|1> [--script <name> <file>]
//                      [--tree <folder>] [<member name>=<file> ...]
//
// Paths and names on the command line and in the output are UTF-8. Exit status 0 on success.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "UnZip.h"
#include "UnZipTestAccess.h"
#include "foundation/TextEncoding.h"

using namespace qorv;

namespace {

// Converts without regard to the locale. List is the one command that passes its archive path on
// as the raw argument, because it hands Walk the narrow string.
WSTRING Wide(const std::string &utf8) {
    WSTRING w;
    ConvertMultiByteToWide(utf8, w, CODE_KIND_UTF8);
    return w;
}

std::string Utf8(const WSTRING &wide) {
    std::string s;
    ConvertWideToMultiByte(wide, s, CODE_KIND_UTF8);
    return s;
}

// Returns the status as well as printing, so callers can write return Usage(). Status 2 stays
// distinct from 1, a failed operation, and 3, an exception caught in main.
int Usage() {
    std::cerr << "usage: qorv_archive list|extract|analyze|write ...\n";
    return 2;
}

int List(int argc, char **argv) {
    if (argc < 3)
        return Usage();
    // Base 0 lets the mask be decimal, 0x hexadecimal or octal with a leading 0, so 010 means 8.
    // Text that is no number gives 0, not the default of 3.
    const uINT32 mask = argc > 3 ? static_cast<uINT32>(std::strtoul(argv[3], nullptr, 0)) : 3;
    UnZip unzip;
    std::vector<ZipFileEntry> entries;
    const bool ok = UnZipTestAccess::Walk(unzip, argv[2], mask, entries);
    // Entries are printed before the result is looked at, so a walk that fails part way still
    // shows whatever it collected and then exits with 1.
    for (const ZipFileEntry &e : entries) {
        char crc[16];
        std::snprintf(crc, sizeof crc, "%08x", e.descriptor.crc32);
        std::cout << e.compressionMethod << ' ' << crc << ' ' << e.descriptor.compressedSize << ' '
                  << e.descriptor.uncompressedSize << ' ' << Utf8(e.storedNameW) << '\n';
    }
    return ok ? 0 : 1;
}

// Everything after the folder may come in any order. An argument other than the flag is read as a
// mask, and the last one given wins.
int Extract(int argc, char **argv) {
    if (argc < 4)
        return Usage();
    uINT32 mask = 3;
    bool keepSubFolder = false;
    for (int i = 4; i < argc; ++i) {
        if (std::string(argv[i]) == "--keep-sub-folder")
            keepSubFolder = true;
        else
            mask = static_cast<uINT32>(std::strtoul(argv[i], nullptr, 0));
    }
    UnZip unzip;
    if (!unzip.SetExtractFolder(Wide(argv[3]).c_str()))
        return 1;
    // The folder and the sub-folder mode are both set before ExtractZipFile runs, since they
    // decide where it writes.
    if (!keepSubFolder)
        unzip.SetExtractSubFolder(E_EXTRACT_SUB_FOLDER_NOT_USE);
    const bool ok = unzip.ExtractZipFile(Wide(argv[2]).c_str(), false, mask);
    for (const ZipFileEntry &e : UnZipTestAccess::Entries(unzip)) {
        const WSTRING path = WideOfPath(e.extractedPathA);
        // The verdict comes from the disk, not from the overall result: the entry needs a recorded
        // path, and a regular file must exist there. One run can therefore mix ok and failed
        // lines.
        const bool written = !path.empty() && std::filesystem::is_regular_file(Utf8(path));
        std::cout << (written ? "ok " + Utf8(path) : "failed " + Utf8(e.storedNameW)) << '\n';
    }
    // Has to happen while unzip is still in scope, and comes after the loop that reads its
    // entries.
    UnZipTestAccess::KeepFiles(unzip);
    return ok ? 0 : 1;
}

int Analyze(int argc, char **argv) {
    if (argc < 4)
        return Usage();
    // The path type is given as the enumerator's number; without it the stored name is used.
    const E_PATH_TYPE type =
        static_cast<E_PATH_TYPE>(argc > 4 ? std::atoi(argv[4]) : E_PATH_TYPE_STORED_NAME);
    const std::string kind = argv[3];
    const WSTRING archive = Wide(argv[2]);
    UnZip unzip;
    WSTRING answer;
    bool ok = false;
    if (kind == "sound")
        ok = unzip.AnalyzeSoundInZipFile(archive.c_str(), answer, type);
    else if (kind == "image")
        ok = unzip.AnalyzeImageInZipFile(archive.c_str(), answer, type);
    else if (kind == "cg")
        ok = unzip.AnalyzeCGDataInZipFile(archive.c_str(), answer, type);
    else
        return Usage();
    if (ok)
        std::cout << Utf8(answer) << '\n';
    return ok ? 0 : 1;
}

// Five fixed arguments fill argv[1] to argv[5], so options and members start at index 6. Those
// build one list in command-line order, which is then compressed in a single call.
int Write(int argc, char **argv) {
    if (argc < 6)
        return Usage();
    const WSTRING archive = Wide(argv[2]);
    const int kind = std::atoi(argv[3]);
    const std::string base = argv[4];
    const bool encode = std::string(argv[5]) == "1";
    std::vector<FileEntryW> list;
    WSTRING scriptName;
    std::vector<uCHAR8> script;
    bool haveScript = false;
    for (int i = 6; i < argc; ++i) {
        const std::string arg = argv[i];
        // Both values must be present. A --script cut short falls through to the last branch,
        // where the missing '=' leads to the usage text.
        if (arg == "--script" && i + 2 < argc) {
            scriptName = Wide(argv[i + 1]);
            std::ifstream in(argv[i + 2], std::ios::binary);
            script.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            haveScript = true;
            // Skips the name and the file; the loop's own increment skips the option. With
            // --script at index 6, i becomes 8 here and parsing resumes at 9.
            i += 2;
        } else if (arg == "--tree" && i + 1 < argc) {
            const std::filesystem::path root = argv[++i];
            std::vector<std::filesystem::path> files;
            for (const auto &item : std::filesystem::recursive_directory_iterator(root))
                if (item.is_regular_file())
                    files.push_back(item.path());
            // Directory iteration has no specified order, so sorting keeps the member order the
            // same from run to run and between file systems.
            std::sort(files.begin(), files.end());
            for (const auto &file : files) {
                FileEntryW entry;
                entry.filePath = Wide(file.string());
                // Member names are relative to the root and use forward slashes on every platform:
                // art/bg/a.png under the root art becomes bg/a.png.
                entry.internalFileName = Wide(file.lexically_relative(root).generic_string());
                list.push_back(entry);
            }
        } else {
            // Splits at the first '=', so a file path may contain that character but a member name
            // may not: a=b=c stores file b=c as a.
            const std::size_t eq = arg.find('=');
            if (eq == std::string::npos)
                return Usage();
            FileEntryW entry;
            entry.internalFileName = Wide(arg.substr(0, eq));
            entry.filePath = Wide(arg.substr(eq + 1));
            list.push_back(entry);
        }
    }
    UnZip unzip;
    unzip.SetArchiveType(static_cast<E_ARCHIVE_TYPE>(kind));
    const WSTRING wideBase = base == "-" ? WSTRING() : Wide(base);
    // A null script name tells the library that no script was given; the script vector is then
    // empty.
    const bool ok = unzip.CompressFileByZip(haveScript ? scriptName.c_str() : nullptr, script, list,
                                            archive.c_str(), wideBase.c_str(), encode);
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2)
        return Usage();
    const std::string command = argv[1];
    try {
        if (command == "list")
            return List(argc, argv);
        if (command == "extract")
            return Extract(argc, argv);
        if (command == "analyze")
            return Analyze(argc, argv);
        if (command == "write")
            return Write(argc, argv);
    } catch (...) {
        std::cerr << "qorv_archive: an exception left the archive object\n";
        return 3;
    }
    // Reached only for an unknown command, since each known one returns from inside the try block.
    return Usage();
}
