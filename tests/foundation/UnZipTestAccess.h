#pragma once
// Reaches the entry list and the walk of qorv::UnZip for the archive tests and the test tool.
#include "UnZip.h"

namespace qorv {

struct UnZipTestAccess {
    //! Walks an archive and sets the entries' paths under an empty base.
    static bool Walk(UnZip &unzip, const CSTRING &archive, uINT32 mask,
                     std::vector<ZipFileEntry> &entries) {
        const bool ok = unzip.ScanLocalHeader(archive.c_str(), mask, entries);
        for (ZipFileEntry &entry : entries)
            unzip.SetPathToZipFileEntry("", entry);
        return ok;
    }
    static const std::vector<ZipFileEntry> &Entries(const UnZip &unzip) {
        return unzip.m_entryList;
    }
    static const CSTRING &SubFolder(const UnZip &unzip) { return unzip.m_extractSubFolder; }
    static const CSTRING &ExtractFolder(const UnZip &unzip) { return unzip.m_extractFolder; }
    //! Lets the files outlive the reader (the test tool's output is what it unpacked).
    static void KeepFiles(UnZip &unzip) {
        unzip.m_created = std::make_shared<ZipExtractionRecord>();
    }
};

} // namespace qorv
