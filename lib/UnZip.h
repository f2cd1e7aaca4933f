#pragma once
// qorv::UnZip: reads archives of the ZIP family (ZIP, BOM kind, QRZ kind), unpacks their members
// into files under the extraction folder or into memory, finds unpacked members, looks into an
// archive without unpacking it, removes what it unpacked, and writes archives.
#include <cstddef>
#include <functional>
#include <istream>
#include <map>
#include <memory>
#include <set>

#include "foundation/QorvExport.h"
#include "foundation/QorvTypes.h"
#include "foundation/archive/ZipRecords.h"

namespace qorv {

//! What SetExtractSubFolder does.
enum E_EXTRACT_SUB_FOLDER : std::int32_t {
    E_EXTRACT_SUB_FOLDER_NOT_USE = 0, //!< stop using the sub-folder (its name stays)
    E_EXTRACT_SUB_FOLDER_NEW = 1,     //!< use a sub-folder with a new name "VYN_%05d/"
};

//! Form of a member path that the Analyze operations give.
enum E_PATH_TYPE : std::int32_t {
    E_PATH_TYPE_STORED_NAME = 0,    //!< stored name
    E_PATH_TYPE_FILE_NAME = 1,      //!< file name (also every other value)
    E_PATH_TYPE_EXTRACTED_PATH = 2, //!< sub-folder (when used) and stored name
    E_PATH_TYPE_EXTENSION = 3,      //!< extension, dot included
    E_PATH_TYPE_TOP_FOLDER = 4,     //!< top folder under an empty base
};

//! One member of an archive as the walk found it.
struct ZipFileEntry {
    bool utf8Name = false; //!< flag bit 11: the stored name is UTF-8
    CSTRING storedNameA;   //!< stored bytes; UTF-8 once the paths are set
    WSTRING storedNameW;   //!< stored name, decoded
    CSTRING fileNameA;     //!< part after the last separator
    WSTRING fileNameW;
    CSTRING extractedPathA; //!< where the member unpacks ("/" separators); empty when refused
    WSTRING extractedPathW;
    CSTRING extensionA; //!< from the file name's last "." on
    WSTRING extensionW;
    CSTRING topFolderA; //!< base folder and first level under it, or empty
    WSTRING topFolderW;
    std::uint64_t dataOffset = 0;     //!< position of the member's data in the archive
    ZIPFileDataDescriptor descriptor; //!< CRC-32 and sizes; unpacking stores the size produced
    uSHORT16 compressionMethod = 0;
    bool toMemory = false;         //!< unpack into memoryData instead of a file
    std::vector<CHAR8> memoryData; //!< bytes of a member unpacked to memory
    CSTRING refusedReason;         //!< why the name may not be unpacked; empty when it may
};

//! CRC-32 and sizes that the central directory gives (ZIP64 values resolved), by local header
//! position.
using ZipCentralSizes = std::map<std::uint64_t, Zip64FileDataDescriptor>;

//! One data file to pack into an archive (wide text).
struct FileEntryW {
    WSTRING filePath;         //!< the file on disk
    WSTRING internalFileName; //!< the member's name below the base folder
    WSTRING referencePath;    //!< the reference as the script wrote it
    bool foundByAbsolutePath = false;
    bool nameEscaped = false;
    bool isReferencedFile = false;
};

//! One data file to pack into an archive (Shift-JIS text).
struct FileEntryC {
    CSTRING filePath;
    CSTRING internalFileName;
    CSTRING referencePath;
    bool foundByAbsolutePath = false;
    bool nameEscaped = false;
    bool isReferencedFile = false;
};

//! Files and folders that extractions made, so that clearing deletes exactly those. The copies
//! of a reader share one record.
struct ZipExtractionRecord {
    std::vector<CSTRING> files;     //!< narrow paths (UTF-8) of the files created
    std::vector<CSTRING> folders;   //!< narrow paths (UTF-8) of the folders created, parents first
    std::set<CSTRING> fileSet;      //!< the same files, for lookups
    std::set<CSTRING> madeFolders;  //!< the same folders, for lookups
    std::set<CSTRING> knownFolders; //!< folders known to exist: made, or found as real folders
};

class QORV_API UnZip {
public:
    //! Extraction folder = the configuration store's temporary folder, sub-folder
    //! "VYN_PLAY(<extraction count>)/"; both empty without a store.
    UnZip();
    //! A copy lists the same unpacked files; whichever copy clears first deletes them.
    UnZip(const UnZip &other);
    UnZip &operator=(const UnZip &other);
    //! Removes what this reader unpacked.
    virtual ~UnZip();

