#pragma once
// FilEngine: the FIL plug-ins found under <root>/plugins/filter/*/ and the conversion of FIL
// text into script text through them or through network converters. UI thread only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/FolderListing.h"
#include "frontend/core/Fil.h"
#include "frontend/core/FilDescriptionRecord.h"
#include "frontend/core/FilSegment.h"

namespace qorvpl {

class FilEngine {
public:
    FilEngine();
    virtual ~FilEngine();
    FilEngine(const FilEngine &) = delete;
    FilEngine &operator=(const FilEngine &) = delete;

    //! Searches the program folder, then `userRoot` (empty: none). False when neither has
    //! plugins/filter.
    bool SearchPlugins(const std::wstring &userRoot);
    //! The same with the first root given.
    bool SearchPluginsIn(const std::wstring &firstRoot, const std::wstring &userRoot);
    //! Loads every *.fil (any case) of one folder, sorted by name; false when there is none.
    bool LoadPluginsInFolder(const std::wstring &folder);
    //! Hands each real folder of <root>/plugins/filter to `load`, first root first (an empty
    //! root is passed over); `listed` tells whether either filter folder could be listed. The
    //! number of folders `load` took.
    static int LoadPluginFolders(const std::wstring &firstRoot, const std::wstring &secondRoot,
                                 const std::function<bool(const std::wstring &)> &load,
                                 bool &listed);
    //! The entries of one folder named *.fil (any case), sorted by name; false when the folder
    //! cannot be listed.
    static bool ListDescriptions(const std::wstring &folder,
                                 std::vector<qorv::platform::FolderEntry> &entries);
    //! Loads one description; a plug-in that fails is left out, its notice (a refused library)
    //! handed to the notice handler.
    bool AddFilPlugin(const std::wstring &path);
    //! What becomes of a refused library's notice: shown in a box at once unless a handler is
    //! given (the program shows it once the show it plays has started). A FIL text's staging
    //! that is not found, when the default staging converts the text instead, is told there too.
    void SetNoticeHandler(std::function<void(const std::wstring &)> handler);
    //! The first plug-in of that exact name; null when none or for an empty name.
    Fil *FindFil(const std::wstring &name) const;
    //! Copies of the records of the plug-ins whose OnMenu is not 0, in load order.
    std::vector<FilDescriptionRecord> GetMenuDescriptions() const;
    //! Destroys every plug-in and releases its library.
    void FreeAll();
    int Count() const { return static_cast<int>(m_fils.size()); }
    const Fil &At(int index) const { return *m_fils[static_cast<std::size_t>(index)]; }

    //! Converts `text` (no CR at the top level) segment by segment into `output`; `folders`
    //! gets one converter folder per segment converted. False on the first failure.
    bool ConvertFilScript(const std::wstring &text, int depth, int depthLimit, int rangeStart,
                          int rangeEnd, bool quiet, std::wstring &output,
                          std::vector<std::wstring> &folders);
    //! The segments of a FIL text.
    static std::vector<FilSegment> ParseFilScript(const std::wstring &text);

    //! Line readers: the first line and the rest (false when both are empty), the directive's
    //! quoted name (a tab when there is none), its value without quotes and apostrophes, and
    //! the "network=" address.
    static bool SplitFirstLine(const std::wstring &text, std::wstring &line, std::wstring &rest);
    static bool IsDirectiveLine(const std::wstring &line);
    static std::wstring GetQuotedFilterName(const std::wstring &line);
    static std::wstring GetFilterValue(const std::wstring &line);
    static std::wstring GetNetworkAddress(const std::wstring &line);
    //! The script with the FIL line of each of its marks ("//@fil N", N above 0) moved on by
    //! `lines`: a converter counts the lines of the segment it was given, which begins that
    //! many lines into the text the writer wrote (after a directive line, say).
    static std::wstring ShiftFilMarks(const std::wstring &script, int lines);

private:
    //! A notice shown through the notice handler, or in a box at once without one.
    void Notice(const std::wstring &text) const;
    //! The log line of a segment whose staging is not found: the name its directive gives,
    //! and whether the default staging converts it instead.
    static void TellStagingNotFound(const FilSegment &segment, bool unquoted, bool byDefault);
    bool ConvertSegment(const FilSegment &segment, int &rangeStart, int &rangeEnd, bool quiet,
                        std::wstring &result, std::vector<std::wstring> &folders);

    std::vector<std::unique_ptr<Fil>> m_fils;
    std::function<void(const std::wstring &)> m_noticeHandler;
};

} // namespace qorvpl
