// The archive reader on one archive file: every member unpacked into memory
// (QORV_FUZZ_ARCHIVE_TO_MEMORY 1) or into files below the extraction folder (0), the look-ups
// over what was unpacked, the looks into the archive, and the removal of what was unpacked.
//
// Besides crashes it stops on what the reader promises never to do: write beside its
// extraction folder, write files when unpacking into memory, write or keep a member larger
// than the member size cap (set small here so that inputs reach it), or leave an unpacked
// file or folder behind after the removal.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzEngineLog.h"
#include "FuzzSupport.h"
#include "UnZip.h"
#include "foundation/archive/ZipCodec.h"

#ifndef QORV_FUZZ_ARCHIVE_TO_MEMORY
#error "QORV_FUZZ_ARCHIVE_TO_MEMORY must be 0 or 1"
#endif

namespace {

constexpr bool kToMemory = QORV_FUZZ_ARCHIVE_TO_MEMORY != 0;
// Both own archive kinds are accepted beside ZIP.
constexpr qorv::uINT32 kAllKinds = 3;
constexpr std::uint64_t kCap = 64 * 1024;

//! Names in a folder, "." and ".." left out; empty when it is missing.
std::vector<std::string> Names(const std::string &folder) {
    std::vector<std::string> names;
    DIR *dir = opendir(folder.c_str());
    if (dir == nullptr)
        return names;
    while (const dirent *entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    closedir(dir);
    return names;
}

//! The first path below `folder` that is no folder (symbolic links included); empty when none.
std::string FirstNonFolder(const std::string &folder) {
    for (const std::string &name : Names(folder)) {
        const std::string path = folder + "/" + name;
        struct stat info;
        if (lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
            return path;
        const std::string below = FirstNonFolder(path);
        if (!below.empty())
            return below;
    }
    return std::string();
}

//! The first file below `folder` larger than `most` bytes; empty when none.
std::string FirstLarger(const std::string &folder, std::uint64_t most) {
    for (const std::string &name : Names(folder)) {
        const std::string path = folder + "/" + name;
        struct stat info;
        if (lstat(path.c_str(), &info) != 0)
            continue;
        if (S_ISDIR(info.st_mode)) {
            const std::string below = FirstLarger(path, most);
            if (!below.empty())
                return below;
        } else if (static_cast<std::uint64_t>(info.st_size) > most) {
            return path;
        }
    }
    return std::string();
}

//! Removes the folder and everything below it (folders only remain after a clean removal).
void RemoveFolders(const std::string &folder) {
    for (const std::string &name : Names(folder))
        RemoveFolders(folder + "/" + name);
    rmdir(folder.c_str());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    qorvfuzz::StartEngineLog();
    qorv::SetZipMemberSizeCap(kCap);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string &folder = qorvfuzz::PrivateFolder();
    const std::string archive = folder + "in.zip";
    const std::string extract = folder + "out";
    qorvfuzz::WriteFile(archive, data, size);
    if (mkdir(extract.c_str(), 0700) != 0)
        qorvfuzz::Fail("cannot make the extraction folder", extract);
    {
        qorv::UnZip reader;
        reader.SetExtractFolder((extract + "/").c_str());
        reader.SetExtractSubFolder(qorv::E_EXTRACT_SUB_FOLDER_NOT_USE);
        reader.ExtractZipFile(archive.c_str(), kToMemory, kAllKinds);

        for (const std::string &name : Names(folder)) {
            if (name != "in.zip" && name != "out" && name != "log")
                qorvfuzz::Fail("written beside the extraction folder", folder + name);
        }
        const std::string written = FirstNonFolder(extract);
        if (kToMemory && !written.empty())
            qorvfuzz::Fail("a file written while unpacking into memory", written);
        const std::string large = FirstLarger(extract, kCap);
        if (!large.empty())
            qorvfuzz::Fail("a member past the cap was written", large);

        reader.FindFileFromExtracted("readme.txt");
        reader.FindFileFromExtracted(L"readme.txt");
        reader.FindFileFromExtractedByExtension(".qorv3");
        std::vector<qorv::CHAR8> bytes;
        reader.GetMemoryDataFromExtractedByExtension(".qorv3", bytes);
        if (bytes.size() > kCap)
            qorvfuzz::Fail("a member past the cap was unpacked into memory");
        reader.GetMemoryDataFromExtracted(L"readme.txt", bytes);
        if (bytes.size() > kCap)
            qorvfuzz::Fail("a member past the cap was unpacked into memory");

        qorv::CSTRING found;
        reader.AnalyzeSoundInZipFile(archive.c_str(), found, qorv::E_PATH_TYPE_EXTRACTED_PATH);
        reader.AnalyzeImageInZipFile(archive.c_str(), found, qorv::E_PATH_TYPE_TOP_FOLDER);
        reader.AnalyzeCGDataInZipFile(archive.c_str(), found, qorv::E_PATH_TYPE_EXTENSION);

        reader.RemoveFilesExtracted();
        const std::string left = FirstNonFolder(extract);
        if (!left.empty())
            qorvfuzz::Fail("an unpacked file left after the removal", left);
        const std::vector<std::string> folders = Names(extract);
        if (!folders.empty())
            qorvfuzz::Fail("an unpacked folder left after the removal", extract + "/" + folders[0]);
    }
    RemoveFolders(extract);
    qorvfuzz::KeepEngineLogSmall();
    return 0;
}