    E_ARCHIVE_TYPE GetArchiveType() const { return m_archiveType; }
    //! Selects the signatures the writer produces.
    void SetArchiveType(E_ARCHIVE_TYPE archiveType) { m_archiveType = archiveType; }

    //! Sets the folder members unpack under ("" means "./"; a "/" is appended when missing).
    //! False for null (nothing changes).
    bool SetExtractFolder(const CHAR8 *extractFolderName);
    bool SetExtractFolder(const WCS16 *extractFolderName);

    //! 0: stop using the sub-folder; 1: use one with a new name "VYN_%05d/"; else nothing.
    void SetExtractSubFolder(E_EXTRACT_SUB_FOLDER subFolderSetting);

    // The three virtual members are what the player program calls on the reader a player hands
    // it: through the object, so that the library exports none of this class.

    //! Unpacks every member into files (or into memory), after removing what an earlier call
    //! unpacked. `archiveTypes`: bit 0 accepts the BOM kind, bit 1 the QRZ kind. True when at
    //! least one member unpacked.
    bool ExtractZipFile(const CHAR8 *zipFileName, bool toMemory, uINT32 archiveTypes);
    virtual bool ExtractZipFile(const WCS16 *zipFileName, bool toMemory, uINT32 archiveTypes);

    //! Extracted path of the first member whose file name matches, ignoring case; null when
    //! none does. Valid until the next extraction or removal.
    const CHAR8 *FindFileFromExtracted(const CHAR8 *simpleFileName);
    const WCS16 *FindFileFromExtracted(const WCS16 *simpleFileName);
    //! The same by extension, dot included (".qorv3").
    const CHAR8 *FindFileFromExtractedByExtension(const CHAR8 *fileExtension);
    virtual const WCS16 *FindFileFromExtractedByExtension(const WCS16 *fileExtension);

    //! Copies the bytes of the first member whose file name matches, when it was unpacked to
    //! memory; true when the copy is not empty. Otherwise false, `memoryData` untouched.
    bool GetMemoryDataFromExtracted(const CHAR8 *simpleFileName, std::vector<CHAR8> &memoryData);
    bool GetMemoryDataFromExtracted(const WCS16 *simpleFileName, std::vector<CHAR8> &memoryData);
    bool GetMemoryDataFromExtractedByExtension(const CHAR8 *fileExtension,
                                               std::vector<CHAR8> &memoryData);
    bool GetMemoryDataFromExtractedByExtension(const WCS16 *fileExtension,
                                               std::vector<CHAR8> &memoryData);

    //! The first sound (image, model) member of an archive in the form `pathType`, without
    //! unpacking: the kinds rank by their extension list first, archive order second. False
    //! (result untouched) when there is none or the archive cannot be walked.
    bool AnalyzeSoundInZipFile(const CHAR8 *zipFileName, CSTRING &soundFileName,
                               E_PATH_TYPE pathType);
    bool AnalyzeSoundInZipFile(const WCS16 *zipFileName, WSTRING &soundFileName,
                               E_PATH_TYPE pathType);
    bool AnalyzeImageInZipFile(const CHAR8 *zipFileName, CSTRING &imageFileName,
                               E_PATH_TYPE pathType);
    bool AnalyzeImageInZipFile(const WCS16 *zipFileName, WSTRING &imageFileName,
                               E_PATH_TYPE pathType);
    bool AnalyzeCGDataInZipFile(const CHAR8 *zipFileName, CSTRING &cgDataFileName,
                                E_PATH_TYPE pathType);
    bool AnalyzeCGDataInZipFile(const WCS16 *zipFileName, WSTRING &cgDataFileName,
                                E_PATH_TYPE pathType);
    //! The model member that AnalyzeCGDataInZipFile finds, taken from a member list already
    //! read (ListZipFileEntries): its index, -1 when there is none.
    static std::ptrdiff_t FindCGDataEntry(const std::vector<ZipFileEntry> &entries);
    //! The same over a list of members held elsewhere.
    static std::ptrdiff_t FindCGDataEntry(const std::vector<const ZipFileEntry *> &entries);

