#pragma once
// qorv::CollectContents: packs a script and every data file it names into one content archive
// (plain ZIP records, also under a ".bom" name). It parses the script with its own parser,
// resolves the file references through its own data-file search (search folders, the default
// data folder, URLs), brings along every file of a model's folder, names the members after the
// references, optionally escapes non-ASCII names, rewrites the references that changed and puts
// a UTF-8 header on the script.
//
// The collector holds a parser (about 5 MB) by value: make it on the heap only. One thread at a
// time; it takes no lock and never touches the player's parsers or search.
#include "UnZip.h"
#include "foundation/FileSearch.h"
#include "foundation/QorvExport.h"
#include "foundation/QorvTypes.h"
#include "script/Parser.h"

namespace qorv {

struct SParameter;

class QORV_API CollectContents {
public:
    //! Parser (pre-3.0 conversion off), search and writer; the default data folder is copied
    //! from the configuration store once, here.
    CollectContents();
    //! The search's temporary downloads go with it.
    virtual ~CollectContents();
    CollectContents(const CollectContents &) = delete;
    CollectContents &operator=(const CollectContents &) = delete;

    //! As the six-argument form, with `encode` from the store's "FileNameToAsciiMakeBOM" (true
    //! without a store). Virtual: the player program calls it on the collector a player hands
    //! it, through the object, so that the library exports none of this class.
    virtual bool CompressContents(const WCS16 *scriptFileName, WCS16 *scriptData,
                                  const WCS16 **search, const WCS16 *zipFileName, bool all);
    //! Packs the script text (not changed) and the files it names into `zipFileName`
    //! ("Default.bom" when null or empty). `scriptFileName` names the script (may be null);
    //! `search` is a null-terminated list of search folders or URLs (may be null); `all` also
    //! packs files of the default data folder; `encode` escapes characters above 127 in member
    //! names. Each referenced file the archive will lack gets a WARNING log line. False when the
    //! archive cannot be created or written.
    bool CompressContents(const WCS16 *scriptFileName, WCS16 *scriptData, const WCS16 **search,
                          const WCS16 *zipFileName, bool all, bool encode);

private:
    friend struct CollectContentsTestAccess;

    bool CollectPathFromScript(WCS16 *scriptData, VECTOR<WSTRING> &contentsPath);
    bool CheckParameter(const ParameterSlots &parameters, WSTRING &fileName, const WCS16 *target);
    bool Compare(const WCS16 *a, const WCS16 *b, const WCS16 *c, const WCS16 *d, const WCS16 *e);
    bool AddPathUniquely(WSTRING &path, VECTOR<WSTRING> &pathList);
    bool ConvertPath(const WCS16 **search, VECTOR<WSTRING> &input, VECTOR<FileEntryW> &entry,
                     bool all);
    bool GetFileNameInFolder(const WCS16 *fileName, VECTOR<WSTRING> &fileNameList);
    bool GetFileNameInFullPath(const WCS16 *path, WSTRING &fileName);
    bool RenameSameName(VECTOR<FileEntryW> &entryList, FileEntryW &entry);
    bool ConvertAsciiString(VECTOR<FileEntryW> &entryList);
    bool CompressByZip(const WCS16 *scriptFileName, WCS16 *scriptData,
                       VECTOR<FileEntryW> &internalFileNameList, const WCS16 *zipFileName,
                       const WCS16 *baseFolder, bool encode);

    Parser m_parser;
    FileSearch m_fileSearch;
    UnZip m_unzip;
    //! The configuration store's default data folder at construction.
    WSTRING m_defaultDataFolder;
};

} // namespace qorv