    //! Deletes the files and folders this reader's extraction made and forgets every entry.
    void RemoveFilesExtracted();

    //! The members of an archive, in archive order, without unpacking anything: names decoded
    //! (`storedNameW`), paths under an empty base, a refused name with its reason. Folders are
    //! listed too (stored names ending in "/"). False, list empty, when the archive cannot be
    //! walked. `archiveTypes` as for ExtractZipFile.
    virtual bool ListZipFileEntries(const CHAR8 *zipFileName, uINT32 archiveTypes,
                                    std::vector<ZipFileEntry> &entryList);
    //! The same from `archive`, the archive named `zipFileName` already open (an ArchiveStream
    //! its reader keeps for the members); the name is only for the log.
    bool ListZipFileEntries(std::istream &archive, const CHAR8 *zipFileName, uINT32 archiveTypes,
                            std::vector<ZipFileEntry> &entryList);
    //! Unpacks one member of such a list into memory (stored or deflated, CRC-32 checked).
    //! False, with a log line, when its data cannot be read; `data` is then empty. An empty
    //! member gives true and no bytes. Leaves this reader's own entries alone.
    bool ExtractZipFileEntry(const CHAR8 *zipFileName, const ZipFileEntry &entry,
                             std::vector<CHAR8> &data);
    //! The same into a buffer of its own (freed with delete[]) holding `size` bytes, sized from
    //! the member's record so that the bytes are never copied again. On failure, and for an
    //! empty member, `data` is null and `size` 0.
    bool ExtractZipFileEntry(const CHAR8 *zipFileName, const ZipFileEntry &entry,
                             std::unique_ptr<CHAR8[]> &data, std::size_t &size);
    //! The same from `archive`, the archive named `zipFileName` already open (an ArchiveStream
    //! kept by a reader of many members); the name is only for the log.
    bool ExtractZipFileEntry(std::istream &archive, const CHAR8 *zipFileName,
                             const ZipFileEntry &entry, std::unique_ptr<CHAR8[]> &data,
                             std::size_t &size);
    //! Unpacks one member of such a list piece by piece into `sink` (a file being written, say),
    //! so that no more than a piece is ever held. False, with a log line, when its data cannot
    //! be read or `sink` refuses a piece (which stops the unpacking).
    bool UnpackZipFileEntry(const CHAR8 *zipFileName, const ZipFileEntry &entry,
                            const std::function<bool(const uCHAR8 *, std::size_t)> &sink);

    //! Writes an archive of the current kind: the script member (when named and not empty),
    //! then every readable, non-empty file of the list, each deflated. False when the archive
    //! cannot be created, a write fails or the archive passes the ZIP limits.
    bool CompressFileByZip(const WCS16 *scriptFileName, std::vector<uCHAR8> &scriptData,
                           std::vector<FileEntryW> &internalFileNameList, const WCS16 *zipFileName,
                           const WCS16 *baseFolder, bool encode);
    bool CompressFileByZip(const CHAR8 *scriptFileName, std::vector<uCHAR8> &scriptData,
                           std::vector<FileEntryC> &internalFileNameList, const CHAR8 *zipFileName,
                           const CHAR8 *baseFolder, bool encode);
    bool CompressFileByZip(std::vector<FileEntryW> &internalFileNameList, const WCS16 *zipFileName,
                           const WCS16 *baseFolder, bool encode);
    bool CompressFileByZip(std::vector<FileEntryC> &internalFileNameList, const CHAR8 *zipFileName,
                           const CHAR8 *baseFolder, bool encode);

private:
    // Gives the tests and the archive test tool the entry list and the walk.
    friend struct UnZipTestAccess;
    struct WriteMember;
    struct WriteState;

    const CHAR8 *GetExtractFolder() const { return m_extractFolder.c_str(); }

    bool ScanLocalHeader(const CHAR8 *zipFileName, uINT32 archiveTypes,
                         std::vector<ZipFileEntry> &entryList);
    bool ScanLocalHeader(std::istream &file, const CHAR8 *zipFileName, uINT32 archiveTypes,
                         std::vector<ZipFileEntry> &entryList);
    bool SetZipFileEntry(std::istream &file, ZIPFileHeader &header, ZipFileEntry &entry,
                         const ZipCentralSizes &centralSizes);
    void SetPathToZipFileEntry(const CHAR8 *path, ZipFileEntry &entry);
    //! The paths below `path` where this reader unpacks an entry whose names are set.
    void SetExtractedPaths(const CHAR8 *path, ZipFileEntry &entry);
    bool UnZipFile(std::istream &archive, ZipFileEntry &entry);
    void Clear();
    bool AnalyzeInZipFile(const CHAR8 *zipFileName, const CHAR8 *const *extensions,
                          ZipFileEntry &found);
    // The first member by `extensions` in the form `pathType` names.
    bool AnalyzeInZipFile(const CHAR8 *zipFileName, const CHAR8 *const *extensions,
                          E_PATH_TYPE pathType, CSTRING &path);
    bool AnalyzeInZipFile(const WCS16 *zipFileName, const CHAR8 *const *extensions,
                          E_PATH_TYPE pathType, WSTRING &path);
    const ZipFileEntry *FindEntry(const WSTRING &text, bool byExtension) const;

    // Record readers; false when the file ends inside the record.
    bool SetZIPFileHeader(std::istream &file, ZIPFileHeader &dest);
    bool SetZIPFileDataDescriptor(std::istream &file, ZIPFileDataDescriptor &dest);
    bool SetZIPCentralDirectoryFileHeader(std::istream &file, ZIPCentralDirectoryFileHeader &dest);
    bool SetZIPEndOfCentralDirectoryRecord(std::istream &file,
                                           ZIPEndOfCentralDirectoryRecord &dest);
    bool SetZip64EndOfCentralDirectoryRecord(std::istream &file,
                                             Zip64EndOfCentralDirectoryRecord &dest);
    bool SetZip64EndOfCentralDirectoryLocator(std::istream &file,
                                              Zip64EndOfCentralDirectoryLocator &dest);
    bool SetZIPArchiveExtraDataRecord(std::istream &file, ZIPArchiveExtraDataRecord &dest);
    bool SetZIPCentralDirectoryDigitalSignature(std::istream &file,
                                                ZIPCentralDirectoryDigitalSignature &dest);

    // Writing defaults of the records, signatures by the current archive kind.
    void ClearZIPFileHeader(ZIPFileHeader &target, bool utf8Name);
    void ClearZIPCentralDirectoryFileHeader(ZIPCentralDirectoryFileHeader &target);
    void ClearZIPEndOfCentralDirectoryRecord(ZIPEndOfCentralDirectoryRecord &target);
    unsigned long Crc32(const uCHAR8 *buf, unsigned int len);

    // Writer.
    bool WriteArchive(const WCS16 *zipFileName, const CSTRING *scriptName,
                      const std::vector<uCHAR8> *scriptData,
                      const std::vector<WriteMember> &members, bool encode);
    bool WriteOneMember(WriteState &state, const CSTRING &storedName, const uCHAR8 *data,
                        std::size_t size, uINT32 dosDateTime, uINT32 externalAttributes);
    CSTRING GetStringForFilePath(const WCS16 *baseFolder, const WCS16 *fileName, bool encode);
    CSTRING GetStringForFilePath(const CHAR8 *baseFolder, const CHAR8 *fileName, bool encode);
    uINT32 GetNowDateTime();
    uINT32 GetFileLastWriteDateTime(const WCS16 *fileName);
    uINT32 GetFileLastWriteDateTime(const CHAR8 *fileName);
    void CopyZIPFileHeaderOntoZIPCentralDirectoryFileHeader(ZIPFileHeader &src,
                                                            ZIPCentralDirectoryFileHeader &dest);
    void SetBuffZIPFileHeader(ZIPFileHeader &src, std::vector<CHAR8> &dest);
    void SetBuffZIPCentralDirectoryFileHeader(ZIPCentralDirectoryFileHeader &src,
                                              std::vector<CHAR8> &dest);
    void SetBuffZIPEndOfCentralDirectoryRecord(ZIPEndOfCentralDirectoryRecord &src,
                                               std::vector<CHAR8> &dest);

    std::vector<ZipFileEntry> m_entryList;
    CSTRING m_extractFolder;    //!< UTF-8, ends in "/" once set
    CSTRING m_extractSubFolder; //!< ends in "/"
    E_ARCHIVE_TYPE m_archiveType = E_ARCHIVE_TYPE_ZIP;
    bool m_useSubFolder = true;
    std::shared_ptr<ZipExtractionRecord> m_created;
};

} // namespace qorv
